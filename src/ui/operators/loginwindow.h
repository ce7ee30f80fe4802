#pragma once

#include <QDialog>

class MainCommands;
class QComboBox;
class QLineEdit;
class QPushButton;
class TdmData;

// The login window: operator name and password, asked before the main window appears (first
// login) and whenever the operator changes. It can be left only through its two buttons: it has no
// close box, and Esc and Alt+F4 do nothing. Enter moves to the next control like Tab; Enter on a
// button presses it.
//
// Results: Accepted after a successful login (the login state is filled and, when commands are
// given, the permissions applied); Rejected after 取消, or after the fourth wrong password when
// changing operator (the old login stays as it was); Refused after the fourth wrong password of a
// first login, which ends the run.
class TfrmOperLogin : public QDialog
{
    Q_OBJECT
public:
    enum { Refused = 2 };

    TfrmOperLogin(TdmData& dm, MainCommands* commands, bool changeMode, QWidget* parent = nullptr);

    int failCount() const { return FailCount; }
    bool changeMode() const { return ChangeMode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void btnOkClick();
    void refuse(const QString& message);

    TdmData& m_dm;
    MainCommands* m_commands;
    int FailCount = 0; // wrong passwords in this showing of the window, whichever names were tried
    bool ChangeMode;

    QComboBox* cbbOperName;
    QLineEdit* edtPassWord;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// Creates the login window, runs it and destroys it. Mode 0 is the first login of a run: false
// means the run must end (cancelled or refused). Mode 1 changes the operator: false means the
// login state and the permissions are unchanged.
bool ShowLogin(TdmData& dm, MainCommands* commands, int mode);
