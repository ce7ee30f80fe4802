#pragma once

#include "ui/records/recordeditor.h"

#include <QDate>

class DatePicker;
class MaintenancePanel;
class NumberEdit;
class QPlainTextEdit;
class QTabWidget;

// "维修记录": adds or changes one repair visit of a customer, with its amounts and the periodic
// maintenance contract that the reminders read.
class RepairEditor : public RecordEditor
{
    Q_OBJECT
public:
    RepairEditor(Database& database, DataGrid& source, QWidget* parent = nullptr);

protected:
    void fillPickLists() override;
    void applyDisplay() override;
    void clearRecord() override;
    void loadRecord() override;
    QString insertStatement() const override;
    QString updateStatement() const override;
    SqlParams recordParams() const override;
    void modeChanged() override;
    bool confirmRecord() override;

private:
    QGridLayout* buildFields();
    QTabWidget* buildPages();
    void recomputeTotal();
    void resetMaintenance();
    void print();

    DatePicker* m_dtpBxDate;
    DatePicker* m_dtpXFdate;
    QComboBox* m_cbbXinghao;
    QToolButton* m_sbXingHao;
    QLineEdit* m_edtJScode;
    QComboBox* m_cbbReason;
    QToolButton* m_sbReason;
    QLineEdit* m_edtGHPJname;
    NumberEdit* m_cePrice;
    NumberEdit* m_ceShoukuan;
    NumberEdit* m_ceTotalPrice;
    QComboBox* m_cbbFWname;
    QToolButton* m_sbFWname;
    QComboBox* m_cbbSetupDept;
    QToolButton* m_sbSetupDept;
    QLineEdit* m_edtbillcode;
    QTabWidget* m_pcPages;
    QPlainTextEdit* m_mem1;
    MaintenancePanel* m_maintenance;
    // The maintenance as loaded: written back as it was unless the operator changed it.
    bool m_storedWH = false;
    int m_storedWHdate = 0;
    QDate m_storedWHbeginDate;
    QDate m_storedWHendDate;
    QPushButton* m_printButton;
};
