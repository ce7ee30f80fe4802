#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "批量修改当前列": asks for the value that fills the selected cells of one column.
class ColumnValueDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ColumnValueDialog(QWidget* parent = nullptr);

    QString value() const;

    QLabel* lblPrompt;
    QLineEdit* edtValue;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
