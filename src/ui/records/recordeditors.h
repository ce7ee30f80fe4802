#pragma once

class ClientListView;
class DataGrid;
class Database;

// The three kinds of service record.
enum class RecordKind { Repair, FollowUp, Complaint };

// Opens the editor of a record kind for one use and destroys it afterwards.
//   source    the grid of the list or pane the editor works on: in mode 1 its current row is the
//             record to change; after a save the editor re-runs the grid's list and moves it to
//             the saved record (changing) or to the new one (adding).
//   mainList  set when opened from the main window's record pane: the editor is attached to the
//             main window and a new record takes the main list's current customer.
//   mode      0 add, 1 change.
void openRecordEditor(
    Database& database, RecordKind kind, DataGrid& source, ClientListView* mainList, int mode);
