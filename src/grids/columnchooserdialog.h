#pragma once

#include "grids/gridcolumn.h"

#include <QDialog>

class QListWidget;
class QPushButton;

// "字段列表": one check box line per column of a grid (its title, ticked when the column shows).
// The dialog only collects the ticks; chooseGridColumns applies them on 确定.
class ColumnChooserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ColumnChooserDialog(const GridColumns& columns, QWidget* parent = nullptr);

    // The ticks, one per column in grid order.
    QList<bool> visibility() const;

    QListWidget* lstFields;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
