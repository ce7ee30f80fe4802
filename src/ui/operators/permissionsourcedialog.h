#pragma once

#include <QDialog>

class QListWidget;

// "复制权限自": picks the operator whose permissions the operator editor takes over.
class PermissionSourceDialog : public QDialog
{
    Q_OBJECT
public:
    PermissionSourceDialog(const QStringList& operatorNames, QWidget* parent = nullptr);

    // The operator chosen; empty when none is.
    QString chosenName() const;

private:
    QListWidget* m_list;
};
