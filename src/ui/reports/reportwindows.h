#pragma once

#include "reports/reportdata.h"

#include <QString>

class Database;
class QWidget;

// The report windows as the rest of the program opens them. Both load the template from the home
// folder (the built-in default when the file is missing) and fill it from the inputs; a template
// that cannot be loaded or read is told to the operator.

// The print preview of a template (modal): print, page set-up, zoom, paging and the exports.
void showReportPreview(
    Database& database, const QString& templateName, const ReportInputs& inputs, QWidget* parent);
// The designer of a template (modal): its source beside a live preview filled from the inputs.
void showReportDesigner(
    Database& database, const QString& templateName, const ReportInputs& inputs, QWidget* parent);
