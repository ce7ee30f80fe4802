#pragma once

#include "core/backup.h"

#include <QPointer>
#include <QString>
#include <functional>

class QProgressDialog;
class QWidget;

// The progress of a backup or restore: a progress dialog with 取消 that shows itself only when the
// work takes longer than a second, fed by the engine's progress calls.
class BackupProgressDialog
{
public:
    BackupProgressDialog(const QString& label, QWidget* parent);
    ~BackupProgressDialog();
    BackupProgressDialog(const BackupProgressDialog&) = delete;
    BackupProgressDialog& operator=(const BackupProgressDialog&) = delete;

    // The engine's callback: moves the bar and gives false once 取消 was pressed.
    BackupProgress callback();

    // Called with the dialog at every progress step (for tests that press 取消 half-way).
    using Observer = std::function<void(QProgressDialog&)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }

private:
    bool step(qint64 done, qint64 total);

    QPointer<QProgressDialog> m_dialog;
    Observer m_observer;
};
