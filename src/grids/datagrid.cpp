/*
 * Shows a SqlPagedModel as a table with sort marks in the header, a footer row and incremental
 * search as the user types. The grid's state lives in Private: its own columns in model order
 * (otherwise the model's), sort marks by model column, and a current row still waiting for its
 * values. setModel connects the model's signals to Private's handlers, passes the columns and sum
 * fields to the model, and lays out the header. From then on the header holds the columns' order,
 * width and visibility, and columns() reads them back in screen order. currentRowChanged fires
 * only once the new row's values are loaded.
 */
#include "grids/datagrid.h"

#include "core/formats.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStringBuilder>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Column titles with a sort mark (a small triangle) at the right of every marked column; several
// columns can carry marks at once.
class SortHeader final : public QHeaderView
{
public:
    // DataGrid sets this to look up the mark of a logical column; while it is unset no marks are
    // drawn.
    std::function<DataGrid::SortMark(int logical)> markOf;

    explicit SortHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override
    {
        QHeaderView::paintSection(painter, rect, logical);
        const DataGrid::SortMark mark = markOf ? markOf(logical) : DataGrid::SortMark::None;
        // Sections under 16 pixels wide get no mark.
        if (mark == DataGrid::SortMark::None || rect.width() < 16)
            return;
        // The triangle is 8 pixels wide and centred 8 pixels in from the section's right edge; it
        // points up for ascending and down for descending.
        const int size = 4;
        const QPoint c(rect.right() - 8, rect.center().y());
        QPolygon triangle;
        if (mark == DataGrid::SortMark::Ascending)
            triangle << QPoint(c.x() - size, c.y() + size / 2) << QPoint(c.x() + size, c.y() + size / 2)
                     << QPoint(c.x(), c.y() - size / 2 - 1);
        else
            triangle << QPoint(c.x() - size, c.y() - size / 2) << QPoint(c.x() + size, c.y() - size / 2)
                     << QPoint(c.x(), c.y() + size / 2 + 1);
        painter->save();
        // The base painting leaves a clip of its own behind.
        painter->setClipRect(rect, Qt::ReplaceClip);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(triangle);
        painter->restore();
    }
};

// The footer row under the table: one cell under every shown column, following the columns as they
// scroll, move and change width.
class FooterBar final : public QWidget
{
public:
    // Callbacks for the text and alignment of a logical column. Without textOf every cell is
    // empty, and without alignmentOf text is left-aligned and centred vertically.
    std::function<QString(int logical)> textOf;
    std::function<Qt::Alignment(int logical)> alignmentOf;

    FooterBar(QTableView* view, QWidget* parent)
        : QWidget(parent)
        , m_view(view)
    {
        setObjectName(u"footer"_s);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor line = palette().color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(rect().topLeft(), rect().topRight());
        // The footer stands under the view at the same left edge; cells line up with the viewport.
        const QRect area = m_view->viewport()->geometry();
        // The clip matches the viewport's horizontal extent, so cells scrolled past either edge
        // never paint over the margins.
        p.setClipRect(QRect(area.left(), 0, area.width(), height()));
        const QHeaderView* header = m_view->horizontalHeader();
        // Goes in visual order so moved columns are drawn where they appear.
        // sectionViewportPosition already includes the horizontal scroll.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            const QRect cell(area.left() + header->sectionViewportPosition(logical), 0,
                header->sectionSize(logical), height());
            // Cells wholly outside the viewport are skipped, and cells that are partly visible are
            // clipped.
            if (cell.right() < area.left() || cell.left() > area.right())
                continue;
            p.setPen(line);
            p.drawLine(cell.topRight(), cell.bottomRight());
            const QString text = textOf ? textOf(logical) : QString();
            if (text.isEmpty())
                continue;
            p.setPen(palette().color(QPalette::ButtonText));
            // The text is inset 3 pixels on the left and 4 on the right, then elided to that
            // width.
            const QRect inner = cell.adjusted(3, 0, -4, 0);
            p.drawText(inner, int(alignmentOf ? alignmentOf(logical) : Qt::AlignLeft | Qt::AlignVCenter),
                fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        }
    }

