/*
 * Runs SQLite's quick_check on a file in a low-priority thread with its own read-only connection,
 * then delivers the findings as finished() on the object's thread. start stops any earlier check
 * first. stop and the destructor set m_stopped, interrupt the live connection if there is one, and
 * join the thread. m_mutex guards m_handle and m_stopped together, so an interrupt is sent only
 * while the handle is published.
 */
#include "backgroundfilecheck.h"

#include "nativehandles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QUuid>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

BackgroundFileCheck::BackgroundFileCheck(QObject* parent)
    : QObject(parent)
{
}

BackgroundFileCheck::~BackgroundFileCheck()
{
    stop();
}

void BackgroundFileCheck::start(const QString& file)
{
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_stopped = false;
    }
    m_thread = QThread::create([this, file] { run(file); });
    m_thread->start(QThread::LowPriority);
}

void BackgroundFileCheck::stop()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        if (m_handle)
            sqlite3_interrupt(m_handle);
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool BackgroundFileCheck::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void BackgroundFileCheck::run(const QString& file)
{
    // A fresh connection name keeps this thread's connection apart from every other QSqlDatabase
    // connection in the process.
    const QString name = u"quimbrel-file-check-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString problems;
    bool stopped = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"_s);
        if (!db.open()) {
            problems = db.lastError().text();
        } else {
            {
                std::lock_guard lock(m_mutex);
                m_handle = sqliteHandle(db);
                // A stop that came before the handle was published found nothing to interrupt, so
                // the flag is checked again here.
                if (m_stopped)
                    sqlite3_interrupt(m_handle);
            }
            QSqlQuery q(db);
            if (!q.exec(u"PRAGMA quick_check"_s)) {
                problems = q.lastError().text();
            } else {
                QStringList found;
                while (q.next()) {
                    if (const QString line = q.value(0).toString(); line != u"ok"_s)
                        found << line;
                }
                if (q.lastError().isValid())
                    found << q.lastError().text();
                problems = found.join(u'\n');
            }
            q.finish();
            std::lock_guard lock(m_mutex);
            m_handle = nullptr;
            stopped = m_stopped;
        }
        db.close();
    }
    // Called only after db has left its scope, because Qt's removeDatabase expects no QSqlDatabase
    // object to still refer to the connection.
    QSqlDatabase::removeDatabase(name);
    if (stopped)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, problems] {
            // Checked again on the receiving thread: a stop between queuing and delivery
            // suppresses the signal.
            std::unique_lock lock(m_mutex);
            const bool wanted = !m_stopped;
            lock.unlock();
            if (wanted)
                Q_EMIT finished(problems);
        },
        Qt::QueuedConnection);
}
