/*
 * Edits one repair record: it builds a two-column field grid and a tab with remarks and a
 * maintenance reminder, binds the four pick boxes to their dictionaries, and keeps the total equal
 * to parts plus repair cost. It hands the base RecordEditor its update and insert SQL and the
 * named values for them. loadRecord copies a stored row into the controls and remembers the stored
 * maintenance values. recordParams writes those remembered values back unless the operator edited
 * the maintenance panel. print fills the dispatch sheet frKhwxPGD only for a saved record, and
 * confirmRecord asks before saving a repair date earlier than the report date.
 */
#include "ui/records/repaireditor.h"

#include "core/clock.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/main/clientlistview.h"
#include "ui/reports/reportsources.h"
#include "ui/reports/reportwindows.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"
#include "ui/shared/maintenancepanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringBuilder>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

// The table, labels, prompts and log texts the base editor uses for this kind of record.
RecordEditorTraits repairTraits()
{
    RecordEditorTraits t;
    t.title = u"维修记录"_s;
    t.codeLabel = u"合同编号："_s;
    t.nameLabel = u"工程项目："_s;
    t.table = u"T_WXrec"_s;
    t.pickerKind = 1;
    t.noCustomer = u"请先选择客户！"_s;
    t.logChanged = u"修改维修记录！"_s;
    t.logAdded = u"增加维修记录！"_s;
    return t;
}

// Four decimals for both the amounts and the total.
NumberEdit* currencyEdit(const QString& name)
{
    auto* edit = new NumberEdit;
    edit->setObjectName(name);
    edit->setDecimals(4);
    return edit;
}

// The first date on or after today that lies a whole number of cycles after the first date; invalid
// when the cycle is not positive.
QDate nextMaintenance(const QDate& first, int cycleDays, const QDate& today)
{
    // A cycle of zero or less, or no first date, gives an invalid date, which callers read as no
    // next date.
    if (cycleDays <= 0 || !first.isValid())
        return {};
    if (first >= today)
        return first;
    // Rounds the elapsed days up to whole cycles: first at day 0, today at day 10 and a 7-day
    // cycle give (10 + 6) / 7 = 2 cycles, so day 14; with today at day 14 it is still 2 cycles, so
    // day 14 itself.
    const qint64 cycles = (first.daysTo(today) + cycleDays - 1) / cycleDays;
    return first.addDays(cycles * cycleDays);
}

DatePicker* datePicker(const QString& name, bool withCheckBox)
{
    auto* picker = new DatePicker(withCheckBox);
    picker->setObjectName(name);
    return picker;
}

QLineEdit* lineEdit(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

} // namespace

// The widgets must exist before the dictionary bindings and the connects below reference them;
// clearRecord runs last so a new editor starts on an empty record.
RepairEditor::RepairEditor(Database& database, DataGrid& source, QWidget* parent)
    : RecordEditor(database, source, repairTraits(), parent)
{
    setObjectName(u"RepairEditor"_s);
    QGridLayout* fields = buildFields();
    m_pcPages = buildPages();
    m_printButton = new QPushButton(u"单据打印"_s);
    m_printButton->setObjectName(u"bPrint"_s);
    m_extraButtons->layout()->addWidget(m_printButton);

    // Each add button is tied to its box, the dictionary key and the title of that dictionary.
    bindDictionary(m_sbXingHao, m_cbbXinghao, u"xinghao"_s, u"型号资料"_s);
    bindDictionary(m_sbReason, m_cbbReason, u"reason"_s, u"故障原因资料"_s);
    bindDictionary(m_sbSetupDept, m_cbbSetupDept, u"setupdept"_s, u"维修部门资料"_s);
    bindDictionary(m_sbFWname, m_cbbFWname, u"fwname"_s, u"维修人员资料"_s);
    // A change of parts or repair cost rewrites the total.
    connect(m_cePrice, &NumberEdit::valueChanged, this, &RepairEditor::recomputeTotal);
    connect(m_ceShoukuan, &NumberEdit::valueChanged, this, &RepairEditor::recomputeTotal);
    connect(m_printButton, &QPushButton::clicked, this, &RepairEditor::print);

    finishForm(fields, m_pcPages);
    clearRecord();
}

