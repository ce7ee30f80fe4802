#include "ui/records/recordeditors.h"

#include "grids/dbgrideh.h"
#include "ui/main/clientlistview.h"
#include "ui/records/complainteditor.h"
#include "ui/records/followupeditor.h"
#include "ui/records/repaireditor.h"
#include "ui/shared/forms.h"

#include <memory>

void OpenRecordEditor(TdmData& dm, RecordKind kind, DBGridEh& source, ClientListView* mainList, int mode)
{
    QWidget* parent = mainList ? mainList->window() : source.window();
    std::unique_ptr<RecordEditor> editor;
    switch (kind) {
    case RecordKind::Repair:
        editor = std::make_unique<TfrmWXrecEdit>(dm, source, parent);
        break;
    case RecordKind::FollowUp:
        editor = std::make_unique<TfrmHFrecEdit>(dm, source, parent);
        break;
    case RecordKind::Complaint:
        editor = std::make_unique<TfrmTSrecEdit>(dm, source, parent);
        break;
    }
    DispFormPos(editor.get(), 1);
    if (mainList)
        editor->AttachToMainWindow(*mainList);
    editor->OpenEditor(mode);
}
