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
