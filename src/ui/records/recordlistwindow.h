#pragma once

#include "core/recordlists.h"
#include "grids/gridcolumn.h"
#include "reports/reportdata.h"
#include "ui/records/recordeditors.h"
#include "ui/shared/listwindowparts.h"

#include <QDialog>

class DataGrid;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QToolButton;
class QueryDateEdit;
class SqlPagedModel;
class Database;

// The window of one kind of service record over all customers: a filter bar (search type and text,
// a ticked date range), a category side list with "全部" where the kind has categories, the grid, the
// record buttons and a status bar counting the rows. Every change of a filter runs the list again.
// The kinds add their delete question and their own touches.
class RecordListWindow : public QDialog
{
    Q_OBJECT
public:
    // Dates from the first of this month to today, the stored layout, the category list (which runs
    // the list) or the list itself, and the status panels.
    void prepare();

    RecordKind kind() const { return m_kind; }
    // The filter as the controls show it.
    RecordListFilter filter() const;
    // Runs the list for the filter.
    void runQuery();
    // Fills the category list for an entry of cbbListType, "全部" selected, and runs the list.
    void loadListKind(int categoryKind);

    void newRecord();
    void editRecord();
    void deleteRecord();
    void moveFirst();
    void movePrior();
    void moveNext();
    void moveLast();
    // 打印 previews the list's report (nothing for an empty list); 设置 opens its designer.
    void printList();
    void designList();
    // The list's report template: frWXrecMan, frHFrecMan or frTSrecMan.
    QString templateName() const;

    QToolButton* tbNew;
    QToolButton* tbEdit;
    QToolButton* tbDel;
    QToolButton* tbFirst;
    QToolButton* tbPrior;
    QToolButton* tbNext;
    QToolButton* tbLast;
    QToolButton* tbPrint;
    QToolButton* tbSet;
    QToolButton* tbExpert;
    QToolButton* tbExit;
    QToolButton* SpeedButton1; // shows and hides the category panel (kinds with categories)
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QueryDateEdit* dtpFromDate;
    QueryDateEdit* dtpToDate;
    QPushButton* tbQuery;
    QWidget* Panel3; // null for kinds without categories
    QTableWidget* vleList;
    QComboBox* cbbListType;
    QPushButton* btnRefreshList;
    DataGrid* grid;
    SqlPagedModel* model;
    QMenu* PopupMenu1;
    QAction* miFieldList; // "显示字段列表"
    QAction* miSaveLayout; // "保存当前设置"
    QStatusBar* StatusBar1;
    QLabel* CountPanel; // "记录数：" and the row count

protected:
    RecordListWindow(Database& database, RecordKind kind, QWidget* parent);

    // The question asked before deleting the row.
    virtual QString deleteQuestion(int row) const = 0;
    // The search text as the filter takes it.
    virtual QString searchText() const;
    // After the search type changed; the default empties the search text.
    virtual void searchTypeChanged(int type);
    // The kind's touches to the grid's columns once the layout is loaded.
    virtual void adjustColumns(GridColumns& columns) const;

    // The filter bar, for kinds that add a box to it.
    QWidget* filterBar() const { return m_filterBar; }
    QString rowText(int row, const QString& field) const;
    Database& m_database;

private:
    QHBoxLayout* buildToolbar();
    void buildFilterBar(const RecordListDef& def);
    void buildGrid(const RecordListDef& def);
    QSplitter* buildBody(const RecordListDef& def);
    void buildStatusBar();
    void bindFilters();
    void bindButtons();
    void updateCount();
    void setMoveButtons(bool atStart, bool atEnd);
    // The list as frxDM with the date range and the company name; false after a told failure.
    bool gatherInputs(ReportInputs& inputs);
    bool press(QToolButton* button);
    void bindKeys();

    RecordKind m_kind;
    QWidget* m_filterBar;
    RowMover m_mover;
    bool m_loadingCategories = false;
    bool m_prepared = false;
};

// Creates the kind's list window, places it over the main window, runs it and destroys it.
void openRecordList(Database& database, RecordKind kind);
