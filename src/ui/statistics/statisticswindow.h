#pragma once

#include "core/statistics.h"
#include "grids/gridcolumn.h"
#include "ui/shared/listwindowparts.h"

#include <QDialog>
#include <QMap>

class DataGrid;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SqlPagedModel;
class Database;
struct ReportInputs;

// What the statistics windows share: the toolbar (查询 首项 前项 后项 末项 打印 设置 导出 退出), the
// keys, the read-only grid over the result with its layout menu and title-click sort, the status bar
// with the count, and printing, designing and exporting the result. The result buttons stay disabled
// until the first query. A window adds its conditions above the grid and builds its statement.
class StatisticsWindow : public QDialog
{
    Q_OBJECT
public:
    ~StatisticsWindow() override;

    // The stored layout (the designed columns without one) and the buttons as before any query.
    void prepare();
    // Builds the statement from the conditions and runs it. A condition that cannot hold (a period
    // that ends before it starts) is told and leaves the result as it was.
    void runQuery();
    // Closes the result: an empty grid and the result buttons disabled until the next query.
    void closeResult();
    // Whether rows are being read for a query that has not come back yet.
    bool isQuerying() const { return m_querying; }

    // 打印 and 打印格式一: the report of the result (nothing for an empty result); 打印格式二: the
    // grid printout with the window's caption and period; 设置: the report's designer.
    void printReport();
    void printGridList();
    void designReport();
    void exportList();

    QToolButton* tbQuery;
    QToolButton* tbFirst;
    QToolButton* tbPrior;
    QToolButton* tbNext;
    QToolButton* tbLast;
    QToolButton* tbPrint;
    QToolButton* tbSet;
    QToolButton* tbExpert;
    QToolButton* tbExit;
    QMenu* PrintMenu; // null where the window has one print format
    QAction* nPrint; // "打印格式一"
    QAction* nPrint1; // "打印格式二"
    DataGrid* grid;
    SqlPagedModel* model;
    QMenu* PopupMenu1;
    QAction* N1; // "显示字段列表"
    QAction* N2; // "保存当前设置"
    QStatusBar* StatusBar;
    QLabel* CountPanel;
    QLabel* BusyPanel; // "正在统计，请稍候……" while a query takes long
    QPushButton* btnCancelQuery;

protected:
    struct Names {
        QString caption;
        QString layoutKey;
        QString templateName;
        QString exportTitle;
        QString countPrefix; // "记录总数/" or "记录数/"
        bool twoPrintFormats = true;
        bool memoSortExempt = true; // title clicks on memo columns do not sort
    };
    StatisticsWindow(Database& database, const Names& names, QWidget* parent);

    // The texts of the condition boxes (text boxes and drop-downs) by box name, as typed.
    static QMap<QString, QString> conditionTexts(const QMap<QString, QWidget*>& boxes);

    // The place for the window's conditions, between the toolbar and the grid.
    QVBoxLayout* conditionsLayout() const { return m_conditions; }

    // The statement of the conditions as they stand; false after telling the operator why there is none.
    virtual bool buildStatement(StatStatement& statement) = 0;
    // The period line of the report (memoDate).
    virtual QString memoDate() const = 0;
    // The page-header line of the grid printout.
    virtual QString printHeader() const = 0;
    // The window's touches to the columns once the stored layout is loaded.
    virtual void adjustColumns(GridColumns& columns) const;
    // After the rows of a query are shown.
    virtual void resultShown();

    Database& m_database;

private:
    void buildToolbar();
    void buildGrid();
    void bindButtons();
    void bindKeys();
    void queryLoaded();
    void endQuery();
    void fitFooters();
    void showBusy();
    void cancelQuery();
    bool gatherInputs(ReportInputs& inputs);

    Names m_names;
    QVBoxLayout* m_conditions;
    QTimer* m_busyDelay;
    RowMover m_mover;
    bool m_querying = false;
};
