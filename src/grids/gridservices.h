#pragma once

#include "grids/gridcolumn.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class DataGrid;
class QPrinter;
class QProgressDialog;
class QSqlQuery;
class QTextDocument;
class SqlPagedModel;
class Database;

// Applies the stored layout of the key (cfg_Grid, key without regard to letter case) to the grid;
// without stored rows the grid keeps its columns. A failure is reported and leaves the grid as far
// as it got.
void loadGridLayout(Database& database, DataGrid& grid, const QString& key);
// Writes the grid's current columns back to the key's rows (only fields that have a row), all in one
// transaction. Gives false after reporting a failure; nothing is then changed.
bool saveGridLayout(Database& database, DataGrid& grid, const QString& key);
// Asks "真的要保存当前网格设置吗？" and saves on yes.
void askAndSaveGridLayout(Database& database, DataGrid& grid, const QString& key);

// The column chooser "字段列表": ticks follow the columns' visibility; 确定 applies them.
void chooseGridColumns(Database& database, DataGrid& grid);
// The sort dialog "排序对话框": gives the sort text ("f_name ASC,f_code DESC,"), empty on 取消.
QString arrangeRows(Database& database, DataGrid& grid);
// "批量修改当前列": the typed text on 确定, empty on 取消.
QString askColumnValue(Database& database);

// True for a display format made of date and time letters (no digit placeholders "0" or "#").
bool isDateFormat(QStringView format);

// Runs the grid model's whole statement (with its sort) as a forward-only query on the data
// module's connection, for export and printing. A model without a statement gives true and no rows;
// a failure is reported and gives false.
bool openGridList(Database& database, const SqlPagedModel* model, QSqlQuery& query);
// The plain text of a value as the export writes it: numbers without any display format ("1234.5"),
// dates as "yyyy-MM-dd" with " hh:mm:ss" when there is a time of day, booleans as "1" or "0".
QString gridPlainText(const QVariant& value);
// The text of a cell as the grid shows it: numbers with the column's display format, dates with its
// date format and the no-date rule.
QString gridCellText(const GridColumn& column, const QVariant& value);

// Where an export with the title goes: <home>/exports/<title>_<yyyyMMdd_hhmmss>.xlsx, the time from
// the data module's clock and characters that a file name cannot hold replaced by "_".
QString gridExportPath(Database& database, const QString& title);
// Called with the export's progress dialog at every step (tests press 取消 through it).
using GridExportObserver = std::function<void(QProgressDialog&)>;
// Writes the workbook of exportGridToExcel to the path (its folder is created), with a progress bar
// and 取消 when it takes more than a second. Gives false after saying why, or silently when the
// operator cancelled; a failed or cancelled export leaves the file that was there before, or none.
bool writeGridWorkbook(Database& database, DataGrid& grid, const QString& title, const QString& path,
    const GridExportObserver& observer = {});

// Writes every row of the grid's list (not only the fetched ones) with the titles of all columns,
// hidden ones too, to a new .xlsx named by the title and opens it with the desktop's program when
// show is set. Gives false after saying why.
bool exportGridToExcel(Database& database, DataGrid& grid, const QString& title, bool show);
// A print preview of the whole list with the title block, page header and footer texts ("date"
// stands for "打印日期：" and today); fit mode 0 stretches rows to their text, 1 scales columns by width.
void printGrid(Database& database, DataGrid& grid, const QString& title, int fitMode, const QString& header,
    const QString& footer);

// What printGrid previews: the document of the title block and the table of the visible columns,
// and the texts drawn on every page.
struct GridPrintout {
    GridPrintout();
    GridPrintout(GridPrintout&&) noexcept;
    GridPrintout& operator=(GridPrintout&&) noexcept;
    ~GridPrintout();

    std::unique_ptr<QTextDocument> document;
    QString headerText; // top left of every page; empty for none
    QString footerText; // bottom right of every page; empty for none

    // Lays the document out on the printer's pages with the header and footer; gives the number of
    // pages printed.
    int paint(QPrinter& printer) const;
};
// Fit mode 0 stretches the rows to their text over the page width; 1 gives the columns shares of the
// page width by their widths in the grid; any other value keeps the data module's last fit (at
// first 1).
GridPrintout buildGridPrintout(Database& database, DataGrid& grid, const QString& title, int fitMode,
    const QString& header, const QString& footer);
