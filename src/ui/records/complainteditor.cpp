/*
 * Specialises RecordEditor for complaint records in T_TSrec. complaintTraits supplies the titles,
 * table, picker kind and messages, and the constructor builds the date and time fields, two
 * dictionary-backed pick boxes with their buttons, and three text boxes. clearRecord resets the
 * form with the current clock time, and loadRecord copies the current row's fields into it.
 * recordParams supplies the values bound to the update and insert statements, with the date and
 * time joined into the single F_tsDate value.
 */
#include "ui/records/complainteditor.h"

#include "core/clock.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringBuilder>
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
    t.noCustomer = u"请先选择客户！"_s;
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

ComplaintEditor::ComplaintEditor(Database& database, DataGrid& source, QWidget* parent)
    : RecordEditor(database, source, complaintTraits(), parent)
{
    setObjectName(u"ComplaintEditor"_s);
    m_date = new DatePicker(false);
    m_date->setObjectName(u"dtpTSdate"_s);
    m_time = new QTimeEdit;
    m_time->setObjectName(u"dtpTStime"_s);
    // Seconds are shown because recordParams keeps them.
    m_time->setDisplayFormat(u"hh:mm:ss"_s);
    m_level = pickBox(u"cbbJibie"_s, false);
    m_levelButton = pickButton(u"SpeedButton6"_s, QString());
    m_taker = pickBox(u"cbbMaker"_s, false);
    m_takerButton = pickButton(u"SpeedButton1"_s, QString());
    m_reason = memo(u"memReason"_s);
    m_outcome = memo(u"memo1"_s);
    m_remarks = memo(u"Memo2"_s);

    auto* grid = new QGridLayout;
    addCell(grid, 0, 0, u"投诉日期："_s, m_date);
    addCell(grid, 0, 1, u"投诉时间："_s, m_time);
    addCell(grid, 1, 0, u"级    别："_s, m_level, m_levelButton);
    addCell(grid, 1, 1, u"制 单 人："_s, m_taker, m_takerButton);
    auto* memos = new QGridLayout;
    addCell(memos, 0, 0, u"投诉原因："_s, m_reason);
    addCell(memos, 1, 0, u"投诉处理结果："_s, m_outcome);
    addCell(memos, 2, 0, u"备    注："_s, m_remarks);
    // The text boxes sit in their own grid, placed across six columns of the main grid under the
    // date, time and pick rows.
    grid->addLayout(memos, 2, 0, 1, 6);

    bindDictionary(m_levelButton, m_level, u"tsjibie"_s, u"级别"_s);
    bindDictionary(m_takerButton, m_taker, u"maker"_s, u"制单人"_s);
    finishForm(grid);
    // The form starts blank, as for a new record.
    clearRecord();
}

void ComplaintEditor::fillPickLists()
{
    fillFromDictionary(m_level, u"tsjibie"_s);
    fillFromDictionary(m_taker, u"maker"_s);
}

void ComplaintEditor::clearRecord()
{
    // A single clock reading supplies both the date and the time, so the two cannot fall on either
    // side of midnight.
    const QDateTime now = database().clock().now();
    m_date->setDate(now.date());
    m_time->setTime(now.time());
    selectPickItem(QString(), m_level);
    selectPickItem(QString(), m_taker);
    m_reason->clear();
    m_outcome->clear();
    m_remarks->clear();
}

void ComplaintEditor::loadRecord()
{
    // A missing or invalid F_tsDate falls back to today at 00:00:00.
    const QDateTime when = dateTimeField(u"F_tsDate"_s);
    m_date->setDate(when.isValid() ? when.date() : database().clock().today());
    m_time->setTime(when.isValid() ? when.time() : QTime(0, 0));
    selectPickItem(field(u"F_jibie"_s).toString(), m_level);
    selectPickItem(field(u"F_maker"_s).toString(), m_taker);
    m_reason->setPlainText(field(u"F_reason"_s).toString());
    m_outcome->setPlainText(field(u"F_memo1"_s).toString());
    m_remarks->setPlainText(field(u"F_memo2"_s).toString());
}

QString ComplaintEditor::updateStatement() const
{
    // versionAssignments adds the version columns, and the Where clause matches the loaded
    // F_version, so a row changed in the meantime matches nothing and is not updated.
    return u"Update T_TSrec Set F_mainID = :mainID,F_CLTcode = :cltCode, F_CLTname = :cltName,F_tsDate = "
           ":tsDate,F_jibie = :jibie,F_maker = :maker, F_reason = :reason,F_memo1 = :memo1,F_memo2 = :memo2, "_s
        % versionAssignments() % u" Where F_ID = :ID and F_version = :version"_s;
}

QString ComplaintEditor::insertStatement() const
{
    // Binds the same names as the update, but has no ID, no version and no Where clause.
    return u"Insert into T_TSrec(F_mainID,F_cltCode,F_cltName,F_tsDate, "
           u"F_jibie,F_maker,F_reason,F_memo1,F_memo2) "
           "Values(:mainID,:cltCode,:cltName,:tsDate,:jibie,:maker,:reason, :memo1,:memo2) "_s;
}

SqlParams ComplaintEditor::recordParams() const
{
    // Seconds are kept and milliseconds dropped: 10:05:07.450 is stored as 10:05:07.
    const QTime t = m_time->time();
    return {
        {u"cltCode"_s, m_clientCode->text().trimmed()},
        {u"cltName"_s, m_clientName->text().trimmed()},
        {u"tsDate"_s, QDateTime(m_date->date(), QTime(t.hour(), t.minute(), t.second()))},
        {u"jibie"_s, m_level->currentText().trimmed()},
        {u"maker"_s, m_taker->currentText().trimmed()},
        {u"reason"_s, m_reason->toPlainText().trimmed()},
        {u"memo1"_s, m_outcome->toPlainText()},
        {u"memo2"_s, m_remarks->toPlainText()},
    };
}
