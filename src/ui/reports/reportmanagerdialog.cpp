/*
 * Lists the fixed table of managed reports and turns Design, Preview and a double-click (which
 * previews) into calls on MainWindowReports with the chosen row's template name. A list row's
 * index is also its index into managedReports, because the list is filled from that table in order
 * and never re-sorted. Before running, each button checks that row's Needs for its action against
 * what the main window currently has selected. openReportManager runs the dialog modally through
 * the database's prompter.
 */
#include "ui/reports/reportmanagerdialog.h"

#include "core/database.h"
#include "core/prompts.h"
#include "ui/reports/reportsources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// What a button of an item needs from the main window.
enum class Needs { Nothing, Client, RepairRecord };

// One list entry: the caption shown, the template name passed on, and what Design and Preview each
// require before they run.
struct ManagedReport {
    const char16_t* caption;
    const char16_t* templateName;
    Needs design;
    Needs preview;
};

const ManagedReport managedReports[] = {
    {u"当前客户详细报表", u"frCltXianqing", Needs::Client, Needs::Client},
    {u"当前客户统计列表", u"frCltList", Needs::Client, Needs::Client},
    {u"当前客户信封打印", u"frCltXingFeng", Needs::Client, Needs::Client},
    {u"客户信封标签打印", u"frCltBiaoqian", Needs::Client, Needs::Client},
    {u"客户销售派工单打印", u"frKhxsPGD", Needs::Nothing, Needs::Client},
    {u"客户维修派工单打印", u"frKhwxPGD", Needs::Nothing, Needs::RepairRecord},
};

// Nothing is always met; Client asks whether a customer is current, and RepairRecord asks whether
// a customer and a repair record are both current.
bool met(Needs needs, const MainWindowReports& reports)
{
    switch (needs) {
    case Needs::Client:
        return reports.hasClient();
    case Needs::RepairRecord:
        return reports.hasRepairRecord();
    case Needs::Nothing:
        break;
    }
    return true;
}

} // namespace

ReportManagerDialog::ReportManagerDialog(Database& database, MainWindowReports& reports, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_reports(reports)
    , m_list(new QListWidget(this))
    , m_designButton(new QPushButton(u"设计"_s, this))
    , m_previewButton(new QPushButton(u"预览"_s, this))
    , m_closeButton(new QPushButton(u"关闭"_s, this))
{
    setObjectName(u"ReportManagerDialog"_s);
    setWindowTitle(u"报表管理器"_s);
    m_list->setObjectName(u"lbReports"_s);
    m_designButton->setObjectName(u"btnDesign"_s);
    m_previewButton->setObjectName(u"btnPreview"_s);
    m_closeButton->setObjectName(u"btnClose"_s);
    for (const ManagedReport& report : managedReports)
        m_list->addItem(QString::fromUtf16(report.caption));
    // With no current row, selectedTemplate returns empty, so both buttons do nothing until the
    // operator picks a row.
    m_list->setCurrentRow(-1);

    auto* hint = new QLabel(u"要设计或预览报表，请先在列表框中选中后再操作"_s, this);
    hint->setObjectName(u"lblHint"_s);
    hint->setWordWrap(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_designButton, m_previewButton, m_closeButton}) {
        // With autoDefault off, none of the buttons becomes the dialog's default button, so
        // pressing Enter does not fire Design or Preview.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(body, 1);
    resize(380, 260);

    connect(m_designButton, &QPushButton::clicked, this, &ReportManagerDialog::designSelected);
    connect(m_previewButton, &QPushButton::clicked, this, &ReportManagerDialog::previewSelected);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &ReportManagerDialog::previewSelected);
}

QString ReportManagerDialog::selectedTemplate() const
{
    const int row = m_list->currentRow();
    // A row that is current but deselected (for example after a Ctrl+click) counts as no choice.
    // For example, row 4 gives the template frKhxsPGD.
    if (row < 0 || row >= static_cast<int>(std::size(managedReports)) || !m_list->currentItem()->isSelected())
        return {};
    return QString::fromUtf16(managedReports[row].templateName);
}

bool ReportManagerDialog::designSelected()
{
    const QString name = selectedTemplate();
    // Indexing by currentRow is in range here only because a non-empty name means the row passed
    // selectedTemplate's check. For example, row 4 needs Nothing to design but a customer to
    // preview.
    if (name.isEmpty() || !met(managedReports[m_list->currentRow()].design, m_reports))
        return false;
    m_reports.design(name, this);
    return true;
}

bool ReportManagerDialog::previewSelected()
{
    const QString name = selectedTemplate();
    if (name.isEmpty() || !met(managedReports[m_list->currentRow()].preview, m_reports))
        return false;
    m_reports.preview(name, this);
    return true;
}

void openReportManager(Database& database, MainWindowReports& reports, QWidget* parent)
{
    // The dialog lives on the stack only while execDialog runs.
    ReportManagerDialog dialog(database, reports, parent);
    database.prompter().execDialog(dialog);
}
