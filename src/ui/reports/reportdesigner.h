#pragma once

#include "reports/reportdata.h"

#include <QDialog>

class Database;

// The template designer: the template's source beside a live preview filled with the window's
// data, a palette of the datasets, fields, variables and the function, save and "恢复默认".
// Prepared by the constructor, run by showReportDesigner.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    ReportDesigner(Database& database, const QString& templateName, const ReportInputs& inputs,
        QWidget* parent = nullptr);
    ~ReportDesigner() override;

    QString templateName() const { return m_templateName; }
    // The source as it stands in the editor.
    QString source() const;

private:
    Database& m_database;
    QString m_templateName;
    ReportInputs m_inputs;
};
