#pragma once

#include "ui/records/recordlistwindow.h"

// "投诉记录管理": the complaints of all customers, grouped by level or by taker.
class ComplaintListWindow : public RecordListWindow
{
    Q_OBJECT
public:
    explicit ComplaintListWindow(Database& database, QWidget* parent = nullptr);

protected:
    QString deleteQuestion(int row) const override;
};