private:
    QTableView* m_view;
};

// The row colours chosen by the window stand whatever the selection state of the row.
class RowColourDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // When the model gives a background for the cell, the selected state is removed so that
        // background shows instead of the selection highlight.
        if (index.data(Qt::BackgroundRole).isValid())
            option->state &= ~QStyle::State_Selected;
    }
};

} // namespace

struct DataGrid::Private {
    DataGrid* q = nullptr;
    QTableView* view = nullptr;
    SortHeader* header = nullptr;
    FooterBar* footer = nullptr;
    GridColumns columns; // the grid's own columns in model order; empty: the model's
    QHash<int, SortMark> marks; // by model column
    // titleSort lets title clicks sort at all. With memoExempt, fields whose name contains "mem"
    // get a mark but keep their order.
    bool titleSort = false;
    bool memoExempt = false;
    // While unset, the footer shows exactly when some column has a footer type; setFooterVisible
    // overrides that.
    std::optional<bool> footerShown;
    QPointer<QMenu> popup;
    QString searchText;
    QElapsedTimer searchClock;
    // Milliseconds between keystrokes after which the search text starts over.
    int searchPause = 1500;
    // Kept so that setModel can disconnect from the previous model.
    QList<QMetaObject::Connection> modelConnections;
    // A current row whose values are still loading: it is announced when they arrive, so that the
    // windows that follow the current row never read a page on this thread (Ctrl+End on a long list).
    int pendingRow = -1;

    const GridColumns& modelColumns() const
    {
        // Columns set on the grid win over the model's. With no model, the grid's list is returned
        // even when it is empty.
        if (!columns.isEmpty() || !q->m_model)
            return columns;
        return q->m_model->columns();
    }

    // Turns a screen index into a logical one. While the header's section count differs from the
    // column list, the index is taken as logical already.
    int logicalOf(int column) const
    {
        if (!q->m_model || header->count() != modelColumns().size())
            return column;
        return header->logicalIndex(column);
    }

    const GridColumn* columnAt(int logical) const
    {
        const GridColumns& cols = modelColumns();
        return logical >= 0 && logical < cols.size() ? &cols[logical] : nullptr;
    }

    // The footer paints with mayQuery false, so a sum is shown only once the model reports it with
    // hasSum and painting asks for nothing new. footerText passes true and asks the model for the
    // sum even when hasSum is false.
    QString footerTextOf(int logical, bool mayQuery) const
    {
        const GridColumn* c = columnAt(logical);
        if (!c)
            return {};
        switch (c->footerType) {
        case FooterType::Text:
            return c->footerValue;
        case FooterType::Sum:
            if (!q->m_model || !q->m_model->isOpen() || (!mayQuery && !q->m_model->hasSum(c->fieldName)))
                return {};
            return formatNumber(q->m_model->sum(c->fieldName), c->displayFormat);
        case FooterType::None:
            break;
        }
        return {};
    }

    bool hasFooters() const
    {
        const GridColumns& cols = modelColumns();
        return std::any_of(
            cols.cbegin(), cols.cend(), [](const GridColumn& c) { return c.footerType != FooterType::None; });
    }

    void updateFooter()
    {
        const bool shown = footerShown.value_or(hasFooters());
        // The footer is as tall as a row plus 2 pixels.
        footer->setFixedHeight(view->verticalHeader()->defaultSectionSize() + 2);
        footer->setVisible(shown);
        footer->update();
    }

    // Sums are worked out only while the footer shows them.
    QStringList sumFields() const
    {
        // setModel, setColumns and setFooterVisible pass this list to SqlPagedModel::setSumFields,
        // so hiding the footer gives the model an empty list.
        QStringList fields;
        if (!footerShown.value_or(hasFooters()))
            return fields;
        for (const GridColumn& c : modelColumns()) {
            if (c.footerType == FooterType::Sum)
                fields << c.fieldName;
        }
        return fields;
    }

