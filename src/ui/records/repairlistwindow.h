#pragma once

#include "ui/records/recordlistwindow.h"

// "维护记录管理": the repairs of all customers.
class RepairListWindow : public RecordListWindow
{
    Q_OBJECT
public:
    explicit RepairListWindow(Database& database, QWidget* parent = nullptr);

protected:
    QString deleteQuestion(int row) const override;
    void adjustColumns(GridColumns& columns) const override;
};

struct DisplayState;

// The repairs' columns wherever they are listed: an open repair has no repair date (the no-date
// rule on F_XFdate); prices, quantities and amounts take the custom formats.
void applyRepairColumnFormats(GridColumns& columns, const DisplayState& display);
