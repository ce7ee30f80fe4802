#pragma once

#include <QDialog>

class Database;
class MainWindowReports;
class QListWidget;
class QPushButton;

// "报表管理器": the six reports of the main window, to design or preview with the customer and
// records selected there. A button whose report's condition is not met does nothing.
class ReportManagerDialog : public QDialog
{
    Q_OBJECT
public:
    ReportManagerDialog(Database& database, MainWindowReports& reports, QWidget* parent = nullptr);

    // The template of the selected item; empty when none is selected.
    QString selectedTemplate() const;
    // 设计 and 预览 of the selected item; false when nothing was opened (no item, condition not met).
    bool designSelected();
    bool previewSelected();

private:
    Database& m_database;
    MainWindowReports& m_reports;
    QListWidget* m_list;
    QPushButton* m_designButton;
    QPushButton* m_previewButton;
    QPushButton* m_closeButton;
};

// Opens the report manager for one use.
void openReportManager(Database& database, MainWindowReports& reports, QWidget* parent);