    // Puts the columns in model order on screen with their widths and visibility.
    // A date column is never narrower than its dates: a stored width from a smaller font would cut
    // them off ("2026-12...").
    int dateWidth(const GridColumn& c) const
    {
        // Only columns with the date rule or a date format get a minimum. For the rest it is 0, so
        // qMax keeps their stored width. The sample has a two-digit month, day and hour and is
        // formatted in the column's own format, with the header margins and 8 pixels added.
        if (!c.dateRule && !isDateFormat(c.displayFormat))
            return 0;
        const QString sample
            = formatDateCell(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), c.displayFormat);
        return view->fontMetrics().horizontalAdvance(sample)
            + 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    }

    void applyLayout()
    {
        if (!q->m_model)
            return;
        for (int logical = 0; logical < header->count(); ++logical) {
            // Moving each logical section to its own visual index undoes any reordering, so screen
            // order becomes model order. For example, a date column stored at 60 pixels whose
            // sample needs 90 is shown 90 wide.
            header->moveSection(header->visualIndex(logical), logical);
            if (const GridColumn* c = columnAt(logical)) {
                header->resizeSection(logical, qMax(c->width, dateWidth(*c)));
                header->setSectionHidden(logical, !c->visible);
            }
        }
        updateFooter();
    }

    int searchColumn() const
    {
        // Takes the current cell's column if it is shown, otherwise the first shown column in
        // screen order, or -1 when every column is hidden.
        const QModelIndex current = view->currentIndex();
        if (current.isValid() && !header->isSectionHidden(current.column()))
            return current.column();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                return logical;
        }
        return -1;
    }

    // Incremental search: gives true when the text was taken as search input.
    bool search(const QString& typed)
    {
        SqlPagedModel* model = q->m_model;
        if (!model || model->rowCount() == 0)
            return false;
        if (!searchClock.isValid() || searchClock.elapsed() > searchPause)
            searchText.clear();
        searchClock.restart();
        const int column = searchColumn();
        const GridColumn* c = columnAt(column);
        // Even with no usable column, the key counts as search input and does not reach the view.
        if (!c)
            return true;
        const QString wanted = searchText + typed;
        // findPrefix starts at the current row, or at 0 when there is none. The longer text is
        // kept only when a row matched, so a miss beeps and keeps the earlier prefix. For example,
        // typing "a" and then "b" quickly looks for "ab"; if none is found, searchText stays "a".
        const int row = model->findPrefix(c->fieldName, wanted, std::max(0, q->currentRow()));
        if (row < 0) {
            QApplication::beep();
            return true;
        }
        searchText = wanted;
        const QModelIndex index = model->index(row, column);
        view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(index);
        return true;
    }

    void titleClicked(int logical)
    {
        SqlPagedModel* model = q->m_model;
        const GridColumn* c = columnAt(logical);
        if (!titleSort || !model || !model->isOpen() || !c)
            return;
        // Each click switches the column between ascending and descending, starting with
        // ascending. Marks on other columns stay, but setOrderBy gets only this column, e.g. "Name
        // DESC".
        const SortMark mark
            = marks.value(logical) == SortMark::Ascending ? SortMark::Descending : SortMark::Ascending;
        marks.insert(logical, mark);
        header->viewport()->update();
        if (memoExempt && c->fieldName.toLower().contains(u"mem"_s))
            return;
        model->setOrderBy(c->fieldName % (mark == SortMark::Ascending ? u" ASC"_s : u" DESC"_s));
    }

    void currentMoved(int row)
    {
        // A row that is not loaded yet is requested and remembered, and its announcement waits for
        // a dataChanged that covers it. A later move replaces the pending row.
        if (row >= 0 && q->m_model && !q->m_model->isRowLoaded(row)) {
            pendingRow = row;
            q->m_model->requestRow(row);
            return;
        }
        pendingRow = -1;
        Q_EMIT q->currentRowChanged(row);
    }

    void rowsArrived(int first, int last)
    {
        if (pendingRow >= first && pendingRow <= last)
            currentMoved(pendingRow);
    }

    void modelReset()
    {
        // A reset drops the pending row, makes the first row current, or announces -1 when the
        // model is empty.
        pendingRow = -1;
        if (q->m_model && q->m_model->rowCount() > 0)
            q->setCurrentRow(0);
        else
            Q_EMIT q->currentRowChanged(-1);
        updateFooter();
    }
};

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent)
    , d(std::make_shared<Private>())
{
    d->q = this;
    auto* view = new QTableView(this);
    m_view = view;
    d->view = view;
    view->setObjectName(u"view"_s);
    d->header = new SortHeader(view);
    view->setHorizontalHeader(d->header);
    // The header reads the marks from d by logical column.
    d->header->markOf = [this](int logical) { return d->marks.value(logical, SortMark::None); };
    d->header->setSectionsClickable(true);
    d->header->setSectionsMovable(true);
    d->header->setHighlightSections(false);
    d->header->setStretchLastSection(false);
    d->header->setDefaultAlignment(Qt::AlignCenter);

    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setItemDelegate(new RowColourDelegate(view));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Composed text from an input method then arrives as InputMethod events, which eventFilter
    // passes to the incremental search.
    view->setAttribute(Qt::WA_InputMethodEnabled, true);
    QHeaderView* rows = view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(8);
    // Every row has the same fixed height: the font's height plus 6 pixels.
    rows->setDefaultSectionSize(view->fontMetrics().height() + 6);
    rows->hide();

    d->footer = new FooterBar(view, this);
    d->footer->textOf = [this](int logical) { return d->footerTextOf(logical, false); };
    d->footer->alignmentOf = [this](int logical) {
        const GridColumn* c = d->columnAt(logical);
        return c ? toQtAlignment(c->alignment) : Qt::AlignLeft | Qt::AlignVCenter;
    };
    d->updateFooter();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    layout->addWidget(d->footer);
    setFocusProxy(view);
    // The filter sees printable keys and committed input before the view handles them.
    view->installEventFilter(this);

    auto repaintFooter = [this] { d->footer->update(); };
    connect(d->header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        // A new width is written back into the grid's own columns, when there are any, so a later
        // applyLayout keeps it. A width of 0 is not stored.
        if (newSize > 0 && logical < d->columns.size())
            d->columns[logical].width = newSize;
        d->footer->update();
    });
    connect(d->header, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(d->header, &QHeaderView::geometriesChanged, this, repaintFooter);
    connect(d->header, &QHeaderView::sectionCountChanged, this, repaintFooter);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
    connect(d->header, &QHeaderView::sectionClicked, this, [this](int logical) { d->titleClicked(logical); });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowDoubleClicked(index.row());
    });
    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Without a popup menu set, a right click shows nothing.
        if (d->popup)
            d->popup->popup(m_view->viewport()->mapToGlobal(pos));
    });
}

