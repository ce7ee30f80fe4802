/*
 * Creates the editor for a record kind and runs it modally once; the unique_ptr destroys it when
 * the function returns.
 */
#include "ui/records/recordeditors.h"

#include "grids/datagrid.h"
#include "ui/main/clientlistview.h"
#include "ui/records/complainteditor.h"
#include "ui/records/followupeditor.h"
#include "ui/records/repaireditor.h"
#include "ui/shared/forms.h"

#include <memory>

void openRecordEditor(
    Database& database, RecordKind kind, DataGrid& source, ClientListView* mainList, int mode)
{
    // The editor is parented to the main window when opened from the record pane, otherwise to the
    // window that holds the source grid.
    QWidget* parent = mainList ? mainList->window() : source.window();
    std::unique_ptr<RecordEditor> editor;
    switch (kind) {
    case RecordKind::Repair:
        editor = std::make_unique<RepairEditor>(database, source, parent);
        break;
    case RecordKind::FollowUp:
        editor = std::make_unique<FollowUpEditor>(database, source, parent);
        break;
    case RecordKind::Complaint:
        editor = std::make_unique<ComplaintEditor>(database, source, parent);
        break;
    }
    placeWindow(editor.get(), 1);
    // The editor is attached before openEditor, so the load in prepare already takes the main
    // list's customer.
    if (mainList)
        editor->attachToMainWindow(*mainList);
    editor->openEditor(mode);
}
