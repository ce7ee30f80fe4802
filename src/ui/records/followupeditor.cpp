#include "ui/records/followupeditor.h"

#include "core/clock.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

RecordEditorTraits followUpTraits()
{
    RecordEditorTraits t;
    t.title = u"回访记录"_s;
    t.codeLabel = u"ID    码："_s;
    t.nameLabel = u"用户名称："_s;
    t.table = u"T_HFrec"_s;
    t.pickerKind = 2;
    t.noCustomer = u"用户名称不能为空！"_s;
    t.logChanged = u"修改用户服务记录！"_s;
    t.logAdded = u"增加用户服务记录！"_s;
    return t;
}

QPlainTextEdit* memo(const QString& name)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setProperty("imeChinese", true);
    edit->setTabChangesFocus(true);
    return edit;
}

} // namespace

TfrmHFrecEdit::TfrmHFrecEdit(TdmData& dm, DBGridEh& source, QWidget* parent)
    : RecordEditor(dm, source, followUpTraits(), parent)
{
    setObjectName(u"TfrmHFrecEdit"_s);
    dtpDate = new DatePicker(false);
    dtpDate->setObjectName(u"dtpDate"_s);
    cbbEmpName = pickBox(u"cbbEmpName"_s, false);
    sbEmpName = pickButton(u"sbEmpName"_s, QString());
    mem1 = memo(u"mem1"_s);
    mem2 = memo(u"mem2"_s);

    auto* grid = new QGridLayout;
    addCell(grid, 0, 0, u"回访日期："_s, dtpDate);
    addCell(grid, 0, 1, u"回访人员："_s, cbbEmpName, sbEmpName);
    auto* memos = new QGridLayout;
    addCell(memos, 0, 0, u"回访内容："_s, mem1);
    addCell(memos, 1, 0, u"回访事项处理："_s, mem2);
    grid->addLayout(memos, 1, 0, 1, 6);

    bindDictionary(sbEmpName, cbbEmpName, u"maker"_s, u"业务员资料"_s);
    finishForm(grid);
    clearRecord();
}

void TfrmHFrecEdit::fillPickLists()
{
    fillPickList(cbbEmpName, u"maker"_s);
}

void TfrmHFrecEdit::clearRecord()
{
    dtpDate->setDate(dm().clock().today());
    SelectPickItem(QString(), cbbEmpName);
    mem1->clear();
    mem2->clear();
}

void TfrmHFrecEdit::loadRecord()
{
    const QDate visited = dateField(u"F_date"_s);
    dtpDate->setDate(visited.isValid() ? visited : dm().clock().today());
    SelectPickItem(field(u"F_empName"_s).toString(), cbbEmpName);
    mem1->setPlainText(field(u"F_mem1"_s).toString());
    mem2->setPlainText(field(u"F_mem2"_s).toString());
}

QString TfrmHFrecEdit::updateStatement() const
{
    return u"Update T_HFrec Set F_mainID = :mainID,F_cltCode = :cltCode, F_cltName = :cltName,F_date = "
           ":date,F_empName = :empName,F_mem1 = :mem1, F_mem2 = :mem2,F_editDate = :editDate Where F_ID = :ID"_s;
}

QString TfrmHFrecEdit::insertStatement() const
{
    return u"Insert into T_HFrec(F_mainID,F_cltCode,F_cltName,F_date, F_empName,F_mem1,F_mem2,F_editDate) "
           "Values(:mainID,:cltCode,:cltName,:date,:empName,:mem1,:mem2,:editDate) "_s;
}

SqlParams TfrmHFrecEdit::recordParams() const
{
    return {
        {u"cltCode"_s, edtCLTcode->text().trimmed()},
        {u"cltName"_s, edtCLTname->text().trimmed()},
        {u"date"_s, dtpDate->date()},
        {u"empName"_s, cbbEmpName->currentText().trimmed()},
        {u"mem1"_s, mem1->toPlainText()},
        {u"mem2"_s, mem2->toPlainText()},
        {u"editDate"_s, dm().clock().today()},
    };
}
