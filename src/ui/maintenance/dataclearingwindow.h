#pragma once

#include "core/dataclearing.h"

#include <QDialog>
#include <QList>

class Database;
class QCheckBox;
class QPushButton;

// "数据清理": the operator ticks the kinds of data to remove (customers, follow-ups, repairs,
// complaints, the code dictionary) and confirms once; the ticked tables are emptied together in one
// transaction. Ticking or unticking the customers takes the three record kinds along.
class DataClearingWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DataClearingWindow(Database& database, QWidget* parent = nullptr);

    // The kinds ticked now.
    QList<ClearableData> chosen() const;
    // 确定: asks, then empties the ticked tables. The window stays open.
    void clearChosen();

private:
    void tickAll(bool ticked);

    Database& m_database;
    QCheckBox* m_boxes[5];
};

// Command Action502: opens the window modally and destroys it on return.
void runDataClearing(Database& database);
