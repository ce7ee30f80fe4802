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
class TdmData;

// The customer editor: a new customer (mode 0), a change of the main list's current customer
// (mode 1) or a copy of it as a new customer (mode 2). A save refreshes the main list itself.
class TfrmCltEdit : public QDialog
{
    Q_OBJECT
public:
    TfrmCltEdit(TdmData& dm, ClientListView& list, QWidget* parent = nullptr);
    ~TfrmCltEdit() override;

    // Prepares the window for a mode without running it: pick lists, captions, formats, fields.
    // Gives false, after telling the operator, when the window cannot open (no next customer code
    // for a new customer with automatic numbering, or no current customer to change or copy).
    bool prepare(int mode);
    // Prepares the window and runs it modally.
    void OpenEditor(int mode);

    void SetEditMode(bool editing);
    bool editMode() const { return EditMode; }
    // true: every field from the main list's current customer; false: an empty form, the code box as
    // the numbering rules say. Gives false when there was no customer or no next code.
    bool LoadFields(bool fromCurrent);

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

    TdmData& m_dm;
    ClientListView& m_list;
    bool EditMode = false;
    bool m_loading = false;
    int m_areaID = 0;

    // Components, by the names the system gives them (also their object names).
    QLineEdit* edtName;
    QLineEdit* edtcode;
    QLineEdit* edtBuyAddress;
    QLineEdit* edtphone;
    QLineEdit* edthandphone;
    QComboBox* cbbType;
    QLineEdit* edtJScode;
    QComboBox* cbbXingHao;
    NumberEdit* rceAmount;
    NumberEdit* cePrice;
    NumberEdit* ceTotalPrice;
    QComboBox* cbbAddgoodA;
    NumberEdit* rceAddAmountA;
    QComboBox* cbbAddgoodB;
    NumberEdit* rceAddAmountB;
    QLineEdit* edtPostcode;
    QLineEdit* edtXSshang;
    NumberEdit* ceShoukuan;
    NumberEdit* ceERfukuan;
    NumberEdit* ceHTweikuan;
    DatePicker* dtpBuyDate;
    QComboBox* cbbSetupDept;
    DatePicker* dtpSetupDate;
    DatePicker* dtpsetupDate1;
    QLineEdit* edtZXemp;
    QLineEdit* edtZXphone;
    QLineEdit* edtKPcode;
    QComboBox* cbbMaker;
    QLineEdit* edtKDcode;
    QComboBox* cbbYQSGemp;
    QComboBox* cbbERSGemp;
    QComboBox* cbbSQTSemp;
    QComboBox* cbbZJemp;
    QComboBox* cbbXMjingLi;
    DatePicker* dtpYQdate;
    DatePicker* dtpEQdate;
    DatePicker* dtpTSdate;
    QPlainTextEdit* memo1;
    QLineEdit* edtZF1;
    QLineEdit* edtZF2;
    QLineEdit* edtZF3;
    QLineEdit* edtZF4;
    QLineEdit* edtZF5;
    NumberEdit* rceSZ1;
    NumberEdit* rceSZ2;
    NumberEdit* rceSZ3;
    DatePicker* dtpRQ1;
    DatePicker* dtpRQ2;
    DatePicker* dtpRQ3;
    QLabel* lblCustom[11]; // captions of ZF1–ZF5, SZ1–SZ3, RQ1–RQ3: lblZF1 … lblRQ3
    QCheckBox* cbWH;
    QWidget* pnlWH;
    NumberEdit* rceWHdate;
    DatePicker* dtpWHbeginDate;
    DatePicker* dtpWHendDate;
    QCheckBox* cbIFshoukuan;
    QCheckBox* cbUseFlag;
    DatePicker* dtpAwokeDate;
    QLineEdit* edtEmpName;
    QTabWidget* pcPages;
    QToolButton* sbType;
    QToolButton* sbXingHao;
    QToolButton* sbAddGoodA;
    QToolButton* sbAddGoodB;
    QToolButton* sbSetupDept;
    QToolButton* sbMaker;
    QToolButton* sbYQSGemp;
    QToolButton* sbERSGemp;
    QToolButton* sbSQTSemp;
    QToolButton* sbZJemp;
    QToolButton* sbXMjingLi;
    QCheckBox* CheckBox1;
    QWidget* DBNavigator1;
    QPushButton* btnPrint; // bound to the main window's Action308
    QPushButton* Button1;
    QPushButton* Button2;
};

// What the main window runs for 新增 (mode 0), 修改 (1) and 复制 (2): creates the editor over the main
// window, places it, runs it and destroys it.
void OpenClientEditor(TdmData& dm, ClientListView& list, int mode);
