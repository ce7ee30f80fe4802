#pragma once

#include <QDialog>

class Database;
class QLabel;

// "关于我们": the program's name and version, who makes it and how to reach them, and which database
// this workstation is using with its schema version.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(Database& database, QWidget* parent = nullptr);

    // The database line: the file or the server, and the schema version.
    static QString databaseText(Database& database);

    QLabel* titleLabel;
    QLabel* webLink;
    QLabel* mailLink;
    QLabel* databaseLabel;

private:
    Database& m_database;
};

// Opens the box modally and destroys it on return.
void runAboutBox(Database& database, QWidget* parent);
