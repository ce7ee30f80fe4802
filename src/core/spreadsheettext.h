#pragma once

#include <QByteArray>
#include <QString>

// What a spreadsheet file accepts, for every export that writes one.

// The name Excel accepts for a sheet: the characters []:*?/\ become "_", no leading or trailing
// apostrophe, at most 31 characters; "Sheet1" when nothing is left.
QString excelSheetName(const QString& title);
// A cell's text as UTF-8, cut to the 32,767 characters a cell holds (never inside a surrogate pair).
QByteArray excelCellUtf8(QString text);
