/*
 * Builds the statistics window for one customer statistic kind on top of StatisticsWindow: a row
 * of period and choice groups, a grid of condition boxes from the kind's definition, and row
 * colours for the detail kinds. filter() reads the controls into a ClientStatFilter.
 * buildStatement checks that filter with periodError and hands it to clientDetailStatement with
 * the database's dialect and today's date. memoDate and printHeader read the same controls. Combo
 * boxes that have a code type reload their pick list from the database each time they gain focus.
 * openClientStatistics chooses the totals subclass or this class, prepares the window and runs it
 * as a dialog.
 */
#include "ui/statistics/clientstatisticswindow.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/shared/forms.h"
#include "ui/statistics/clienttotalswindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Condition boxes per row: a label and its box each.
constexpr int boxesPerRow = 4;

// A linear, case-sensitive search of clientStatConditions by name. Gives the address of the
// matching entry, or null when none matches; buildConditions skips such names.
const StatCondition* findCondition(const QString& name)
{
    for (const StatCondition& c : clientStatConditions()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// The date columns that show blank before 1901-08-14.
bool hasDateRule(const QString& field)
{
    static const QStringList fields {u"F_buyDate"_s, u"F_setupDate"_s, u"F_setupDate1"_s, u"F_YQdate"_s,
        u"F_EQdate"_s, u"F_TSdate"_s, u"F_RQ1"_s, u"F_RQ2"_s, u"F_RQ3"_s};
    // Matched without regard to letter case, so "f_buydate" gets the rule too.
    return fields.contains(field, Qt::CaseInsensitive);
}

} // namespace

// Copies the kind's captions and keys into the base window's names; only the count prefix is the
// same for every kind. It is static because it runs in the initializer list, before the base class
// exists.
ClientStatisticsWindow::Names ClientStatisticsWindow::namesOf(ClientStatKind kind)
{
    const ClientStatDefinition& def = clientStatDefinition(kind);
    Names names;
    names.caption = def.caption;
    names.layoutKey = def.layoutKey;
    names.templateName = def.templateName;
    names.exportTitle = def.exportTitle;
    names.countPrefix = u"记录总数/"_s;
    return names;
}

ClientStatisticsWindow::ClientStatisticsWindow(Database& database, ClientStatKind kind, QWidget* parent)
    : StatisticsWindow(database, namesOf(kind), parent)
    , RadioGroup1(nullptr)
    , pCSdate(new QWidget(this))
    , dtpFromdate(new QueryDateEdit(pCSdate))
    , dtpTodate(new QueryDateEdit(pCSdate))
    , RadioGroup2(nullptr)
    , RadioGroup3(nullptr)
    , m_kind(kind)
    , m_choicesRow(new QHBoxLayout)
{
    // The choices row goes into the conditions layout before anything fills it. The period and
    // choice groups therefore sit above the condition grid that buildConditions adds afterwards.
    conditionsLayout()->addLayout(m_choicesRow);
    buildPeriod();
    // Both groups start on button 1 (正在使用, 未收款). Kinds without state choices leave the two groups
    // null, and filter() then reads 0 for each.
    if (clientStatDefinition(kind).stateChoices) {
        RadioGroup2
            = addChoice(u"RadioGroup2"_s, u"使用情况"_s, {u"全    部"_s, u"正在使用"_s, u"不再使用"_s}, 1);
        RadioGroup3
            = addChoice(u"RadioGroup3"_s, u"收款情况"_s, {u"全    部"_s, u"未收款"_s, u"已收款"_s}, 1);
    }
    m_choicesRow->addStretch(1);
    buildConditions();

    // The totals kind gets no row colours.
    if (kind != ClientStatKind::Totals) {
        // Paid: red text; no longer in use: blue on aqua, which wins.
        model->setRowColours([this](int row) -> std::optional<std::pair<QColor, QColor>> {
            // The use flag is tested first, so a row that is both paid and out of use is painted
            // blue on aqua. Each pair is the text colour, then the background.
            if (model->value(row, u"F_useFlag"_s).toBool())
                return std::make_pair(QColor(Qt::blue), QColor(0, 255, 255));
            if (model->value(row, u"F_IFshoukuan"_s).toBool())
                return std::make_pair(QColor(Qt::red), palette().color(QPalette::Button));
            return std::nullopt;
        });
    }
}

// The date row is hidden at first and shown only while button 1 (历史) is the clicked one, which
// matches the default choice 0.
void ClientStatisticsWindow::buildPeriod()
{
    RadioGroup1 = addChoice(u"RadioGroup1"_s, u"统计期间"_s, {u"本年"_s, u"历史"_s}, 0);
    pCSdate->setObjectName(u"pCSdate"_s);
    dtpFromdate->setObjectName(u"dtpFromdate"_s);
    dtpTodate->setObjectName(u"dtpTodate"_s);
    auto* row = new QHBoxLayout(pCSdate);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(u"日    期：自"_s, pCSdate));
    row->addWidget(dtpFromdate);
    row->addWidget(new QLabel(u"至"_s, pCSdate));
    row->addWidget(dtpTodate);
    m_choicesRow->addWidget(pCSdate);
    pCSdate->hide();
    // The pickers start unticked, from the first of this month to today.
    const QDate today = m_database.clock().today();
    // On the 17th of a month the pickers run from that month's 1st to its 17th.
    dtpFromdate->setDate(QDate(today.year(), today.month(), 1));
    dtpTodate->setDate(today);
    dtpFromdate->setChecked(false);
    dtpTodate->setChecked(false);
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) { pCSdate->setVisible(id == 1); });
}

