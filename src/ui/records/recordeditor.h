#pragma once

#include "core/database.h"
#include "core/rowchange.h"

#include <QDialog>
#include <QString>

class ClientListView;
class DataGrid;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

// What tells the three record editors apart, besides their fields.
struct RecordEditorTraits {
    QString title; // "维修记录": the caption is the title + " - 新增" / " - 修改"
    QString codeLabel;
    QString nameLabel;
    QString table; // the table the editor writes, for the key of a new row
    int pickerKind = 1; // kind of the customer picker: 1 repair, 2 follow-up, 3 complaint
    QString noCustomer; // the message when no customer is chosen
    QString logChanged;
    QString logAdded;
};

// The common part of the record editors: the customer boxes and picker, the modes, the load from
// the source grid's current row, the save in one transaction followed by the refresh and
// repositioning of the source grid, continuous add, the record navigator and the keys.
// A subclass builds its own fields into body() and says how they load and save.
class RecordEditor : public QDialog
{
    Q_OBJECT
public:
    ~RecordEditor() override;

    // Serves the main window's pane: a new record takes the main list's current customer, which
    // cannot be changed here.
    void attachToMainWindow(ClientListView& mainList);
    // Prepares the window for a mode (0 add, 1 change) without running it: mode, pick lists, fields.
    void prepare(int mode);
    // Prepares the window and runs it modally.
    void openEditor(int mode);
    void setEditMode(int mode);
    // false: an empty record (with the main list's customer when attached); true: the source
    // grid's current row.
    void loadFields(bool existing);

    bool editMode() const { return m_editMode; }
    bool fromMainWindow() const { return m_mainList != nullptr; }
    qint64 customerId() const { return m_customerId; }

protected:
    RecordEditor(Database& database, DataGrid& source, RecordEditorTraits traits, QWidget* parent);

    // Lays the window out around the subclass's field grid; call once at the end of the
    // subclass's constructor.
    void finishForm(QGridLayout* fields, QWidget* below = nullptr);

    virtual void fillPickLists() = 0;
    // Applies formats that depend on the settings, before the fields load.
    virtual void applyDisplay() { }
    virtual void clearRecord() = 0;
    // Loads the fields from the source grid's current row (read with field()).
    virtual void loadRecord() = 0;
    virtual QString insertStatement() const = 0;
    // Sets versionAssignments() too and ends with "Where F_ID = :ID and F_version = :version".
    virtual QString updateStatement() const = 0;
    // The values of the statements' parameters, except mainID and ID.
    virtual SqlParams recordParams() const = 0;
    virtual void modeChanged() { }
    // Checks of the record's own that may stop the save (after asking); the default lets it go on.
    virtual bool confirmRecord() { return true; }

    // A field of the source grid's current row.
    QVariant field(const QString& name) const;
    QDate dateField(const QString& name) const;
    QDateTime dateTimeField(const QString& name) const;

    void fillFromDictionary(QComboBox* box, const QString& key);
    // Connects a dictionary button to its pick list.
    void bindDictionary(QToolButton* button, QComboBox* box, const QString& key, const QString& caption);

    bool loading() const { return m_loading; }
    // The main window's client list when attached to it, else null.
    ClientListView* mainList() const { return m_mainList; }
    // Before the record is printed: changed input is saved first, or left aside to print the stored
    // record, as the operator says; false when cancelled or the save failed.
    bool settleInputForPrint();
    Database& database() const { return m_database; }
    DataGrid& source() const { return m_source; }

    static QComboBox* pickBox(const QString& name, bool chinese);
    static QToolButton* pickButton(const QString& name, const QString& hint);
    // Adds a label and its field (and button) to a grid cell group.
    static void addCell(QGridLayout* grid, int row, int group, const QString& label, QWidget* field,
        QToolButton* button = nullptr);

    void showEvent(QShowEvent* event) override;

    // Components, by the names the system gives them (also their object names).
    QLineEdit* m_clientCode;
    QToolButton* m_pickClientButton;
    QLineEdit* m_clientName;
    QCheckBox* m_keepAdding;
    QWidget* m_navigator;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    // Buttons a subclass adds to the bottom row before "确定".
    QWidget* m_extraButtons;

public:
    // Esc, 取消 and the close box: changed input is not thrown away unasked.
    void reject() override;

private:
    // Checks and saves the record (see saveRecord), then shows it in the source list; false when
    // nothing was saved.
    bool store();
    // Shows the record as another workstation left it, the input replaced kept in sight.
    void reloadChanged(qint64 key);
    // 确定: stores, then closes or (continuous add) starts the next record.
    void save();
    // The record as the save would write it, with its customer.
    SqlParams currentInput() const;
    void navigate(int step);
    void pickClient();
    void setCustomer(qint64 id, const QString& code, const QString& name);
    void repositionSource(qint64 id, bool adding);

    Database& m_database;
    DataGrid& m_source;
    RecordEditorTraits m_traits;
    ClientListView* m_mainList = nullptr;
    bool m_editMode = false;
    qint64 m_customerId = 0;
    int m_version = 0; // of the record loaded: a change is saved only over it
    bool m_loading = false;
    SqlParams m_unchanged;
};