DataGrid::~DataGrid()
{
    // The view and the footer go first: while the view is torn down its header still signals to
    // handlers that use d, and the footer paints from the view.
    delete d->footer;
    delete m_view;
}

void DataGrid::setModel(SqlPagedModel* model)
{
    // The old model's connections are dropped and the marks cleared, since both belong to the
    // previous model.
    for (const auto& c : std::as_const(d->modelConnections))
        disconnect(c);
    d->modelConnections.clear();
    m_model = model;
    m_view->setModel(model);
    d->marks.clear();
    if (!model) {
        d->updateFooter();
        return;
    }
    if (!d->columns.isEmpty())
        model->setColumns(d->columns);
    model->setSumFields(d->sumFields());
    d->applyLayout();
    // The destroyed handler clears m_model so later calls see no model. The current-row signal
    // comes from the selection model that m_view->setModel has just installed.
    d->modelConnections << connect(model, &QObject::destroyed, this, [this] { m_model = nullptr; })
                        << connect(model, &QAbstractItemModel::modelReset, this, [this] { d->modelReset(); })
                        << connect(model, &SqlPagedModel::sumsChanged, this, [this] { d->footer->update(); })
                        << connect(model, &QAbstractItemModel::dataChanged, this,
                               [this](const QModelIndex& from, const QModelIndex& to) {
                                   d->rowsArrived(from.row(), to.row());
                               })
                        << connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                               [this](const QModelIndex& current) {
                                   d->currentMoved(current.isValid() ? current.row() : -1);
                               });
    // Ends as after a reset: the first row becomes current, or -1 is announced.
    d->modelReset();
}

