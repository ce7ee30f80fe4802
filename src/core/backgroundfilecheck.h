#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>

class QThread;
struct sqlite3;

// Reads a whole SQLite file for damage (PRAGMA quick_check) on a connection and thread of its own, so
// that opening a large archive does not wait for it. Stopping interrupts the check; the object waits
// for its thread when it goes.
class BackgroundFileCheck : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundFileCheck(QObject* parent = nullptr);
    ~BackgroundFileCheck() override;

    void start(const QString& file);
    void stop();
    bool isRunning() const;

Q_SIGNALS:
    // The check's findings, empty when the file is sound. Not sent for a stopped check.
    void finished(const QString& problems);

private:
    void run(const QString& file);

    QThread* m_thread = nullptr;
    mutable std::mutex m_mutex;
    sqlite3* m_handle = nullptr; // the check's connection while it is open, under m_mutex
    bool m_stopped = false;
};
