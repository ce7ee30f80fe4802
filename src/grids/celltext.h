#pragma once

// How a cell of a paged list reads on screen: numbers and dates in the column's display format, dates
// of a column with the date rule blank before 1901-08-14, and yes/no fields without text (the view
// shows them as a check mark).

#include "grids/gridcolumn.h"

#include <QVariant>

QString cellText(const GridColumn& column, bool boolField, const QVariant& value);
