#pragma once

#include <QDialog>
#include <memory>

class Database;
class ReportDocument;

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

private:
    Database& m_database;
    QString m_templateName;
    std::unique_ptr<ReportDocument> m_document;
};
