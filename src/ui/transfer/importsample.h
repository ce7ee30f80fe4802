#pragma once

#include "core/clientimport.h"

#include <QString>

// The sample workbook an operator fills to import his customers: the captions of the import fields in
// the first row, two example customers below, in a workbook written whole or not at all.
bool writeImportSample(const QList<ImportField>& fields, const QString& path, QString* error);

// Where the sample lives: sample.xlsx in the home folder.
QString importSamplePath();
