#pragma once

#include "grids/gridcolumn.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// "排序对话框": one row per grid column (title, direction). A double click cycles the direction
// (none, "升序", "降序"); "上移" and "下移" change the priority. The dialog gives the sort text; the
// caller applies it.
class SortDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SortDialog(const GridColumns& columns, QWidget* parent = nullptr);

    int rowCount() const;
    QString title(int row) const;
    QString direction(int row) const;
    // "f_name ASC,f_code DESC," from the rows with a direction, top to bottom; empty when none has one.
    QString sortText() const;

    QTableWidget* tblSort;
    QLabel* lblHint;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void cycleDirection(int row);
    void moveCurrent(int step);

    GridColumns m_columns;
};
