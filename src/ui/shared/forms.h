#pragma once

#include <QComboBox>
#include <QString>
#include <functional>

class QDialog;
class QDialogButtonBox;
class QTableWidget;
class QWidget;
class Database;

// Places a window before it is shown: 0 centred over the main window (lists and statistics),
// 1 centred over the active window (editors), 2 the main window itself, near full screen.
void placeWindow(QWidget* window, int mode);

// Text boxes meant for Chinese text (their "imeChinese" property set) keep the input method on;
// every other text-entry control starts with it off.
void applyImeToControls(QWidget* container, const QString& imeName);

// Enables or disables the seven result buttons of a statistics window.
void enableResultButtons(QWidget* window, bool enabled);

// Fills a drop-down box from a statement's first column: an empty item, then the values, blanks
// left out. After a failure (reported by the data module) the box is left unchanged.
void fillPickList(Database& database, const QString& sql, const QVariantMap& params, QComboBox* box);

// The same for the names of one kind in the code dictionary (t_code F_type).
void fillCodePickList(Database& database, const QString& codeType, QComboBox* box);

// Makes the item that matches the value (trimmed, without regard to letter case; the last match
// wins) current; without a match the box shows the value itself, so it survives the next save.
void selectPickItem(const QString& value, QComboBox* box);

// Shapes a category side list: a narrow number column of the given width, the name column
// stretching, whole-row single selection, read-only, no row numbers.
void setUpCategoryTable(QTableWidget* list, int numberWidth);

// Fills a category side list: the row "全部" (number 0, selected), then one numbered row per name of
// the statement's first column. refresh runs after "全部" is selected and before the names are
// read, as the lists do; a failing statement leaves only "全部" (the failure is reported).
void loadCategoryRows(Database& database, QTableWidget* list, const QString& caption, const QString& sql,
    const QVariantMap& params, const std::function<void()>& refresh);

// Keeps every text box and editable drop-down of a form within its column of the table: a box named
// "edt<Field>" or "cbb<Field>" takes at most the width of column F_<Field> (letter case ignored), so
// both engines accept whatever the box accepts.
void limitToColumnWidths(QWidget* form, QStringView table);

// The 确定 and 取消 buttons of a dialog, named for tests, wired to accept and reject.
QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName);
