#pragma once

#include "ui/maintenance/backupprogress.h"

#include <QDialog>
#include <functional>

class Database;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "系统备份及恢复": the backup folder, the start-up backup schedule and the number of backups kept;
// a backup by hand (then, if wanted, the database compacted); a restore from a backup file behind
// the restore password and the permission of the command. Backups and restores are the engine's
// (BackupService): snapshots of the archive in use, checked before they count.
class BackupWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BackupWindow(Database& database, QWidget* parent = nullptr);

    // 确定: checks the folder (asking to make a missing one), then saves the schedule, the number
    // kept and the folder. The window stays open.
    bool saveSettings();
    // 备份: the day's backup into the folder of the box, saved or not.
    void backupNow();
    // 恢复: password, permission, file, checks and questions, then the restore.
    void restore();
    // The "…" button: the folder chooser on the box's text.
    void chooseFolder();

    // Whether a restore replaced the data while the window was open: the caller reads its lists again.
    bool dataRestored() const { return m_restored; }

    // How many other sessions use the archive; the engine's count unless replaced (tests).
    void setSessionCounter(std::function<int()> counter) { m_sessionCounter = std::move(counter); }
    // Sees every progress dialog at every step (tests press its 取消).
    void setProgressObserver(BackupProgressDialog::Observer observer) { m_observer = std::move(observer); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildSettings();
    QString typedFolder() const;
    bool ensureFolder(const QString& folder, bool focusOnNo);
    bool askPassword();
    bool confirmRestore(const QString& safetyFolder);
    void runRestore(const QString& file);

    Database& m_database;
    QButtonGroup* m_modes;
    QLineEdit* m_folder;
    QSpinBox* m_keep;
    QPushButton* m_btnRestore;
    std::function<int()> m_sessionCounter;
    BackupProgressDialog::Observer m_observer;
    bool m_restored = false;
};

// Command Action503: opens the window modally and destroys it on return. True when a restore
// replaced the data.
bool runBackupWindow(Database& database, QWidget* parent = nullptr);
