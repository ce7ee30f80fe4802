#pragma once

#include "schema/shipped.h"

#include <QList>
#include <QString>
#include <Qt>

// One column of a data grid, as a stored layout (cfg_Grid) describes it.
struct GridColumn {
    QString fieldName;
    QString caption;
    int width = 80;
    bool visible = true;
    bool readOnly = true;
    GridAlign alignment = GridAlign::Left;
    QString displayFormat; // number or date format of the cells and the footer
    QString footerValue; // the footer text when footerType is Text
    FooterType footerType = FooterType::None;
    // Dates before 1901-08-14 show blank (the no-date rule); set by the window for its date columns
    // and for every column whose display format is a date format.
    bool dateRule = false;

    static GridColumn fromDef(const GridColumnDef& def);
};

using GridColumns = QList<GridColumn>;

// The built-in columns of a grid key (empty for an unknown key).
GridColumns builtinColumns(QStringView key);

// The cell and footer alignment of a stored alignment.
Qt::Alignment toQtAlignment(GridAlign alignment);
