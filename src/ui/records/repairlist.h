/*
 * Declares the repair list window, which supplies its own delete question and the formats of the
 * repair columns.
 */
#pragma once

#include "ui/records/recordlist.h"

// "维护记录管理": the repairs of all customers.
class TfrmWXrecMan : public RecordListWindow
{
    Q_OBJECT
public:
    explicit TfrmWXrecMan(TdmData& dm, QWidget* parent = nullptr);

protected:
    QString deleteQuestion(int row) const override;
    void adjustColumns(GridColumns& columns) const override;
};
