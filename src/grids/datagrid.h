#pragma once

#include "grids/gridcolumn.h"

#include <QWidget>
#include <memory>

class QMenu;
class QTableView;
class SqlPagedModel;

// The data grid of every list: a table view over a paged model with a footer row (fixed texts or
// column sums formatted like the column), sort marks on the titles, whole-row and multi-row
// selection, incremental search by typing, and a pop-up menu supplied by the window.
//
// A column number given to or returned by the grid is a position in columns(), that is the order on
// screen after the operator has moved titles. The view's objectName is "view", the footer's "footer".
class DataGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setModel(SqlPagedModel* model);
    SqlPagedModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }

    // The columns in grid order (visible or not), as the operator has arranged them on screen
    // (moved and resized columns included).
    GridColumns columns() const;
    void setColumns(const GridColumns& columns);
    void setColumnVisible(int column, bool visible);

    // Until set, the footer shows when a column has a footer text or sum.
    void setFooterVisible(bool visible);
    bool footerVisible() const;
    // The footer text shown under a column (empty when none).
    QString footerText(int column) const;

    // Title-click sort: ascending first, then alternating; fields whose lower-cased name contains
    // "mem" change their mark but do not sort when memoExempt is set.
    void setTitleSortEnabled(bool enabled, bool memoExempt);
    enum class SortMark { None, Ascending, Descending };
    SortMark sortMark(int column) const;
    void clearSortMarks();

    void setPopupMenu(QMenu* menu);

    // Typing jumps to the first row from the current one whose text in the current column starts with
    // what was typed; a pause longer than this (1.5 s) starts a new search text.
    void setIncrementalSearchPause(int milliseconds);

    int currentRow() const; // -1 when the list is empty
    void setCurrentRow(int row);
    QList<int> selectedRows() const;

Q_SIGNALS:
    void rowDoubleClicked(int row);
    void currentRowChanged(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::shared_ptr<Private> d;
    QTableView* m_view;
    SqlPagedModel* m_model = nullptr;
};
