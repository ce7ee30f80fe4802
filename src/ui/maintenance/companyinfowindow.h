#pragma once

#include "core/companyinfo.h"

#include <QDialog>

class Database;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// "公司信息": the user company's details (the name heads every printed report) and the backup
// folder, on the pages "主要资料" and "其他资料". 保存 checks and writes them in one transaction;
// the window stays open. Leaving with unsaved changes asks first.
class CompanyInfoWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CompanyInfoWindow(Database& database, QWidget* parent = nullptr);

    // The details as the boxes hold them now, untrimmed.
    CompanyInfo typed() const;
    bool isModified() const;

    // 保存: true when the details were written.
    bool save();
    // 修改: the stored details again (after a question when something typed would be lost).
    void reload();
    // 重填: empties every box; nothing is written.
    void clearAll();

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMainPage();
    QWidget* buildOtherPage();
    QLineEdit* addLine(QWidget* page, CompanyInfo::Field field, const QString& name, bool chinese);
    void showInfo(const CompanyInfo& info);
    void focusField(CompanyInfo::Field field);
    bool ensureBackupFolder(const QString& folder);
    void chooseBackupFolder();
    void openHomepage();
    void writeEmail();

    Database& m_database;
    CompanyInfo m_loaded;
    QTabWidget* m_pages;
    QWidget* m_fields[CompanyInfo::FieldCount] = {};
    QPlainTextEdit* m_profile = nullptr;
};

// Command Action101: opens the window modally and destroys it on return.
void runCompanyInfo(Database& database);
