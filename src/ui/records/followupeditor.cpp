/*
 * Builds the follow-up record editor on top of RecordEditor. The traits name the table, the
 * captions and the messages. The constructor lays out a date, a visitor pick box with its
 * dictionary button and two memos. The overrides move those fields between the form, the source
 * grid's current row and the statements' parameters, while the base supplies the customer boxes,
 * mainID and the version part of the update.
 */
#include "ui/records/followupeditor.h"

#include "core/clock.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringBuilder>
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

// Makes a multi-line memo box in which Tab moves to the next control instead of typing a tab; the
// imeChinese property marks it for Chinese input.
QPlainTextEdit* memo(const QString& name)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setProperty("imeChinese", true);
    edit->setTabChangesFocus(true);
    return edit;
}

} // namespace

FollowUpEditor::FollowUpEditor(Database& database, DataGrid& source, QWidget* parent)
    : RecordEditor(database, source, followUpTraits(), parent)
{
    setObjectName(u"FollowUpEditor"_s);
    m_date = new DatePicker(false);
    m_date->setObjectName(u"dtpDate"_s);
    m_visitor = pickBox(u"cbbEmpName"_s, false);
    m_visitorButton = pickButton(u"sbEmpName"_s, QString());
    m_content = memo(u"mem1"_s);
    m_handling = memo(u"mem2"_s);

    auto* grid = new QGridLayout;
    addCell(grid, 0, 0, u"回访日期："_s, m_date);
    addCell(grid, 0, 1, u"回访人员："_s, m_visitor, m_visitorButton);
    auto* memos = new QGridLayout;
    addCell(memos, 0, 0, u"回访内容："_s, m_content);
    addCell(memos, 1, 0, u"回访事项处理："_s, m_handling);
    // The memo grid spans six columns, which are the two label-field-button groups of the first
    // row, so the memos take the full width.
    grid->addLayout(memos, 1, 0, 1, 6);

    bindDictionary(m_visitorButton, m_visitor, u"maker"_s, u"业务员资料"_s);
    finishForm(grid);
    // Starts from an empty form; the base loads the fields again when the editor is prepared.
    clearRecord();
}

void FollowUpEditor::fillPickLists()
{
    fillFromDictionary(m_visitor, u"maker"_s);
}

void FollowUpEditor::clearRecord()
{
    m_date->setDate(database().clock().today());
    selectPickItem(QString(), m_visitor);
    m_content->clear();
    m_handling->clear();
}

void FollowUpEditor::loadRecord()
{
    const QDate visited = dateField(u"F_date"_s);
    // A missing or unreadable date falls back to today, for example when field() gives a null
    // value because there is no current row.
    m_date->setDate(visited.isValid() ? visited : database().clock().today());
    selectPickItem(field(u"F_empName"_s).toString(), m_visitor);
    m_content->setPlainText(field(u"F_mem1"_s).toString());
    m_handling->setPlainText(field(u"F_mem2"_s).toString());
}

QString FollowUpEditor::updateStatement() const
{
    return u"Update T_HFrec Set F_mainID = :mainID,F_cltCode = :cltCode, F_cltName = :cltName,F_date = "
           ":date,F_empName = :empName,F_mem1 = :mem1, F_mem2 = :mem2,F_editDate = :editDate, "_s
        % versionAssignments() % u" Where F_ID = :ID and F_version = :version"_s;
}

QString FollowUpEditor::insertStatement() const
{
    return u"Insert into T_HFrec(F_mainID,F_cltCode,F_cltName,F_date, F_empName,F_mem1,F_mem2,F_editDate) "
           "Values(:mainID,:cltCode,:cltName,:date,:empName,:mem1,:mem2,:editDate) "_s;
}

// mainID is added by the base's currentInput and ID by the save, so only the form's own values are
// listed here; editDate is always the day of the save.
SqlParams FollowUpEditor::recordParams() const
{
    return {
        {u"cltCode"_s, m_clientCode->text().trimmed()},
        {u"cltName"_s, m_clientName->text().trimmed()},
        {u"date"_s, m_date->date()},
        {u"empName"_s, m_visitor->currentText().trimmed()},
        {u"mem1"_s, m_content->toPlainText()},
        {u"mem2"_s, m_handling->toPlainText()},
        {u"editDate"_s, database().clock().today()},
    };
}
