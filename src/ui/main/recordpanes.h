#pragma once

#include <QWidget>

class ClientListView;
class DataGrid;
class MainCommands;
class QHBoxLayout;
class QListWidget;
class QMenu;
class QTabWidget;
class QToolButton;
class SqlPagedModel;
class Database;

// The lower part of the main window: the repairs, follow-up visits and complaints of the customer
// selected in the client list, one kind per tab, following the selection by itself.
class RecordPanes : public QWidget
{
    Q_OBJECT
public:
    RecordPanes(Database& database, MainCommands& commands, ClientListView& clients, QWidget* parent);

    // What the main window does when it is shown: the stored layouts and the first tab.
    void prepareShow();

    // The visible tab: 0 repairs, 1 follow-ups, 2 complaints.
    int currentKind() const;
    DataGrid* grid(int kind) const;
    SqlPagedModel* query(int kind) const;

    // checkClients: refuse with a message when the client list is empty (the toolbar's 新增).
    void newRecord(bool checkClients);
    void editRecord();
    void deleteRecord();
    void sortRecords();
    void exportRecords();
    // Runs the three lists again for the client list's current customer (their sorts dropped).
    void reopen();

private:
    QHBoxLayout* buildToolbar();
    void buildTabs();
    void bindCommands();
    void follow();

    Database& m_database;
    MainCommands& m_commands;
    ClientListView& m_clients;
    QListWidget* m_kindList;
    QToolButton* m_newButton;
    QToolButton* m_editButton;
    QToolButton* m_deleteButton;
    QToolButton* m_sortButton;
    QToolButton* m_exportButton;
    QTabWidget* m_tabs;
    DataGrid* m_repairGrid;
    DataGrid* m_followUpGrid;
    DataGrid* m_complaintGrid;
    SqlPagedModel* m_repairModel;
    SqlPagedModel* m_followUpModel;
    SqlPagedModel* m_complaintModel;
    QMenu* m_recordMenu;
    QMenu* m_tabMenu;
    QString m_code;
    bool m_open = false;
};
