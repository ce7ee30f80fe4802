#pragma once

#include "core/clientlist.h"

#include <QDate>
#include <QDialog>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Database;

// A date picker with its own check box: the date counts only while the box is ticked.
class QueryDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit QueryDateEdit(QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    QDate date() const;
    void setDate(const QDate& date);

    QCheckBox* checkBox() const { return m_check; }
    QDateEdit* dateEdit() const { return m_date; }

private:
    QCheckBox* m_check;
    QDateEdit* m_date;
};

// "客户查询对话框": up to twenty text conditions, two state choices and six date ranges combined into
// one statement on t_client for the main window's customer list. The dialog runs nothing itself.
class ClientQueryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ClientQueryDialog(Database& database, QWidget* parent = nullptr);

    // Fills the nine pick lists, switches the input methods and sets the date pickers: from the first
    // day of this month to today, every picker ticked, every row off.
    void prepare();
    // Prepares, runs the dialog and gives the statement on "查询(&P)", nothing on "关闭(&C)".
    std::optional<SqlStatement> buildQuery();
    // The statement of the conditions as they stand: all fields of t_client, without an order (the
    // main window orders by code). Values are bound, never pasted.
    SqlStatement statement() const;

    // Text conditions, in the order their conditions are appended.
    QLineEdit* edtName;
    QLineEdit* edtCode;
    QLineEdit* edtBuyAddress;
    QLineEdit* edtphone;
    QLineEdit* edthandphone;
    QComboBox* cbbType;
    QLineEdit* edtJScode;
    QComboBox* cbbXingHao;
    QLineEdit* edtXSshang;
    QComboBox* cbbSetupDept;
    QLineEdit* edtArea;
    QLineEdit* edtKPcode;
    QComboBox* cbbMaker;
    QLineEdit* edtKDcode;
    QComboBox* cbbYQSGemp;
    QComboBox* cbbERSGemp;
    QComboBox* cbbSQTSemp;
    QComboBox* cbbZJemp;
    QComboBox* cbbXMjingLi;
    QPlainTextEdit* Mem;

    // State choices: 0 all, 1 (default) in use / not paid, 2 stopped / paid.
    QGroupBox* RadioGroup1;
    QGroupBox* RadioGroup2;
    int itemIndex(const QGroupBox* group) const;
    void setItemIndex(QGroupBox* group, int index);

    // Date rows: the row's check box and its from and to pickers.
    struct DateRow {
        QCheckBox* check;
        QueryDateEdit* from;
        QueryDateEdit* to;
        QString field;
    };
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox6;
    const QList<DateRow>& dateRows() const { return m_dateRows; }

    QPushButton* Button1;
    QPushButton* Button2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TextCondition {
        QWidget* box;
        QString field;
    };
    void createTextBoxes();
    QGridLayout* buildTextGrid();
    QHBoxLayout* buildStateGroups();
    QGridLayout* buildDateRows();
    QHBoxLayout* buildButtons();
    void filterEnterKeys();
    QString textOf(const QWidget* box) const;

    Database& m_database;
    QList<TextCondition> m_texts;
    QList<DateRow> m_dateRows;
    QButtonGroup* m_group1;
    QButtonGroup* m_group2;
};

// What the main window's "高级查找..." runs: creates the dialog, builds the query and destroys it.
std::optional<SqlStatement> runClientQueryDialog(Database& database, QWidget* parent = nullptr);
