#pragma once

#include <QWidget>

class ClientListView;
class DBGridEh;
class MainCommands;
class QListWidget;
class QMenu;
class QTabWidget;
class QToolButton;
class SqlPagedModel;
class TdmData;

// The lower part of the main window: the repairs, follow-up visits and complaints of the customer
// selected in the client list, one kind per tab, following the selection by itself.
class RecordPanes : public QWidget
{
    Q_OBJECT
public:
    RecordPanes(TdmData& dm, MainCommands& commands, ClientListView& clients, QWidget* parent);

    // What the main window does when it is shown: the stored layouts and the first tab.
    void prepareShow();

    // The visible tab: 0 repairs, 1 follow-ups, 2 complaints.
    int currentKind() const;
    DBGridEh* grid(int kind) const;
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
    void follow();

    TdmData& m_dm;
    MainCommands& m_commands;
    ClientListView& m_clients;
    QListWidget* ListView1;
    QToolButton* tbdNew;
    QToolButton* tbdEdit;
    QToolButton* tbddel;
    QToolButton* tbdpx;
    QToolButton* tbddc;
    QTabWidget* rpcList;
    DBGridEh* DBGridEh2;
    DBGridEh* DBGridEh3;
    DBGridEh* DBGridEh4;
    SqlPagedModel* QryDetail1;
    SqlPagedModel* QryDetail2;
    SqlPagedModel* QryDetail3;
    QMenu* pmDetail;
    QMenu* pmTabs;
    QString m_code;
    bool m_open = false;
};
