#pragma once

#include <QList>
#include <QString>

// The report templates: their names, where the operator's copies live (<home>/Qr/<name>.html) and
// the defaults built into the program. Saving is atomic: a failed save keeps the old file.

struct ReportTemplateInfo {
    QString name; // "frCltXianqing", ...
    QString title; // what the operator calls it, e.g. "当前客户详细报表"
    QString mainDataset; // the dataset the template is mainly about
};

// The eighteen templates in a fixed order.
const QList<ReportTemplateInfo>& reportTemplates();
// The entry of a name (without regard to letter case); nullptr for an unknown name.
const ReportTemplateInfo* findReportTemplate(const QString& name);

// A template file larger than this is refused rather than loaded.
inline constexpr qint64 maxTemplateBytes = 1024 * 1024;

QString reportTemplateFolder(const QString& home);
QString reportTemplatePath(const QString& home, const QString& name);
// The built-in default of a known name; empty for an unknown one.
QString builtInTemplate(const QString& name);

struct LoadedTemplate {
    QString source;
    bool fromFile = false; // false: the built-in default stands in for a missing file
    QString problem; // why the file cannot be used (too large, not text, unreadable); source is empty then
};
// The operator's file when there is one, otherwise the built-in default.
LoadedTemplate loadReportTemplate(const QString& home, const QString& name);
// Writes the source to the template file through a temporary file and a rename; gives false and
// why when it cannot (the old file is then untouched).
bool saveReportTemplate(const QString& home, const QString& name, const QString& source, QString* why);
// Puts the built-in default back into the template file.
bool restoreDefaultTemplate(const QString& home, const QString& name, QString* why);
