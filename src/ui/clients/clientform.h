#pragma once

#include "core/clientsave.h"

#include <QString>
#include <QWidget>

class Database;
class DatePicker;
class MaintenancePanel;
class NumberEdit;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QTabWidget;
class QToolButton;

// The fields of one customer as the customer editor shows them: the customer block, the work block
// and the pages (notes, custom fields, periodic maintenance). It fills from a ClientRecord and reads
// one back; the editor around it decides which customer that is and saves it.
class ClientForm : public QWidget
{
    Q_OBJECT
public:
    explicit ClientForm(Database& database, QWidget* parent = nullptr);

    void fillPickLists();
    // The captions of the custom fields and the number formats, as the settings say.
    void applyShowSettings();
    // Every field but the operator and the area, which the editor keeps.
    void fill(const ClientRecord& record);
    ClientRecord read() const;

    // The boxes the editor fills itself or sends the operator back to.
    QLineEdit* codeBox() const { return m_edtcode; }
    QLineEdit* nameBox() const { return m_edtName; }
    QLineEdit* phoneBox() const { return m_edtphone; }
    QLineEdit* mobileBox() const { return m_edthandphone; }
    QLineEdit* receiptBox() const { return m_edtKPcode; }
    QPlainTextEdit* memo() const { return m_memo1; }

private:
    // A pick list with its dictionary button.
    struct Dictionary {
        QToolButton* button;
        QComboBox* box;
        QString key;
        QString caption;
    };

    void createClientFields();
    QGroupBox* buildClientBox(int labelWidth);
    QGroupBox* buildWorkBox(int labelWidth);
    QTabWidget* buildPages();
    QWidget* buildCustomPage();
    QWidget* buildRemindPage();
    QList<Dictionary> dictionaries() const;
    void recomputeTotal();

    Database& m_database;
    bool m_loading = false;
    // The maintenance as loaded: stored again as it was unless the operator changed it.
    bool m_loadedWH = false;
    int m_loadedWHdate = 0;
    QDate m_loadedWHbeginDate;
    QDate m_loadedWHendDate;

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
    QLineEdit* m_edtZF[5]; // edtZF1 … edtZF5
    NumberEdit* m_rceSZ[3]; // rceSZ1 … rceSZ3
    DatePicker* m_dtpRQ[3]; // dtpRQ1 … dtpRQ3
    QLabel* m_customLabels[11]; // captions of ZF1–ZF5, SZ1–SZ3, RQ1–RQ3: lblZF1 … lblRQ3
    MaintenancePanel* m_maintenance;
    QLabel* m_lblStoredDue; // the due date the reminders go by, where the form shows another one
    QCheckBox* m_cbIFshoukuan;
    QCheckBox* m_cbUseFlag;
    DatePicker* m_dtpAwokeDate;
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
};
