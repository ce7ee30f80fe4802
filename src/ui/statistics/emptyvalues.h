#pragma once

#include <QString>

class DataGrid;

// Shows an empty value of the grid's column `field` as "(空)", as the chart labels it. Display only: the
// model keeps the empty value, which the drill-down, the printout and the export read.
void showEmptyValues(DataGrid& grid, const QString& field);
// The text a cell of the grid shows, "(空)" included.
QString shownText(const DataGrid& grid, int row, int column);
