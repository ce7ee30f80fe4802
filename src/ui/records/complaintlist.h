#pragma once

#include "ui/records/recordlist.h"

// "投诉记录管理": the complaints of all customers, grouped by level or by taker.
class TfrmTSrecMan : public RecordListWindow
{
    Q_OBJECT
public:
    explicit TfrmTSrecMan(TdmData& dm, QWidget* parent = nullptr);

protected:
    QString deleteQuestion(int row) const override;
};
