#pragma once

#include "ui/records/recordeditor.h"

class DatePicker;
class NumberEdit;
class QPlainTextEdit;
class QTabWidget;

// "维修记录": adds or changes one repair visit of a customer, with its amounts and the periodic
// maintenance contract that the reminders read.
class TfrmWXrecEdit : public RecordEditor
{
    Q_OBJECT
public:
    TfrmWXrecEdit(TdmData& dm, DBGridEh& source, QWidget* parent = nullptr);

protected:
    void fillPickLists() override;
    void applyDisplay() override;
    void clearRecord() override;
    void loadRecord() override;
    QString insertStatement() const override;
    QString updateStatement() const override;
    SqlParams recordParams() const override;
    void modeChanged() override;

private:
    void recomputeTotal();
    void recomputeNextMaintenance();
    void resetMaintenance();
    void print();

    DatePicker* dtpBxDate;
    DatePicker* dtpXFdate;
    QComboBox* cbbXinghao;
    QToolButton* sbXingHao;
    QLineEdit* edtJScode;
    QComboBox* cbbReason;
    QToolButton* sbReason;
    QLineEdit* edtGHPJname;
    NumberEdit* cePrice;
    NumberEdit* ceShoukuan;
    NumberEdit* ceTotalPrice;
    QComboBox* cbbFWname;
    QToolButton* sbFWname;
    QComboBox* cbbSetupDept;
    QToolButton* sbSetupDept;
    QLineEdit* edtbillcode;
    QTabWidget* pcPages;
    QPlainTextEdit* mem1;
    QCheckBox* cbWH;
    QWidget* pWH;
    NumberEdit* rceWHdate;
    DatePicker* dtpWHbeginDate;
    DatePicker* dtpWHendDate;
    QPushButton* bPrint;
};
