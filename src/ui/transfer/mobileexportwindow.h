#pragma once

#include "core/clientlist.h"

#include <QDialog>

class Database;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "导出客户手机号码": writes the mobile numbers of the customers listed in the main window, or of
// every customer, to a text file in the home folder, one per line, then opens the file.
class MobileExportWindow : public QDialog
{
    Q_OBJECT
public:
    // current: the main window's list as it stands (its statement in its order).
    MobileExportWindow(Database& database, const SqlStatement& current, QWidget* parent = nullptr);

    // 导出: checks the name, writes the file, opens it. The window stays open.
    void exportNumbers();

    QRadioButton* currentClients; // "当前客户记录"
    QRadioButton* allClients; // "所有客户记录"
    QLineEdit* edtFilename;
    QComboBox* cbbEncoding; // UTF-8 or GBK
    QProgressBar* ProgressBar1;
    QPushButton* Button1; // 导出
    QPushButton* Button2; // 关闭

private:
    Database& m_database;
    SqlStatement m_current;
};

// Command 307: opens the window modally over the main window and destroys it on return.
void runMobileExport(Database& database, const SqlStatement& current, QWidget* parent);
