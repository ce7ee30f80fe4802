#pragma once

#include "ui/records/recordlistwindow.h"

class QComboBox;

// "回访记录管理": the follow-up visits of all customers. Searching by visit staff picks a salesman
// from a drop-down in place of the text box.
class FollowUpListWindow : public RecordListWindow
{
    Q_OBJECT
public:
    explicit FollowUpListWindow(Database& database, QWidget* parent = nullptr);

    QComboBox* ComboBox2;

protected:
    QString deleteQuestion(int row) const override;
    QString searchText() const override;
    void searchTypeChanged(int type) override;
};
