#pragma once

#include "core/operators.h"

#include <QDialog>
#include <QList>

class Database;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "操作员权限管理": the operators, with 新增, 修改 and 删除. Disabled operators are listed only while
// "显示禁用操作员" is ticked. The administrator can be neither changed nor deleted here.
class OperatorListWindow : public QDialog
{
    Q_OBJECT
public:
    explicit OperatorListWindow(Database& database, QWidget* parent = nullptr);

    // The operator of the current row; empty on an empty list.
    QString currentName() const;

    void addOperator();
    void editOperator();
    void deleteOperator();

private:
    // Reads the list again and makes the row of name current (the first row when it is not listed).
    void reload(const QString& name);
    void showCurrent();
    // Runs the editor; the list follows every save.
    void runEditor(const OperatorRow* editing);

    Database& m_database;
    QList<OperatorRow> m_rows;
    QTableWidget* m_grid;
    QCheckBox* m_ownClientsOnly;
    QPlainTextEdit* m_memo;
    QCheckBox* m_showDisabled;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_close;
};

// Command Action103 "用户权限": opens the operator list modally and destroys it on return.
void runOperatorAdmin(Database& database);
