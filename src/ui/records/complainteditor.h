/*
 * Declares the complaint editor, a RecordEditor subclass. It holds date, time, level and taker
 * fields and three memos, and it overrides the hooks through which the base fills the pick lists
 * and clears, loads and saves one record.
 */
#pragma once

#include "ui/records/recordeditor.h"

class DatePicker;
class QPlainTextEdit;
class QTimeEdit;

// "投诉记录": adds or changes one complaint of a customer.
class ComplaintEditor : public RecordEditor
{
    Q_OBJECT
public:
    ComplaintEditor(Database& database, DataGrid& source, QWidget* parent = nullptr);

protected:
    void fillPickLists() override;
    void clearRecord() override;
    void loadRecord() override;
    QString insertStatement() const override;
    QString updateStatement() const override;
    SqlParams recordParams() const override;

private:
    DatePicker* m_date;
    QTimeEdit* m_time;
    QComboBox* m_level;
    QToolButton* m_levelButton;
    QComboBox* m_taker;
    QToolButton* m_takerButton;
    QPlainTextEdit* m_reason;
    QPlainTextEdit* m_outcome;
    QPlainTextEdit* m_remarks;
};
