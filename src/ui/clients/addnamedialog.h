#pragma once

#include <QDialog>
#include <QString>

class Prompter;
class QLineEdit;
class QPushButton;

// "请输入要增加的标题名称": asks for the name of a value to add to a dictionary list.
class AddNameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddNameDialog(Prompter& prompter, QWidget* parent = nullptr);

    // Runs the dialog through the prompter. True on 确定 with the name exactly as typed (blanks kept);
    // false on 关闭.
    bool askName(QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void confirm();

    Prompter& m_prompter;
    QLineEdit* m_edtName;
    QPushButton* m_btnOK;
    QPushButton* m_btnClose;
};