QGridLayout* RepairEditor::buildFields()
{
    // Only the repair date has a check box, so it can stay empty while the report date always
    // holds a date.
    m_dtpBxDate = datePicker(u"dtpBxDate"_s, false);
    m_dtpXFdate = datePicker(u"dtpXFdate"_s, true);
    m_cbbXinghao = pickBox(u"cbbXinghao"_s, false);
    m_sbXingHao = pickButton(u"sbXingHao"_s, u"增加型号资料"_s);
    m_edtJScode = lineEdit(u"edtJScode"_s);
    m_cbbReason = pickBox(u"cbbReason"_s, true);
    m_sbReason = pickButton(u"sbReason"_s, u"增加故障原因"_s);
    m_edtGHPJname = lineEdit(u"edtGHPJname"_s);
    m_cePrice = currencyEdit(u"cePrice"_s);
    m_ceShoukuan = currencyEdit(u"ceShoukuan"_s);
    m_ceTotalPrice = currencyEdit(u"ceTotalPrice"_s);
    m_cbbFWname = pickBox(u"cbbFWname"_s, false);
    m_sbFWname = pickButton(u"sbFWname"_s, u"增加维修人员资料"_s);
    m_cbbSetupDept = pickBox(u"cbbSetupDept"_s, false);
    m_sbSetupDept = pickButton(u"sbSetupDept"_s, u"增加安装部信息"_s);
    m_edtbillcode = lineEdit(u"edtbillcode"_s);

    // Six rows of two cells; a pick box takes its add button into the same cell.
    auto* grid = new QGridLayout;
    addCell(grid, 0, 0, u"报修日期："_s, m_dtpBxDate);
    addCell(grid, 0, 1, u"修复日期："_s, m_dtpXFdate);
    addCell(grid, 1, 0, u"主机机型："_s, m_cbbXinghao, m_sbXingHao);
    addCell(grid, 1, 1, u"机身编码："_s, m_edtJScode);
    addCell(grid, 2, 0, u"故障原因："_s, m_cbbReason, m_sbReason);
    addCell(grid, 2, 1, u"更换配件名称："_s, m_edtGHPJname);
    addCell(grid, 3, 0, u"配件费用："_s, m_cePrice);
    addCell(grid, 3, 1, u"维修费用："_s, m_ceShoukuan);
    addCell(grid, 4, 0, u"总 金 额："_s, m_ceTotalPrice);
    addCell(grid, 4, 1, u"维修人员："_s, m_cbbFWname, m_sbFWname);
    addCell(grid, 5, 0, u"记 录 员："_s, m_cbbSetupDept, m_sbSetupDept);
    addCell(grid, 5, 1, u"维修单号："_s, m_edtbillcode);
    return grid;
}

QTabWidget* RepairEditor::buildPages()
{
    auto* pages = new QTabWidget;
    pages->setObjectName(u"pcPages"_s);
    m_mem1 = new QPlainTextEdit;
    m_mem1->setObjectName(u"mem1"_s);
    m_mem1->setProperty("imeChinese", true);
    m_mem1->setTabChangesFocus(true);
    pages->addTab(m_mem1, u" 备    注 "_s);

    MaintenancePanel::Setup setup;
    setup.panelName = u"pWH"_s;
    // The panel computes its next date with nextMaintenance from the first date and the cycle.
    setup.nextDate = nextMaintenance;
    m_maintenance = new MaintenancePanel(database().clock(), setup);
    auto* remindPage = new QWidget;
    auto* remindRow = new QHBoxLayout(remindPage);
    remindRow->addWidget(m_maintenance, 1, Qt::AlignTop);
    pages->addTab(remindPage, u" 定时提醒 "_s);
    // A fixed height keeps the tabs from growing.
    pages->setFixedHeight(130);
    return pages;
}

// The same four dictionary keys the constructor bound to the add buttons.
void RepairEditor::fillPickLists()
{
    fillFromDictionary(m_cbbXinghao, u"xinghao"_s);
    fillFromDictionary(m_cbbReason, u"reason"_s);
    fillFromDictionary(m_cbbSetupDept, u"setupdept"_s);
    fillFromDictionary(m_cbbFWname, u"fwname"_s);
}

// Parts cost uses the price format; repair cost and total use the money format.
void RepairEditor::applyDisplay()
{
    m_cePrice->setDisplayFormat(database().display().priceFormat);
    m_ceTotalPrice->setDisplayFormat(database().display().moneyFormat);
    m_ceShoukuan->setDisplayFormat(database().display().moneyFormat);
}

void RepairEditor::modeChanged()
{
    // The dispatch sheet prints the main window's current repair record.
    m_printButton->setVisible(editMode() && fromMainWindow());
}

// Clears the remembered values too, so an unedited panel later saves as unchecked with no dates.
void RepairEditor::resetMaintenance()
{
    const QDate today = database().clock().today();
    m_maintenance->setValues(false, 0, today, today);
    m_storedWH = false;
    m_storedWHdate = 0;
    m_storedWHbeginDate = QDate();
    m_storedWHendDate = QDate();
}

