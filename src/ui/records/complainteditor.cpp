#include "ui/records/complainteditor.h"

#include "core/clock.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

RecordEditorTraits complaintTraits()
{
    RecordEditorTraits t;
    t.title = u"投诉记录"_s;
    t.codeLabel = u"ID    码："_s;
    t.nameLabel = u"用户名称："_s;
    t.table = u"T_TSrec"_s;
    t.pickerKind = 3;
    t.noCustomer = u"当前车牌不能为空！"_s;
    t.logChanged = u"修改投诉记录！"_s;
    t.logAdded = u"增加投诉记录！"_s;
    return t;
}

// The text boxes are reached with the mouse only.
QPlainTextEdit* memo(const QString& name)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setProperty("imeChinese", true);
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

} // namespace

TfrmTSrecEdit::TfrmTSrecEdit(TdmData& dm, DBGridEh& source, QWidget* parent)
    : RecordEditor(dm, source, complaintTraits(), parent)
{
    setObjectName(u"TfrmTSrecEdit"_s);
    dtpTSdate = new DatePicker(false);
    dtpTSdate->setObjectName(u"dtpTSdate"_s);
    dtpTStime = new QTimeEdit;
    dtpTStime->setObjectName(u"dtpTStime"_s);
    dtpTStime->setDisplayFormat(u"hh:mm:ss"_s);
    cbbJibie = pickBox(u"cbbJibie"_s, false);
    SpeedButton6 = pickButton(u"SpeedButton6"_s, QString());
    cbbMaker = pickBox(u"cbbMaker"_s, false);
    SpeedButton1 = pickButton(u"SpeedButton1"_s, QString());
    memReason = memo(u"memReason"_s);
    memo1 = memo(u"memo1"_s);
    Memo2 = memo(u"Memo2"_s);

    auto* grid = new QGridLayout;
    addCell(grid, 0, 0, u"投诉日期："_s, dtpTSdate);
    addCell(grid, 0, 1, u"投诉时间："_s, dtpTStime);
    addCell(grid, 1, 0, u"级    别："_s, cbbJibie, SpeedButton6);
    addCell(grid, 1, 1, u"制 单 人："_s, cbbMaker, SpeedButton1);
    auto* memos = new QGridLayout;
    addCell(memos, 0, 0, u"投诉原因："_s, memReason);
    addCell(memos, 1, 0, u"投诉处理结果："_s, memo1);
    addCell(memos, 2, 0, u"备    注："_s, Memo2);
    grid->addLayout(memos, 2, 0, 1, 6);

    bindDictionary(SpeedButton6, cbbJibie, u"tsjibie"_s, u"级别"_s);
    bindDictionary(SpeedButton1, cbbMaker, u"maker"_s, u"制单人"_s);
    finishForm(grid);
    clearRecord();
}

void TfrmTSrecEdit::fillPickLists()
{
    fillPickList(cbbJibie, u"tsjibie"_s);
    fillPickList(cbbMaker, u"maker"_s);
}

void TfrmTSrecEdit::clearRecord()
{
    const QDateTime now = dm().clock().now();
    dtpTSdate->setDate(now.date());
    dtpTStime->setTime(now.time());
    SelectPickItem(QString(), cbbJibie);
    SelectPickItem(QString(), cbbMaker);
    memReason->clear();
    memo1->clear();
    Memo2->clear();
}

void TfrmTSrecEdit::loadRecord()
{
    const QDateTime when = dateTimeField(u"F_tsDate"_s);
    dtpTSdate->setDate(when.isValid() ? when.date() : dm().clock().today());
    dtpTStime->setTime(when.isValid() ? when.time() : QTime(0, 0));
    SelectPickItem(field(u"F_jibie"_s).toString(), cbbJibie);
    SelectPickItem(field(u"F_maker"_s).toString(), cbbMaker);
    memReason->setPlainText(field(u"F_reason"_s).toString());
    memo1->setPlainText(field(u"F_memo1"_s).toString());
    Memo2->setPlainText(field(u"F_memo2"_s).toString());
}

QString TfrmTSrecEdit::updateStatement() const
{
    return u"Update T_TSrec Set F_mainID = :mainID,F_CLTcode = :cltCode, F_CLTname = :cltName,F_tsDate = "
           ":tsDate,F_jibie = :jibie,F_maker = :maker, F_reason = :reason,F_memo1 = :memo1,F_memo2 = :memo2 "
           "Where F_ID = :ID"_s;
}

QString TfrmTSrecEdit::insertStatement() const
{
    return u"Insert into T_TSrec(F_mainID,F_cltCode,F_cltName,F_tsDate, "
           u"F_jibie,F_maker,F_reason,F_memo1,F_memo2) "
           "Values(:mainID,:cltCode,:cltName,:tsDate,:jibie,:maker,:reason, :memo1,:memo2) "_s;
}

SqlParams TfrmTSrecEdit::recordParams() const
{
    const QTime t = dtpTStime->time();
    return {
        {u"cltCode"_s, edtCLTcode->text().trimmed()},
        {u"cltName"_s, edtCLTname->text().trimmed()},
        {u"tsDate"_s, QDateTime(dtpTSdate->date(), QTime(t.hour(), t.minute(), t.second()))},
        {u"jibie"_s, cbbJibie->currentText().trimmed()},
        {u"maker"_s, cbbMaker->currentText().trimmed()},
        {u"reason"_s, memReason->toPlainText().trimmed()},
        {u"memo1"_s, memo1->toPlainText()},
        {u"memo2"_s, Memo2->toPlainText()},
    };
}
