#pragma once

#include "ui/records/recordlist.h"

class QComboBox;

// "回访记录管理": the follow-up visits of all customers. Searching by visit staff picks a salesman
// from a drop-down in place of the text box.
class TfrmHFrecMan : public RecordListWindow
{
    Q_OBJECT
public:
    explicit TfrmHFrecMan(TdmData& dm, QWidget* parent = nullptr);

    QComboBox* ComboBox2;

protected:
    QString deleteQuestion(int row) const override;
    QString searchText() const override;
    void searchTypeChanged(int type) override;
};
