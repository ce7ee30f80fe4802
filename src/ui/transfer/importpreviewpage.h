#pragma once

#include "core/clientimport.h"

#include <QWidget>

class Database;
class ImportPreviewModel;
class QAction;
class QLabel;
class QRadioButton;
class QTableView;

// "结果预览": the checked rows before anything is written. The operator fixes a red cell in place,
// fills a column of the selected rows at once, drops rows, and chooses what becomes of rows that
// repeat a customer.
class ImportPreviewPage : public QWidget
{
    Q_OBJECT
public:
    explicit ImportPreviewPage(Database& database, QWidget* parent = nullptr);

    // Shows a plan just built (or none).
    void setPlan(ImportPlan* plan);
    DuplicateAction duplicateAction() const;
    ImportPreviewModel* model() const { return m_model; }

    // "批量修改当前所选列": one value into the current column of every selected row.
    void fillSelectedColumn();
    // "删除当前指定所选行": the selected rows, or the current one, after asking.
    void deleteSelectedRows();

    QTableView* DBGridEh3;
    QAction* N1;
    QAction* N2;
    QLabel* lblCounts;
    QLabel* lblStatus;
    QLabel* lblDuplicates;
    QLabel* lblSkip; // what each choice would do
    QLabel* lblUpdate;
    QLabel* lblAdd;
    QRadioButton* rbSkip;
    QRadioButton* rbUpdate;
    QRadioButton* rbAdd;

private:
    void showCounts();
    void showCellProblem();
    QList<int> selectedRows() const;

    Database& m_database;
    ImportPlan* m_plan = nullptr;
    ImportPreviewModel* m_model;
};
