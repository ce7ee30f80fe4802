#pragma once

#include "core/operators.h"

#include <QDialog>
#include <QVariantList>

class Database;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// "操作员": one operator's name, password, description, the two flags and the granted permissions.
// A new operator's editor stays open after each save, cleared for the next one; an existing
// operator's closes. The password boxes start empty: the stored password is never shown, and
// leaving both empty keeps it.
class OperatorEditor : public QDialog
{
    Q_OBJECT
public:
    // editing: the operator to change; none for a new operator.
    OperatorEditor(Database& database, const OperatorRow* editing, QWidget* parent = nullptr);

    bool isEditing() const { return m_id > 0; }
    // 保存: true when saved; a refusal is told and leaves the input as it is.
    bool save();
    // 复制权限自…: ticks exactly the permissions of the operator chosen.
    void copyPermissions();

Q_SIGNALS:
    // After every save, with the name as saved, so the list can show it.
    void saved(const QString& name);

public Q_SLOTS:
    // 关闭 and Esc: changed input is not dropped unasked.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLeft();
    QWidget* buildRight();
    void loadOperator(const OperatorRow& row);
    void clearForNext();
    void tickPermissions(const QStringList& names);
    QStringList tickedPermissions() const;
    QVariantList inputState() const;

    Database& m_database;
    qint64 m_id = 0;
    QString m_loadedName;
    QVariantList m_unchanged;

    QComboBox* m_name;
    QLineEdit* m_password;
    QLineEdit* m_confirmation;
    QLabel* m_passwordNote;
    QPlainTextEdit* m_memo;
    QCheckBox* m_ownClientsOnly;
    QListWidget* m_permissions;
    QCheckBox* m_disabled;
    QPushButton* m_tickAll;
    QPushButton* m_untickAll;
    QPushButton* m_copyFrom;
    QPushButton* m_save;
    QPushButton* m_close;
};
