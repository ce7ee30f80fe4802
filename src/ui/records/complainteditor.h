#pragma once

#include "ui/records/recordeditor.h"

class DatePicker;
class QPlainTextEdit;
class QTimeEdit;

// "投诉记录": adds or changes one complaint of a customer.
class TfrmTSrecEdit : public RecordEditor
{
    Q_OBJECT
public:
    TfrmTSrecEdit(TdmData& dm, DBGridEh& source, QWidget* parent = nullptr);

protected:
    void fillPickLists() override;
    void clearRecord() override;
    void loadRecord() override;
    QString insertStatement() const override;
    QString updateStatement() const override;
    SqlParams recordParams() const override;

private:
    DatePicker* dtpTSdate;
    QTimeEdit* dtpTStime;
    QComboBox* cbbJibie;
    QToolButton* SpeedButton6;
    QComboBox* cbbMaker;
    QToolButton* SpeedButton1;
    QPlainTextEdit* memReason;
    QPlainTextEdit* memo1;
    QPlainTextEdit* Memo2;
};
