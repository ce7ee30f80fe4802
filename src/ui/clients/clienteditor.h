#pragma once

#include "core/clientsave.h"
#include "ui/shared/inputboxes.h" // the kinds of box the editor holds, for code that drives it

#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>

class ClientForm;
class ClientListView;
class QCheckBox;
class QHBoxLayout;
class QPushButton;
class Database;

// The customer editor: a new customer (mode 0), a change of the main list's current customer
// (mode 1) or a copy of it as a new customer (mode 2). A save refreshes the main list itself.
class ClientEditor : public QDialog
{
    Q_OBJECT
public:
    ClientEditor(Database& database, ClientListView& list, QWidget* parent = nullptr);
    ~ClientEditor() override;

    // Prepares the window for a mode without running it: pick lists, captions, formats, fields.
    // Gives false, after telling the operator, when the window cannot open (no next customer code
    // for a new customer with automatic numbering, or no current customer to change or copy).
    bool prepare(int mode);
    // Prepares the window and runs it modally.
    void openEditor(int mode);

    void setEditMode(bool editing);
    bool editMode() const { return m_editMode; }
    // true: every field from the main list's current customer; false: an empty form, the code box as
    // the numbering rules say. Gives false when there was no customer or no next code.
    bool loadFields(bool fromCurrent);

    // Esc, 取消 and the close box: changed input is not thrown away unasked.
    void reject() override;

private:
    QHBoxLayout* buildBottomRow();
    QWidget* buildNavigator();
    void followPrintCommand();
    void applyShowSettings();
    void fillForm(const ClientRecord& record);
    ClientRecord readForm() const;
    void setAutoNumberLook();
    bool setNextCode();
    bool loadCurrent();
    bool loadEmpty();
    // True when the form differs from what was loaded or last saved.
    bool isChanged() const;
    // Shows the customer as another workstation left it, the input replaced kept in sight.
    void reloadChanged();
    // Checks and saves the form, then shows the saved customer in the list; false when nothing was
    // saved.
    bool store();
    // 确定: stores, then closes or (continuous add) starts the next customer.
    void save();
    void suggestNextCode();
    void navigate(int step);

    Database& m_database;
    ClientListView& m_list;
    bool m_editMode = false;
    ClientRecord m_unchanged;
    int m_areaID = 0;
    int m_version = 0; // of the customer loaded: a change is saved only over it

    // Components, by the names the system gives them (also their object names).
    ClientForm* m_form;
    QLineEdit* m_edtEmpName;
    QCheckBox* m_keepAdding;
    QWidget* m_navigator;
    QPushButton* m_printButton; // bound to the main window's Action308
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};

// What the main window runs for 新增 (mode 0), 修改 (1) and 复制 (2): creates the editor over the main
// window, places it, runs it and destroys it.
void openClientEditor(Database& database, ClientListView& list, int mode);
