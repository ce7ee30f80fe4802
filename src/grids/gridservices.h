#pragma once

#include <QString>

class DBGridEh;
class TdmData;

// Applies the stored layout of the key (cfg_Grid, key without regard to letter case) to the grid;
// without stored rows the grid keeps its columns. A failure is reported and leaves the grid as far
// as it got.
void LoadGridLayout(TdmData& dm, DBGridEh& grid, const QString& key);
// Writes the grid's current columns back to the key's rows (only fields that have a row).
void SaveGridLayout(TdmData& dm, DBGridEh& grid, const QString& key);
// Asks "真的要保存当前网格设置吗？" and saves on yes.
void AskAndSaveGridLayout(TdmData& dm, DBGridEh& grid, const QString& key);

// The column chooser "字段列表": ticks follow the columns' visibility; 确定 applies them.
void ChooseGridColumns(TdmData& dm, DBGridEh& grid);
// The sort dialog "排序对话框": gives the sort text ("f_name ASC,f_code DESC,"), empty on 取消.
QString ArrangeRows(TdmData& dm, DBGridEh& grid);
// "批量修改当前列": the typed text on 确定, empty on 取消.
QString AskColumnValue(TdmData& dm);

// Writes every row of the grid's list (not only the fetched ones) with the titles of all columns,
// hidden ones too, to a new .xlsx named by the title and opens it with the desktop's program when
// show is set. Gives false after saying why.
bool ExportGridToExcel(TdmData& dm, DBGridEh& grid, const QString& title, bool show);
// A print preview of the whole list with the title block, page header and footer texts ("date"
// stands for "打印日期：" and today); fit mode 0 stretches rows to their text, 1 scales columns by width.
void PrintGrid(TdmData& dm, DBGridEh& grid, const QString& title, int fitMode, const QString& header,
    const QString& footer);
