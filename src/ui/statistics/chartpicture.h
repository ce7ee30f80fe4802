#pragma once

#include "grids/gridservices.h"

#include <QImage>
#include <QString>

class QChartView;
class DataGrid;
class Database;

// Pictures and printouts of a chart view, for the windows that show charts.

// The chart as it is drawn on screen, at twice the view's size so that it prints sharply.
QImage chartImage(QChartView& view);

// Writes the chart to the path: SVG when the name ends in ".svg" (letter case ignored), else PNG. The
// file is replaced only when the whole picture was written. Gives false with the reason.
bool saveChartPicture(QChartView& view, const QString& path, QString* error);

// The grid's printout (title block, list, footer "打印日期：" and today) with the chart's picture
// between the title and the list.
GridPrintout buildChartPrintout(
    Database& database, DataGrid& grid, const QString& title, const QImage& chart);

// The print preview of that printout, run through the prompter.
void printChartWithList(Database& database, DataGrid& grid, const QString& title, QChartView& view);