void RepairEditor::clearRecord()
{
    const QDate today = database().clock().today();
    m_dtpBxDate->setDate(today);
    // The repair date starts empty; today only gives the picker a date to show.
    m_dtpXFdate->setStoredDate(QDate(), today);
    for (QComboBox* box : {m_cbbXinghao, m_cbbReason, m_cbbSetupDept, m_cbbFWname})
        selectPickItem(QString(), box);
    for (QLineEdit* edit : {m_edtbillcode, m_edtJScode, m_edtGHPJname})
        edit->clear();
    m_mem1->clear();
    m_cePrice->setValue(0);
    m_ceShoukuan->setValue(0);
    m_ceTotalPrice->setValue(0);
    resetMaintenance();
}

void RepairEditor::loadRecord()
{
    const QDate today = database().clock().today();
    const QDate reported = dateField(u"F_BXdate"_s);
    // A record with no report date shows today.
    m_dtpBxDate->setDate(reported.isValid() ? reported : today);
    m_dtpXFdate->setStoredDate(dateField(u"F_XFdate"_s), today);
    selectPickItem(field(u"F_xingHao"_s).toString(), m_cbbXinghao);
    selectPickItem(field(u"F_reason"_s).toString(), m_cbbReason);
    selectPickItem(field(u"F_setupDept"_s).toString(), m_cbbSetupDept);
    selectPickItem(field(u"F_FWname"_s).toString(), m_cbbFWname);
    m_cePrice->setValue(field(u"F_price"_s).toDouble());
    m_ceShoukuan->setValue(field(u"F_shoukuan"_s).toDouble());
    m_ceTotalPrice->setValue(field(u"F_totalPrice"_s).toDouble());
    m_edtbillcode->setText(field(u"F_billcode"_s).toString());
    m_mem1->setPlainText(field(u"F_mem1"_s).toString());
    m_edtJScode->setText(field(u"F_JScode"_s).toString());
    m_edtGHPJname->setText(field(u"F_GHPJname"_s).toString());
    // The panel shows today for a missing first or next date, but the raw stored dates are kept so
    // that an unrelated save does not turn them into today.
    if (field(u"F_WH"_s).toBool()) {
        const QDate first = dateField(u"F_WHbeginDate"_s);
        // The stored next date stands: a load never shows a recomputed one.
        const QDate next = dateField(u"F_WHendDate"_s);
        m_maintenance->setValues(true, field(u"F_WHdate"_s).toDouble(), isNoDate(first) ? today : first,
            next.isValid() ? next : today);
        m_storedWH = true;
        // The cycle goes to the panel as a double and is remembered as an int.
        m_storedWHdate = field(u"F_WHdate"_s).toInt();
        m_storedWHbeginDate = first;
        m_storedWHendDate = next;
    } else {
        resetMaintenance();
    }
}

QString RepairEditor::updateStatement() const
{
    // The Set list ends with a comma that the version assignments complete; the Where clause
    // matches the row only when its version is still the one loaded.
    return u"Update T_WXrec Set F_mainID = :mainID,F_CLTcode = :CLTcode, F_CLTname = :CLTname,F_BXdate = "
           ":BXdate,F_XFdate = :XFdate, F_xinghao = :xinghao,F_reason = :reason,F_amount = "
           ":amount,F_shoukuan "
           "= :shoukuan, F_setupDept = :setupDept,F_billcode = :billcode,F_mem1 = :mem1, F_price = "
           ":price,F_totalPrice = :totalPrice,F_FWname = :FWname, F_JScode = :JScode,F_GHPJname = "
           ":GHPJname,F_WH = :WH,F_WHdate = :WHdate, F_WHbeginDate = :WHbeginDate,F_WHendDate = :WHendDate, "_s
        % versionAssignments() % u" Where F_ID = :ID and F_version = :version"_s;
}

QString RepairEditor::insertStatement() const
{
    // No version columns are written on insert; recordParams gives every value here except mainID.
    return u"Insert into T_WXrec(F_mainID,F_CLTcode,F_CLTname,F_BXdate, "
           "F_XFdate,F_xinghao,F_reason,F_amount,F_shoukuan,F_setupDept,F_billcode, "
           "F_mem1,F_price,F_totalPrice,F_FWname,F_JScode, "
           "F_GHPJname,F_WH,F_WHdate,F_WHbeginDate,F_WHendDate) "
           "Values(:mainID,:CLTcode,:CLTname,:BXdate,:XFdate,:xinghao,:reason, "
           ":amount,:shoukuan,:setupDept,:billcode,:mem1,:price,:totalPrice, "
           ":FWname,:JScode,:GHPJname,:WH,:WHdate,:WHbeginDate,:WHendDate) "_s;
}

