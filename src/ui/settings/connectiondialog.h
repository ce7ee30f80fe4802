#pragma once

#include "core/connectionsettings.h"

#include <QDialog>

class Database;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// 连接网络数据: chooses where the program's database is — the local database file or a PostgreSQL
// server (a libpq service name, or host, port, database and user) — tests a connection without
// touching the program's own, and saves the choice to config.ini. The password typed here serves
// the test and, when the operator agrees, goes into libpq's password file; never into config.ini.
// A saved change takes effect at the next start: restartRequested() says the operator wants it now.
class ConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    ConnectionDialog(Database& database, const QString& home, QWidget* parent = nullptr);

    // The settings as the boxes hold them.
    ConnectionSettings settings() const;
    bool restartRequested() const { return m_restart; }

private:
    QGroupBox* buildLocalBox();
    QGroupBox* buildServerBox();
    void load(const ConnectionSettings& settings);
    void updateEnabled();
    void browseFolder();
    void btnTestClick();
    void btnOkClick();
    bool offerPasswordFile(const ConnectionCheck& check);

    Database& m_database;
    QString m_home;
    ConnectionSettings m_saved;
    bool m_restart = false;

    QRadioButton* m_local;
    QRadioButton* m_server;
    QGroupBox* m_localBox;
    QGroupBox* m_serverBox;
    QLineEdit* m_dataFolder;
    QPushButton* m_browse;
    QRadioButton* m_byService;
    QRadioButton* m_byHost;
    QLineEdit* m_service;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_databaseName;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QPushButton* m_test;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Runs the dialog. True when the settings were saved and the program has been started again: the
// caller then ends this run without the closing question.
bool runConnectionSettings(Database& database, QWidget* parent = nullptr);
