#pragma once

#include "core/distributioncustomers.h"

#include <QDialog>
#include <QList>

class DataGrid;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QListWidget;
class QCheckBox;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QueryDateEdit;
class SqlPagedModel;
class Database;

// "客户服务信息统计分析": counts the customers per value of one of eleven columns within a purchase-date
// range, as a chart (pie or bars, the smallest values gathered into "其他") and as a list with its
// total. A slice, bar or row of the list shows its customers beneath. The counting runs off the
// interface thread (the list's loader); the chart is drawn when the counts are in.
class DistributionChartWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DistributionChartWindow(Database& database, QWidget* parent = nullptr);

    // The pickers from the first of this month to today, both ticked; the first item chosen; the
    // count of every customer in the status bar. Counts nothing yet.
    void prepare();

    // Counts for the chosen item and the range (the list click and "查询"; the pickers count too).
    void runCount();
    // The filter as the range bar shows it.
    DistributionFilter filter() const;

    // The counts of the last run, largest first, every value (as the list shows them).
    const QList<DistributionRow>& counts() const { return m_counts; }
    // The groups the chart shows: the largest values, then "其他" when the rest were gathered.
    const QList<DistributionRow>& chartRows() const { return m_chartRows; }
    bool counting() const { return m_counting; }
    // Blocks until the running count is in (tests, printing).
    void waitForCount();

    // The customers of a group of the chart (its position in chartRows()) or of a value of the list.
    void showChartGroupCustomers(int index);
    void showValueCustomers(const QString& value);

    // "保存图片": asks for a file name and writes the chart there (PNG or SVG).
    void saveChartPicture();
    // btnDY: the chart with its list, or the list alone, whichever page is in view.
    void printPage();
    // Button1: the report "frStatFx" of the counts; nothing on an empty result.
    void printReport();

    QTabWidget* TabControl1;
    QListWidget* ListBox1;
    QueryDateEdit* dtpfromDate;
    QueryDateEdit* dtptoDate;
    QCheckBox* CheckBox1;
    QPushButton* btnCX;
    QPushButton* btnDY;
    QLabel* Label1; // the title band
    QPushButton* Button1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1; // "  图解显示  "
    QWidget* TabSheet2; // "  列表显示  "
    QComboBox* cbbChartKind; // "饼图" / "柱状图"
    QSpinBox* spnMostItems; // "最多显示 N 项"
    QPushButton* btnSavePicture;
    QChartView* DBChart1;
    QChart* chart;
    DataGrid* DBGridEh1;
    SqlPagedModel* QryTable;
    QLabel* lblCustomers;
    DataGrid* gridCustomers;
    SqlPagedModel* customersModel;
    QStatusBar* StatusBar;
    QLabel* CountPanel;

private:
    QWidget* buildRangeBar();
    QWidget* buildTitleBand();
    QWidget* buildChartPage();
    void buildListPage();
    QWidget* buildCustomersPanel();
    void buildStatusBar();
    void bindControls();
    // A range that ends before it starts is said in the status bar, and in a message when asked.
    void count(bool tellPeriodError);
    void countLoaded();
    void countFailed();
    void drawChart();
    void showCustomers(const DistributionGroup& group, const QString& caption);
    QString itemText() const;

    Database& m_database;
    int m_dimension = 0; // of the counts shown
    DistributionFilter m_filter; // of the counts shown
    QList<DistributionRow> m_counts;
    QList<DistributionRow> m_chartRows;
    bool m_othersShown = false; // the last of m_chartRows gathers the rest
    bool m_counting = false;
    bool m_prepared = false;
};

// Creates the window, places it over the main window, runs it and destroys it.
void openDistributionChart(Database& database);