SqlParams RepairEditor::recordParams() const
{
    // An unrelated change stores the maintenance as it was: a missing first or next date does not
    // become today, and a due date moves only when the operator changed the maintenance.
    const bool edited = m_maintenance->isEdited();
    // Example: a record with maintenance on and no next date, saved after a change of the bill
    // code, writes no date again instead of today.
    const bool wh = edited ? m_maintenance->isChecked() : m_storedWH;
    const int cycle = edited ? m_maintenance->periodDays() : m_storedWHdate;
    auto stored = [](const QDate& d) { return isNoDate(d) ? QVariant(noDate()) : QVariant(d); };
    const QVariant first = edited ? QVariant(m_maintenance->firstDate()) : stored(m_storedWHbeginDate);
    const QVariant next = edited ? QVariant(m_maintenance->nextDate()) : stored(m_storedWHendDate);
    // An empty repair date is stored as the no-date value.
    const QDate repaired = m_dtpXFdate->storedDate();
    return {
        {u"CLTcode"_s, m_clientCode->text().trimmed()},
        {u"CLTname"_s, m_clientName->text().trimmed()},
        {u"BXdate"_s, m_dtpBxDate->date()},
        {u"XFdate"_s, repaired.isValid() ? repaired : noDate()},
        {u"xinghao"_s, m_cbbXinghao->currentText().trimmed()},
        {u"reason"_s, m_cbbReason->currentText().trimmed()},
        {u"amount"_s, 0},
        {u"shoukuan"_s, m_ceShoukuan->value()},
        {u"setupDept"_s, m_cbbSetupDept->currentText().trimmed()},
        {u"billcode"_s, m_edtbillcode->text().trimmed()},
        {u"mem1"_s, m_mem1->toPlainText()},
        {u"price"_s, m_cePrice->value()},
        {u"totalPrice"_s, m_ceTotalPrice->value()},
        {u"FWname"_s, m_cbbFWname->currentText().trimmed()},
        {u"JScode"_s, m_edtJScode->text().trimmed()},
        {u"GHPJname"_s, m_edtGHPJname->text().trimmed()},
        {u"WH"_s, wh},
        {u"WHdate"_s, wh ? cycle : 0},
        {u"WHbeginDate"_s, wh ? first : QVariant(noDate())},
        {u"WHendDate"_s, wh ? next : QVariant(noDate())},
    };
}

// Skipped while a record loads, so the stored total is shown even if it differs from the sum;
// otherwise parts 120.5 and repair 80 give 200.5, overwriting any typed total.
void RepairEditor::recomputeTotal()
{
    if (!loading())
        m_ceTotalPrice->setValue(m_cePrice->value() + m_ceShoukuan->value());
}

void RepairEditor::print()
{
    ClientListView* clients = mainList();
    // Silently does nothing without a main list, a record model, any client or a current client.
    if (!clients || !source().model() || clients->count() == 0 || clients->currentClientId() < 0)
        return;
    if (!editMode()) {
        // The sheet is filled from the stored record: a new one has none yet.
        database().prompter().showMessage(u"请先保存当前维修记录，再打印单据！"_s, MessKind::Information);
        return;
    }
    // Stops when the pending input cannot be settled for printing.
    if (!settleInputForPrint())
        return;
    // The record being edited is the repair pane's current row; the other panes are read afresh.
    MainReportLists lists;
    lists.clients = clients->model();
    lists.clientId = clients->currentClientId();
    lists.records[0] = source().model();
    // The sheet's repair record is the stored row at the source grid's current position.
    lists.recordIds[0] = source().model()->rowId(source().currentRow());
    ReportInputs inputs;
    // A failure in gathering returns without a preview.
    if (!gatherMainReportInputs(database(), u"frKhwxPGD"_s, lists, false, inputs))
        return;
    showReportPreview(database(), u"frKhwxPGD"_s, inputs, this);
}

bool RepairEditor::confirmRecord()
{
    // A repair finished before it was reported is most likely a slip of the date; the operator
    // decides.
    const QDate repaired = m_dtpXFdate->storedDate();
    // An empty repair date or one on or after the report date saves without asking; report at day
    // 10 and repair at day 8 asks.
    if (!repaired.isValid() || repaired >= m_dtpBxDate->date())
        return true;
    // Only the answer 1 lets the save go on; any other answer puts the focus on the repair date
    // and blocks the save.
    if (database().prompter().showMessage(u"修复日期早于报修日期，是否仍然保存？"_s, MessKind::Question) == 1)
        return true;
    m_dtpXFdate->setFocus();
    return false;
}
