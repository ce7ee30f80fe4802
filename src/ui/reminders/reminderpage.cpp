/*
 * One reminder list of a single kind, customers or repair records: a heading, a look-ahead box of
 * 1 to 31 days, and a paged grid. The kind chooses the object names, tab text, layout key, export
 * title and report template. run builds the kind's list statement for a date and gives it to the
 * model. rowCount and currentReminder wait for the model to finish loading before they read it. A
 * change in the box raises lookAheadChanged, which the window turns into a new run.
 */
#include "ui/reminders/reminderpage.h"

#include "core/database.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStringBuilder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

bool isClientKind(ReminderKind kind)
{
    return kind == ReminderKind::Client;
}

} // namespace

ReminderPage::ReminderPage(Database& database, ReminderKind kind, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_kind(kind)
    , m_heading(new QLabel(isClientKind(kind) ? u"售后服务提醒"_s : u"定期维修提醒"_s, this))
    , m_lookAhead(new QSpinBox(this))
    , m_grid(new DataGrid(this))
    , m_model(new SqlPagedModel(database, this))
{
    const bool client = isClientKind(kind);
    setObjectName(client ? u"TabSheet1"_s : u"TabSheet2"_s);
    m_heading->setObjectName(client ? u"lblHeading1"_s : u"lblHeading2"_s);
    QFont big = m_heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_heading->setFont(big);

    m_lookAhead->setObjectName(client ? u"rseDate"_s : u"rseDate1"_s);
    // The box allows one day up to a month ahead. The window's prepare replaces the starting value
    // with the configured one.
    m_lookAhead->setRange(1, 31);
    m_lookAhead->setValue(1);
    auto* before = new QLabel(client ? u"提前(&T)"_s : u"提醒(&T)"_s, this);
    before->setBuddy(m_lookAhead);

    m_grid->setObjectName(client ? u"DBGridEh1"_s : u"DBGridEh2"_s);
    m_model->setObjectName(client ? u"QryTable1"_s : u"QryTable2"_s);
    m_grid->setModel(m_model);
    // The built-in columns come first. loadLayout later replaces them with the stored layout of
    // the same key.
    m_grid->setColumns(builtinColumns(layoutKey()));
    m_grid->setFooterVisible(true);
    // The model asks for each row's colours through rowColours.
    m_model->setRowColours([this](int row) { return rowColours(row); });

    auto* head = new QHBoxLayout;
    head->addWidget(m_heading);
    head->addStretch(1);
    head->addWidget(before);
    head->addWidget(m_lookAhead);
    head->addWidget(new QLabel(u"天"_s, this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(head);
    layout->addWidget(m_grid, 1);

    // The box reaches the window only through this signal, and the window blocks the box while it
    // sets the configured value.
    connect(m_lookAhead, &QSpinBox::valueChanged, this, &ReminderPage::lookAheadChanged);
}

QString ReminderPage::tabText() const
{
    return isClientKind(m_kind) ? u" 定期售后提醒  "_s : u" 定期维修提醒  "_s;
}

QString ReminderPage::layoutKey() const
{
    return isClientKind(m_kind) ? u"awokegl1"_s : u"awokegl2"_s;
}

QString ReminderPage::exportTitle() const
{
    return isClientKind(m_kind) ? u"定期售后提醒列表"_s : u"定期维修提醒列表"_s;
}

QString ReminderPage::templateName() const
{
    return isClientKind(m_kind) ? u"frAwokeFx"_s : u"frAwokeFx1"_s;
}

void ReminderPage::loadLayout()
{
    // The layout saved with "保存当前设置" comes back, as in the record lists.
    loadGridLayout(m_database, *m_grid, layoutKey());
    // The stored columns are read back and only their date rule is changed before they are set
    // again.
    GridColumns columns = m_grid->columns();
    for (GridColumn& c : columns)
        c.dateRule = false; // dates show as stored here
    m_grid->setColumns(columns);
}

bool ReminderPage::run(const QDate& today, bool withOverdue)
{
    // With the overdue box ticked the range also takes in rows already past due. Otherwise it
    // holds only the rows due within the look-ahead.
    const SqlStatement s
        = reminderListStatement(m_kind, withOverdue ? ReminderRange::OverdueAndDue : ReminderRange::Due,
            today, reminderLookAhead(m_lookAhead->value()), m_database.dialect());
    return m_model->setQuery(s.sql, s.params);
}

int ReminderPage::rowCount() const
{
    // The wait ensures the count is not taken from a list that is still being fetched.
    m_model->waitForLoaded();
    return m_model->rowCount();
}

std::optional<ReminderPage::Reminder> ReminderPage::currentReminder() const
{
    m_model->waitForLoaded();
    const int row = m_grid->currentRow();
    // No current row, or a cursor past the loaded rows, gives no reminder. The window then asks
    // the operator to choose one.
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    Reminder r;
    r.id = m_model->value(row, u"F_ID"_s).toLongLong();
    r.clientId = m_model->value(row, u"F_clientID"_s).toLongLong();
    r.version = m_model->value(row, u"F_version"_s).toInt();
    r.due = m_model->value(row, u"F_WHendDate"_s).toDate();
    r.days = m_model->value(row, u"F_num"_s).toInt();
    r.name = m_model->value(row, u"F_name"_s).toString();
    if (!isClientKind(m_kind)) {
        // For a repair record the machine model is appended in full-width brackets, so a name N
        // with machine X gives "N（X）". A blank model adds nothing.
        const QString machine = m_model->value(row, u"F_xingHao"_s).toString().trimmed();
        if (!machine.isEmpty())
            r.name = r.name % u"（"_s % machine % u"）"_s;
    }
    return r;
}

std::optional<std::pair<QColor, QColor>> ReminderPage::rowColours(int row) const
{
    const QVariant days = m_model->value(row, u"F_num"_s);
    // A null F_num keeps the grid's own colours.
    if (days.isNull())
        return std::nullopt;
    // The first colour of the pair is the text and the second is the background.
    const int n = days.toInt();
    // Overdue work nobody has dealt with stands out most; due today is red on the button face.
    if (n < 0)
        return std::make_pair(QColor(Qt::white), QColor(178, 34, 34));
    if (n == 0)
        return std::make_pair(QColor(Qt::red), palette().color(QPalette::Button));
    // A row due later, inside the look-ahead, keeps the grid's own colours.
    return std::nullopt;
}