// Puts a titled box of radio buttons into the choices row and returns its button group. Button ids
// equal the item indexes, so checkedId() gives the chosen position. chosen must be a valid index,
// because button(chosen) is used without a check.
QButtonGroup* ClientStatisticsWindow::addChoice(
    const QString& name, const QString& title, const QStringList& items, int chosen)
{
    auto* box = new QGroupBox(title, this);
    box->setObjectName(name);
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], box);
        button->setObjectName(name + u"_"_s + QString::number(i));
        group->addButton(button, i);
        row->addWidget(button);
    }
    group->button(chosen)->setChecked(true);
    m_choicesRow->addWidget(box);
    return group;
}

// Lays the kind's conditions out in rows of four label/box pairs. The fifth condition (index 4)
// lands on row 1, columns 0 and 1, and the sixth on row 1, columns 2 and 3. Names missing from
// clientStatConditions are skipped without taking a place.
void ClientStatisticsWindow::buildConditions()
{
    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(6);
    int index = 0;
    for (const QString& name : clientStatDefinition(m_kind).conditions) {
        const StatCondition* condition = findCondition(name);
        if (!condition)
            continue;
        QWidget* box = nullptr;
        // A name beginning with "cbb" gets an editable combo that never adds typed text to its
        // list. Both the combo and its line edit are watched, so focus on either one reloads the
        // list.
        if (name.startsWith(u"cbb"_s)) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->installEventFilter(this);
            combo->lineEdit()->installEventFilter(this);
            if (!condition->codeType.isEmpty())
                m_pickTypes.insert(combo, condition->codeType);
            box = combo;
        } else {
            box = new QLineEdit(this);
        }
        box->setObjectName(name);
        box->setProperty("imeChinese", true);
        auto* label = new QLabel(condition->caption, this);
        label->setBuddy(box);
        const int row = index / boxesPerRow;
        const int column = (index % boxesPerRow) * 2;
        boxes->addWidget(label, row, column, Qt::AlignRight);
        boxes->addWidget(box, row, column + 1);
        // Only the box columns stretch; the label columns keep their natural width.
        boxes->setColumnStretch(column + 1, 1);
        m_boxes.insert(name, box);
        ++index;
    }
    conditionsLayout()->addLayout(boxes);
    limitToColumnWidths(this, u"t_client");
}

// Reacts only to focus that does not come from a popup closing, so returning from the combo's own
// drop-down does not reload it. Focus on the line edit is traced to its parent combo. The event
// always goes on to the base filter.
bool ClientStatisticsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        auto* box = qobject_cast<QComboBox*>(watched);
        if (!box && watched->parent())
            box = qobject_cast<QComboBox*>(watched->parent());
        if (box && m_pickTypes.contains(box))
            refillPickList(box);
    }
    return StatisticsWindow::eventFilter(watched, event);
}

// The list is read again on every entry; the text in the box stays.
void ClientStatisticsWindow::refillPickList(QComboBox* box)
{
    // The typed text is saved before the reload and restored after it. Signals are blocked so the
    // reload and the index reset emit nothing. Index -1 leaves no list entry chosen.
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    fillCodePickList(m_database, m_pickTypes.value(box), box);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

ClientStatFilter ClientStatisticsWindow::filter() const
{
    ClientStatFilter f;
    // Any id but 1 counts as this year, including -1 when no button is checked.
    f.thisYear = RadioGroup1->checkedId() != 1;
    f.fromSet = dtpFromdate->isChecked();
    f.from = dtpFromdate->date();
    f.toSet = dtpTodate->isChecked();
    f.to = dtpTodate->date();
    // 0 (全部) where the kind has no such group.
    f.useState = RadioGroup2 ? RadioGroup2->checkedId() : 0;
    f.payment = RadioGroup3 ? RadioGroup3->checkedId() : 0;
    f.conditions = conditionTexts(m_boxes);
    return f;
}

bool ClientStatisticsWindow::buildStatement(StatStatement& statement)
{
    const ClientStatFilter f = filter();
    // A non-empty period error is shown as a warning, and no statement is built.
    if (const QString error = periodError(f); !error.isEmpty()) {
        m_database.prompter().showMessage(error, MessKind::Warning);
        return false;
    }
    statement = clientDetailStatement(m_database.dialect(), m_kind, f, m_database.clock().today());
    return true;
}

QString ClientStatisticsWindow::memoDate() const
{
    return clientStatMemoDate(m_kind, filter(), m_database.clock().today());
}

QString ClientStatisticsWindow::printHeader() const
{
    // From the pickers alone, whatever the period choice.
    return dateRangeTitle(
        dtpFromdate->date(), dtpFromdate->isChecked(), dtpTodate->date(), dtpTodate->isChecked(), QString());
}

// Only sets the date rule on the listed columns; it never clears it on the others.
void ClientStatisticsWindow::adjustColumns(GridColumns& columns) const
{
    for (GridColumn& c : columns) {
        if (hasDateRule(c.fieldName))
            c.dateRule = true;
    }
}

void openClientStatistics(Database& database, ClientStatKind kind)
{
    // The unique_ptr destroys the window once execDialog returns. prepare runs after placement and
    // before the dialog starts.
    std::unique_ptr<StatisticsWindow> window;
    if (kind == ClientStatKind::Totals)
        window = std::make_unique<ClientTotalsWindow>(database);
    else
        window = std::make_unique<ClientStatisticsWindow>(database, kind);
    placeWindow(window.get(), 0);
    window->prepare();
    database.prompter().execDialog(*window);
}
