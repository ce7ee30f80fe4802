#pragma once

#include "reports/reportexport.h"

#include <QDialog>
#include <memory>

class Database;
class QAction;
class QLabel;
class QPrinter;
class QToolBar;
class ReportDocument;
class ReportPageView;

// The print preview of a filled template: the pages as they will print, with print, page set-up,
// zoom, paging and the exports. Prepared by the constructor, run by showReportPreview.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(Database& database, const QString& templateName, std::unique_ptr<ReportDocument> document,
        QWidget* parent = nullptr);
    ~ReportPreview() override;

    QString templateName() const { return m_templateName; }
    const ReportDocument& document() const { return *m_document; }
    // What the operator calls the template ("当前客户统计列表"); the name for one the program does not know.
    QString title() const { return m_title; }
    // The page in view, from 1.
    int currentPage() const;

    // The toolbar's commands, as the operator runs them.
    void printDocument();
    void setUpPage();
    // Asks for a file name and writes the document there in the format, then says where it went.
    void exportDocument(ReportExportFormat format);

private:
    QToolBar* buildToolbar();
    void goToPage(int page);
    void pagesChanged();
    QString exportFolder() const;

    Database& m_database;
    QString m_templateName;
    std::shared_ptr<ReportDocument> m_document;
    QString m_title;
    std::unique_ptr<QPrinter> m_printer;
    ReportPageView* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    QAction* m_first = nullptr;
    QAction* m_prior = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
};
