/*
 * Declares the follow-up editor: the visit date, the visiting salesman's pick box and dictionary
 * button, the content and handling memos, and the RecordEditor hooks that clear, load and save
 * them.
 */
#pragma once

#include "ui/records/recordeditor.h"

class DatePicker;
class QPlainTextEdit;

// "回访记录": adds or changes one follow-up visit of a customer.
class FollowUpEditor : public RecordEditor
{
    Q_OBJECT
public:
    FollowUpEditor(Database& database, DataGrid& source, QWidget* parent = nullptr);

protected:
    void fillPickLists() override;
    void clearRecord() override;
    void loadRecord() override;
    QString insertStatement() const override;
    QString updateStatement() const override;
    SqlParams recordParams() const override;

private:
    DatePicker* m_date;
    QComboBox* m_visitor;
    QToolButton* m_visitorButton;
    QPlainTextEdit* m_content;
    QPlainTextEdit* m_handling;
};