GridColumns DataGrid::columns() const
{
    const GridColumns& cols = d->modelColumns();
    QHeaderView* header = d->header;
    // While the header does not match the column list, the list is returned as it stands.
    if (!m_model || header->count() != cols.size())
        return cols;
    GridColumns result;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        GridColumn c = cols[logical];
        c.visible = !header->isSectionHidden(logical);
        // A hidden column keeps its stored width rather than the header's size for it.
        if (c.visible)
            c.width = header->sectionSize(logical);
        result << c;
    }
    return result;
}

void DataGrid::setColumns(const GridColumns& columns)
{
    d->columns = columns;
    d->marks.clear();
    if (m_model) {
        // The current row is restored by index once the model has the new columns. applyLayout
        // resets the order to model order.
        const int row = currentRow();
        m_model->setColumns(columns);
        m_model->setSumFields(d->sumFields());
        d->applyLayout();
        if (row >= 0)
            setCurrentRow(row);
    }
    d->updateFooter();
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    // column is a screen index.
    const int logical = d->logicalOf(column);
    if (logical < 0)
        return;
    if (logical < d->columns.size())
        d->columns[logical].visible = visible;
    if (m_model && logical < d->header->count()) {
        d->header->setSectionHidden(logical, !visible);
        // A column shown again with zero size gets its stored width, or 80 pixels when there is no
        // column entry.
        if (visible && d->header->sectionSize(logical) == 0)
            d->header->resizeSection(logical, d->columnAt(logical) ? d->columnAt(logical)->width : 80);
    }
    d->footer->update();
}

void DataGrid::setFooterVisible(bool visible)
{
    d->footerShown = visible;
    if (m_model)
        m_model->setSumFields(d->sumFields());
    d->updateFooter();
}

bool DataGrid::footerVisible() const
{
    return d->footerShown.value_or(d->hasFooters());
}

QString DataGrid::footerText(int column) const
{
    // Passes mayQuery true, so the model is asked for the sum even when it has not reported one
    // yet.
    return d->footerTextOf(d->logicalOf(column), true);
}

void DataGrid::setTitleSortEnabled(bool enabled, bool memoExempt)
{
    d->titleSort = enabled;
    d->memoExempt = memoExempt;
}

DataGrid::SortMark DataGrid::sortMark(int column) const
{
    return d->marks.value(d->logicalOf(column), SortMark::None);
}

void DataGrid::clearSortMarks()
{
    d->marks.clear();
    d->header->viewport()->update();
}

void DataGrid::setPopupMenu(QMenu* menu)
{
    d->popup = menu;
}

void DataGrid::setIncrementalSearchPause(int milliseconds)
{
    d->searchPause = milliseconds;
}

int DataGrid::currentRow() const
{
    if (!m_model || m_model->rowCount() == 0)
        return -1;
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    // The current cell goes to the search column, so it stays in a visible column when there is
    // one.
    const int column = std::max(0, d->searchColumn());
    const QModelIndex index = m_model->index(row, column);
    // Whoever moves the row on purpose reads it at once; only the keys wait for the row to arrive.
    m_model->value(row, m_model->fieldNames().value(0));
    m_view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    if (!m_model || !m_view->selectionModel())
        return rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows() lists only rows selected whole, which SelectRows guarantees. The result is
    // sorted ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Text with a non-printable character, or typed with Ctrl, Alt or Meta held, goes to the
        // view as usual; Shift is allowed.
        const bool printable = !text.isEmpty()
            && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); })
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable && d->search(text))
            return true;
    } else if (watched == m_view && event->type() == QEvent::InputMethod) {
        auto* input = static_cast<QInputMethodEvent*>(event);
        // Only committed text searches; text still being composed goes to the view.
        if (!input->commitString().isEmpty() && d->search(input->commitString())) {
            input->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
