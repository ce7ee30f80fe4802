#pragma once

#include <QDialog>

class MainCommands;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class Database;

// The login window: operator name and password, asked before the main window appears (first
// login) and whenever the operator changes. It can be left only through its two buttons: it has no
// close box, and Esc and Alt+F4 do nothing. Enter moves to the next control like Tab; Enter on a
// button presses it.
//
// Results: Accepted after a successful login (the login state is filled and, when commands are
// given, the permissions applied); Rejected after 取消, or after the fourth wrong password when
// changing operator (the old login stays as it was); Refused after the fourth wrong password of a
// first login, which ends the run.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    enum { Refused = 2 };

    LoginDialog(Database& database, MainCommands* commands, bool changeMode, QWidget* parent = nullptr);

    int failCount() const { return m_failCount; }
    bool changeMode() const { return m_changeMode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* buildLoginBox();
    QHBoxLayout* buildButtons();
    void loadOperatorNames();
    void btnOkClick();
    void refuse(const QString& message);

    Database& m_database;
    MainCommands* m_commands;
    int m_failCount = 0; // wrong passwords in this showing of the window, whichever names were tried
    bool m_changeMode;

    QComboBox* m_operatorName;
    QLineEdit* m_password;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};

// Creates the login window, runs it and destroys it. Mode 0 is the first login of a run: false
// means the run must end (cancelled or refused). Mode 1 changes the operator: false means the
// login state and the permissions are unchanged.
bool showLogin(Database& database, MainCommands* commands, int mode);
