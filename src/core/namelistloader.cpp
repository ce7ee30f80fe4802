/*
 * Runs name-list statements on one worker thread, which the first request starts and which keeps a
 * clone of the asking connection for as long as it runs. request() puts only the newest statement
 * in a single slot under the mutex and wakes the worker, so a statement overwritten before the
 * worker takes it is never run. The worker queues each result back to the loader's own thread.
 * There answer() drops any result whose number is no longer the newest and emits loaded or failed
 * for the rest. The destructor sets the stop flag and waits for the worker to leave its loop.
 */
#include "core/namelistloader.h"

#include "core/connectionkeeper.h"
#include "core/database.h"
#include "schema/dialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace
{

// Binds parameters only when there are any, each under its key with a leading colon and in the
// dialect's form. First-column values that are blank after trimming are skipped, while the rest
// are kept untrimmed. False with the engine's text when preparing, executing or stepping fails.
bool readNames(QSqlDatabase& db, const SqlDialect& dialect, const QString& sql, const QVariantMap& params,
    QStringList& names, QString& why)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = false;
    if (params.isEmpty()) {
        ok = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query.bindValue(u':' % it.key(), dialect.bindable(it.value()));
        ok = query.exec();
    }
    while (ok && query.next()) {
        const QString name = query.value(0).toString();
        if (!name.trimmed().isEmpty())
            names << name;
    }
    // Stepping can stop on an error as well as at the end, so the error is checked again after the
    // loop.
    if (ok && query.lastError().type() == QSqlError::NoError)
        return true;
    why = query.lastError().text();
    return false;
}

} // namespace

NameListLoader::NameListLoader(Database& database, QObject* parent)
    : QObject(parent)
    , m_sourceConnection(database.connection().connectionName())
{
}

NameListLoader::~NameListLoader()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread->wait();
}

quint64 NameListLoader::request(const QString& sql, const QVariantMap& params)
{
    // Numbers start at 1 because m_newest starts at 0 and fetch_add returns the old value;
    // answer() compares results against this same counter.
    const quint64 number = m_newest.fetch_add(1) + 1;
    m_pending = true;
    {
        std::lock_guard lock(m_mutex);
        m_next = Request {number, sql, params};
    }
    m_wake.notify_all();
    if (!m_thread) {
        // Made only once, by the first request; the thread captures this, so the destructor's wait
        // must end it before the members go.
        m_thread.reset(QThread::create([this] { run(m_sourceConnection); }));
        m_thread->start();
    }
    return number;
}

void NameListLoader::run(const QString& sourceConnection)
{
    // Qt connection names are shared by the whole process, so each loader's clone gets a name of
    // its own; it is cloned here because a Qt connection is used only on the thread that made it.
    const QString name = u"quimbrel-names-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnection, name);
        const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(db.driverName());
        for (;;) {
            Request next;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_next.has_value(); });
                if (m_stop)
                    break;
                next = std::move(*m_next);
                m_next.reset();
            }
            // A connection the server dropped is opened again; the statement only reads, so it may run
            // once more.
            QStringList names;
            QString why;
            bool ok = false;
            if (!dialect)
                why = u"不支持的数据库驱动 "_s % db.driverName();
            else if (db.isOpen() || reopenConnection(db, &why)) {
                ok = readNames(db, *dialect, next.sql, next.params, names, why);
                if (!ok && !db.isOpen() && reopenConnection(db, &why)) {
                    names.clear();
                    ok = readNames(db, *dialect, next.sql, next.params, names, why);
                }
            }
            // The names and the reason are copied into the call, which is queued to this object's
            // thread; answer() and the signals therefore never run on the worker.
            QMetaObject::invokeMethod(
                this, [this, number = next.number, ok, names, why] { answer(number, ok, names, why); },
                Qt::QueuedConnection);
        }
        db.close();
    }
    // The inner scope ends first so that no QSqlDatabase copy is alive when its name is removed.
    QSqlDatabase::removeDatabase(name);
}

void NameListLoader::answer(quint64 number, bool ok, const QStringList& names, const QString& why)
{
    // An answer to a request that a newer one superseded is of no use to anyone.
    if (number != m_newest.load())
        return;
    m_pending = false;
    if (ok)
        Q_EMIT loaded(number, names);
    else
        Q_EMIT failed(number, why);
}
