/*
 * Builds the record-statistics window for one RecordStatKind on top of StatisticsWindow: a date
 * range and a grid of condition boxes taken from the kind's definition, plus the statement, date
 * line and print header that the base window's query and printing call back into. Condition boxes
 * are kept by name in m_boxes; fixed drop-down lists also map to their code type in m_listTypes,
 * which fillList reads. The once-lists fill at construction, while the refilled list refills each
 * time it gains focus through the event filter.
 */
#include "ui/statistics/recordstatisticswindow.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/shared/forms.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Four label-and-box pairs per grid row, so each row uses eight layout columns.
constexpr int boxesPerRow = 4;

// Drop-down lists that take only a listed entry: the visiting staff is read again on every entry,
// the complaint level and the salesman once on opening. Type and model take typed text.
const QStringList refilledLists {u"cbbEmpName"_s};
const QStringList onceLists {u"cbbTSjibie"_s, u"cbbMaker"_s};

} // namespace

// Caption, layout key, template and export title come from the kind's definition; the count
// prefix, the single print format and the memo sorting are the same for every kind.
RecordStatisticsWindow::Names RecordStatisticsWindow::namesOf(RecordStatKind kind)
{
    const RecordStatDefinition& def = recordStatDefinition(kind);
    Names names;
    names.caption = def.caption;
    names.layoutKey = def.layoutKey;
    names.templateName = def.templateName;
    names.exportTitle = def.exportTitle;
    names.countPrefix = u"记录数/"_s;
    names.twoPrintFormats = false;
    // The memo columns here are short texts that sort as well as any other.
    names.memoSortExempt = false;
    return names;
}

RecordStatisticsWindow::RecordStatisticsWindow(Database& database, RecordStatKind kind, QWidget* parent)
    : StatisticsWindow(database, namesOf(kind), parent)
    , dtpFromDate(new QueryDateEdit(this))
    , dtpToDate(new QueryDateEdit(this))
    , m_kind(kind)
{
    buildDateRange();
    buildConditions();
}

void RecordStatisticsWindow::buildDateRange()
{
    dtpFromDate->setObjectName(u"dtpFromDate"_s);
    dtpToDate->setObjectName(u"dtpToDate"_s);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(recordStatDefinition(m_kind).dateCaption, this));
    row->addWidget(new QLabel(u"自"_s, this));
    row->addWidget(dtpFromDate);
    row->addWidget(new QLabel(u"至"_s, this));
    row->addWidget(dtpToDate);
    row->addStretch(1);
    conditionsLayout()->addLayout(row);
    // The range defaults to the first of this month through today, read from the database's clock,
    // but both ends start unticked, so no date limit applies until the operator ticks one.
    const QDate today = m_database.clock().today();
    dtpFromDate->setDate(QDate(today.year(), today.month(), 1));
    dtpToDate->setDate(today);
    dtpFromDate->setChecked(false);
    dtpToDate->setChecked(false);
}

void RecordStatisticsWindow::buildConditions()
{
    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(6);
    int index = 0;
    for (const StatCondition& c : recordStatDefinition(m_kind).conditions) {
        QWidget* box = nullptr;
        // Three kinds of box: a fixed list that takes only listed entries, an editable combo for
        // other "cbb" names whose typed text is never added to its items, and a line edit for the
        // rest.
        if (refilledLists.contains(c.name) || onceLists.contains(c.name)) {
            auto* list = new QComboBox(this);
            m_listTypes.insert(list, c.codeType);
            if (refilledLists.contains(c.name))
                list->installEventFilter(this);
            box = list;
        } else if (c.name.startsWith(u"cbb"_s)) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            box = combo;
        } else {
            box = new QLineEdit(this);
        }
        box->setObjectName(c.name);
        box->setProperty("imeChinese", true);
        auto* label = new QLabel(c.caption, this);
        label->setBuddy(box);
        // For example index 5 lands in grid row 1, label in column 2 and box in column 3; only the
        // box columns stretch.
        const int row = index / boxesPerRow;
        const int column = (index % boxesPerRow) * 2;
        boxes->addWidget(label, row, column, Qt::AlignRight);
        boxes->addWidget(box, row, column + 1);
        boxes->setColumnStretch(column + 1, 1);
        m_boxes.insert(c.name, box);
        ++index;
    }
    conditionsLayout()->addLayout(boxes);
    // The once-lists fill here, after every box exists; a kind without one of them gets null from
    // m_boxes and it is skipped.
    for (const QString& name : onceLists) {
        if (auto* list = qobject_cast<QComboBox*>(m_boxes.value(name)))
            fillList(list);
    }
}

bool RecordStatisticsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Focus that returns from the list's own popup is ignored, so opening and closing the
    // drop-down does not refill it.
    if (event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (auto* list = qobject_cast<QComboBox*>(watched); list && m_listTypes.contains(list))
            fillList(list);
    }
    return StatisticsWindow::eventFilter(watched, event);
}

// An empty first entry, then the names; the entry chosen stays chosen while it is listed.
void RecordStatisticsWindow::fillList(QComboBox* box)
{
    const QString chosen = box->currentText();
    // Blocking signals keeps the clear, refill and restored choice from emitting change signals.
    const QSignalBlocker block(box);
    fillCodePickList(m_database, m_listTypes.value(box), box);
    const int found = box->findText(chosen);
    // A choice that is no longer listed falls back to index 0, the empty first entry.
    box->setCurrentIndex(found >= 0 ? found : 0);
}

RecordStatFilter RecordStatisticsWindow::filter() const
{
    RecordStatFilter f;
    f.fromSet = dtpFromDate->isChecked();
    f.from = dtpFromDate->date();
    f.toSet = dtpToDate->isChecked();
    f.to = dtpToDate->date();
    f.conditions = conditionTexts(m_boxes);
    return f;
}

bool RecordStatisticsWindow::buildStatement(StatStatement& statement)
{
    const RecordStatFilter f = filter();
    // The record range is checked by periodError as a client filter with thisYear off; a non-empty
    // error is shown as a warning and the query does not run.
    ClientStatFilter period;
    period.thisYear = false;
    period.fromSet = f.fromSet;
    period.from = f.from;
    period.toSet = f.toSet;
    period.to = f.to;
    if (const QString error = periodError(period); !error.isEmpty()) {
        m_database.prompter().showMessage(error, MessKind::Warning);
        return false;
    }
    statement = recordStatStatement(m_database, m_kind, f);
    return true;
}

// The report's date line and the printed grid's header both come from the ticked ends of the
// range.
QString RecordStatisticsWindow::memoDate() const
{
    return dateRangeTitle(
        dtpFromDate->date(), dtpFromDate->isChecked(), dtpToDate->date(), dtpToDate->isChecked(), QString());
}

QString RecordStatisticsWindow::printHeader() const
{
    return memoDate();
}

void openRecordStatistics(Database& database, RecordStatKind kind)
{
    // The window lives on the stack: prepare loads the saved grid layout before the dialog runs,
    // and the window is destroyed when execDialog returns.
    RecordStatisticsWindow window(database, kind);
    placeWindow(&window, 0);
    window.prepare();
    database.prompter().execDialog(window);
}
