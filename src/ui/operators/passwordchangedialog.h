#pragma once

#include <QDialog>

class Database;
class QLineEdit;
class QPushButton;

// "更改当前用户密码": the logged-in operator changes his own password, the old one checked first.
// A refused change keeps the window open with what was typed, the box to correct focused.
class PasswordChangeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordChangeDialog(Database& database, QWidget* parent = nullptr);

    // 确定(&O): true when the password was changed (the window then closes).
    bool changePassword();

private:
    Database& m_database;
    QLineEdit* m_oldPassword;
    QLineEdit* m_newPassword;
    QLineEdit* m_confirmation;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Command Action102 "更改密码": opens the window modally and destroys it on return.
void runPasswordChange(Database& database);
