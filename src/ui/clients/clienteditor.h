#pragma once

#include "core/clientsave.h"
#include "ui/shared/inputboxes.h"

#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>

class ClientListView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    void applyShowSettings();
    void fillPickLists();
    void fillForm(const ClientRecord& record);
    ClientRecord readForm() const;
    void setAutoNumberLook();
    bool setNextCode();
    void save();
    void navigate(int step);
    void pickCode(QComboBox* box, const QString& key, const QString& caption);
    void recomputeTotal();
    void recomputeNextMaintenance();
    bool handleKey(QObject* watched, QKeyEvent* event);

    Database& m_database;
    ClientListView& m_list;
    bool m_editMode = false;
    bool m_loading = false;
    int m_areaID = 0;

    // Components, by the names the system gives them (also their object names).
    QLineEdit* m_edtName;
    QLineEdit* m_edtcode;
    QLineEdit* m_edtBuyAddress;
    QLineEdit* m_edtphone;
    QLineEdit* m_edthandphone;
    QComboBox* m_cbbType;
    QLineEdit* m_edtJScode;
    QComboBox* m_cbbXingHao;
    NumberEdit* m_rceAmount;
    NumberEdit* m_cePrice;
    NumberEdit* m_ceTotalPrice;
    QComboBox* m_cbbAddgoodA;
    NumberEdit* m_rceAddAmountA;
    QComboBox* m_cbbAddgoodB;
    NumberEdit* m_rceAddAmountB;
    QLineEdit* m_edtPostcode;
    QLineEdit* m_edtXSshang;
    NumberEdit* m_ceShoukuan;
    NumberEdit* m_ceERfukuan;
    NumberEdit* m_ceHTweikuan;
    DatePicker* m_dtpBuyDate;
    QComboBox* m_cbbSetupDept;
    DatePicker* m_dtpSetupDate;
    DatePicker* m_dtpsetupDate1;
    QLineEdit* m_edtZXemp;
    QLineEdit* m_edtZXphone;
    QLineEdit* m_edtKPcode;
    QComboBox* m_cbbMaker;
    QLineEdit* m_edtKDcode;
    QComboBox* m_cbbYQSGemp;
    QComboBox* m_cbbERSGemp;
    QComboBox* m_cbbSQTSemp;
    QComboBox* m_cbbZJemp;
    QComboBox* m_cbbXMjingLi;
    DatePicker* m_dtpYQdate;
    DatePicker* m_dtpEQdate;
    DatePicker* m_dtpTSdate;
    QPlainTextEdit* m_memo1;
    QLineEdit* m_edtZF1;
    QLineEdit* m_edtZF2;
    QLineEdit* m_edtZF3;
    QLineEdit* m_edtZF4;
    QLineEdit* m_edtZF5;
    NumberEdit* m_rceSZ1;
    NumberEdit* m_rceSZ2;
    NumberEdit* m_rceSZ3;
    DatePicker* m_dtpRQ1;
    DatePicker* m_dtpRQ2;
    DatePicker* m_dtpRQ3;
    QLabel* m_customLabels[11]; // captions of ZF1–ZF5, SZ1–SZ3, RQ1–RQ3: lblZF1 … lblRQ3
    QCheckBox* m_cbWH;
    QWidget* m_pnlWH;
    NumberEdit* m_rceWHdate;
    DatePicker* m_dtpWHbeginDate;
    DatePicker* m_dtpWHendDate;
    QCheckBox* m_cbIFshoukuan;
    QCheckBox* m_cbUseFlag;
    DatePicker* m_dtpAwokeDate;
    QLineEdit* m_edtEmpName;
    QTabWidget* m_pcPages;
    QToolButton* m_sbType;
    QToolButton* m_sbXingHao;
    QToolButton* m_sbAddGoodA;
    QToolButton* m_sbAddGoodB;
    QToolButton* m_sbSetupDept;
    QToolButton* m_sbMaker;
    QToolButton* m_sbYQSGemp;
    QToolButton* m_sbERSGemp;
    QToolButton* m_sbSQTSemp;
    QToolButton* m_sbZJemp;
    QToolButton* m_sbXMjingLi;
    QCheckBox* m_keepAdding;
    QWidget* m_navigator;
    QPushButton* m_printButton; // bound to the main window's Action308
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};

// What the main window runs for 新增 (mode 0), 修改 (1) and 复制 (2): creates the editor over the main
// window, places it, runs it and destroys it.
void openClientEditor(Database& database, ClientListView& list, int mode);
