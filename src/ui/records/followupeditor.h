#pragma once

#include "ui/records/recordeditor.h"

class DatePicker;
class QPlainTextEdit;

// "回访记录": adds or changes one follow-up visit of a customer.
class TfrmHFrecEdit : public RecordEditor
{
    Q_OBJECT
public:
    TfrmHFrecEdit(TdmData& dm, DBGridEh& source, QWidget* parent = nullptr);

protected:
    void fillPickLists() override;
    void clearRecord() override;
    void loadRecord() override;
    QString insertStatement() const override;
    QString updateStatement() const override;
    SqlParams recordParams() const override;

private:
    DatePicker* dtpDate;
    QComboBox* cbbEmpName;
    QToolButton* sbEmpName;
    QPlainTextEdit* mem1;
    QPlainTextEdit* mem2;
};
