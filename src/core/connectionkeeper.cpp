#include "core/connectionkeeper.h"

#include "core/connectionnotices.h"
#include "core/database.h"
#include "schema/dialect.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QStringBuilder>
#include <QThread>

using namespace Qt::StringLiterals;

namespace
{

// After a failed reconnect, the other statements of the same action fail at once instead of each
// waiting through the tries again.
constexpr int HoldOffMs = 1000;

// A statement that only reads: the file check before writes leaves it alone.
bool isReadStatement(const QString& sql)
{
    const QStringView text = QStringView(sql).trimmed();
    for (const auto word : {u"select", u"with", u"explain"}) {
        if (text.startsWith(word, Qt::CaseInsensitive))
            return true;
    }
    return text.startsWith(u"pragma", Qt::CaseInsensitive) && !text.contains(u'=');
}

} // namespace

bool reopenConnection(QSqlDatabase& db, QString* error)
{
    // A restarting server refuses connections for a moment: a few tries, further apart each time. A try
    // that took long ran into the connect timeout: that server is not restarting but out of reach.
    for (const unsigned long pauseMs : {0UL, 150UL, 500UL}) {
        QThread::msleep(pauseMs);
        QElapsedTimer attempt;
        attempt.start();
        db.close();
        if (db.open())
            return true;
        if (attempt.elapsed() > 1000)
            break;
    }
    if (error)
        *error = db.lastError().text();
    return false;
}

ConnectionKeeper::ConnectionKeeper(QSqlDatabase& db, ConnectionNotices& notices)
    : m_db(db)
    , m_notices(notices)
{
}

void ConnectionKeeper::start(const SqlDialect& dialect, const QStringList& sessionStatements)
{
    m_dialect = &dialect;
    m_sessionStatements = sessionStatements;
    m_transaction = Transaction();
    m_holdOff = QDeadlineTimer();
    runSessionStatements();
}

void ConnectionKeeper::stop()
{
    m_dialect = nullptr;
    m_sessionStatements.clear();
    m_transaction = Transaction();
    m_holdOff = QDeadlineTimer();
    m_notices.clear();
    m_file.clear();
    m_readOnlyReason.clear();
}

void ConnectionKeeper::watchFile(const QString& path, const QString& readOnlyReason)
{
    m_file.record(path);
    m_readOnlyReason = readOnlyReason;
}

bool ConnectionKeeper::reopenFile(QString* why)
{
    const QString path = m_file.path();
    if (!m_dialect || path.isEmpty()) {
        *why = u"数据库未连接"_s;
        return false;
    }
    // SQLite would make an empty file where none is.
    if (!QFileInfo(path).isFile()) {
        *why = u"找不到数据库文件 %1。请把数据库文件放回原处（例如从备份恢复）后再重新连接。"_s.arg(
            QDir::toNativeSeparators(path));
        return false;
    }
    if (!emptyLogOfMovedFile(why))
        return false;
    m_transaction = Transaction();
    m_db.close();
    if (!m_db.open()) {
        const QString reason = storageReason(m_db.lastError());
        *why = reason.isEmpty() ? m_db.lastError().text() : reason;
        return false;
    }
    runSessionStatements();
    m_notices.clear();
    return true;
}

bool ConnectionKeeper::emptyLogOfMovedFile(QString* why)
{
    if (!m_file.isRecorded() || !m_db.isOpen() || m_file.check() == FileIdentity::State::Same)
        return true;
    QSqlQuery q(m_db);
    // Gives busy (1), the frames of the log and those written back; without a log, nothing to do.
    if (q.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s) && q.next() && q.value(0).toInt() == 0)
        return true;
    qWarning("Emptying the log of the moved archive failed: %s", qPrintable(q.lastError().text()));
    *why = u"原来数据库文件的日志还在使用中，请关闭打印预览、导出等正在读取数据的窗口后再试。"_s;
    return false;
}

QString ConnectionKeeper::writeRefusal()
{
    QString why;
    switch (m_file.check()) {
    case FileIdentity::State::Same:
        if (m_readOnlyReason.isEmpty())
            return {};
        m_notices.setPending(m_readOnlyReason, ConnectionNotices::Kind::Reason);
        return m_readOnlyReason;
    case FileIdentity::State::Missing:
        why = u"这个位置上已没有文件"_s;
        break;
    case FileIdentity::State::Replaced:
        why = u"这个位置上已是另一个文件"_s;
        break;
    }
    why = u"数据库文件 %1 已被其他程序删除或替换（%2）。程序打开着的仍是原来的文件，写进去的内容会在程序退出时丢失，所以这次没有写入。"_s
              .arg(QDir::toNativeSeparators(m_file.path()), why);
    qWarning("Write refused: %s", qPrintable(why));
    m_notices.setPending(why, ConnectionNotices::Kind::FileReplaced);
    return why;
}

QString ConnectionKeeper::storageReason(const QSqlError& error)
{
    if (!m_file.isRecorded())
        return {};
    return describeStorageProblem(sqliteProblem(m_db, error, m_file.path()));
}

bool ConnectionKeeper::run(QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* error)
{
    if (m_transaction.failed) {
        // After its first error (or a dropped connection, where the next statement would run outside it)
        // nothing more runs in the transaction.
        if (error)
            *error = m_transaction.firstError;
        return false;
    }
    QString why;
    bool ok = false;
    if (!m_transaction.open && !isReadStatement(sql))
        why = writeRefusal();
    if (why.isEmpty() && ensureOpen(&why) && !(ok = execute(query, sql, params))) {
        why = query.lastError().text();
        if (m_db.isOpen())
            noteFailure(query.lastError(), false, &why);
        else
            ok = recoverLost(query, sql, params, &why);
    }
    if (ok) {
        m_notices.clear();
        return true;
    }
    if (m_transaction.open) {
        m_transaction.failed = true;
        m_transaction.firstError = why;
    }
    if (error)
        *error = why;
    return false;
}

void ConnectionKeeper::noteServerAway()
{
    m_notices.setPending(DbMessages::serverAway());
}

bool ConnectionKeeper::execute(QSqlQuery& query, const QString& sql, const QVariantMap& params)
{
    const bool forwardOnly = query.isForwardOnly();
    query = QSqlQuery(m_db);
    query.setForwardOnly(forwardOnly);
    if (!m_dialect)
        return false;
    if (params.isEmpty()) {
        // Nothing to bind: run directly (a server cannot prepare every kind of statement).
        return query.exec(sql);
    }
    if (!query.prepare(sql))
        return false;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bindValue(u':' % it.key(), m_dialect->bindable(it.value()));
    return query.exec();
}

// The connection dropped under the statement (or before it). Outside a transaction the statement runs
// again on a fresh connection; inside one, its work went with the old connection.
bool ConnectionKeeper::recoverLost(
    QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* why)
{
    qWarning("The database connection was lost: %s", qPrintable(*why));
    const bool inTransaction = m_transaction.open;
    m_transaction.lost = inTransaction;
    QString reopenWhy;
    if (!reconnect(&reopenWhy)) {
        *why += u'\n' % reopenWhy;
        return false;
    }
    if (inTransaction) {
        m_notices.setPending(DbMessages::connectionDropped());
        return false;
    }
    if (execute(query, sql, params))
        return true;
    *why = query.lastError().text();
    noteFailure(query.lastError(), !m_db.isOpen(), why);
    return false;
}

bool ConnectionKeeper::ensureOpen(QString* why)
{
    if (m_db.isOpen())
        return true;
    if (!m_dialect) {
        *why = u"数据库未连接"_s;
        return false;
    }
    return reconnect(why);
}

bool ConnectionKeeper::reconnect(QString* why)
{
    if (!m_holdOff.hasExpired()) {
        *why = m_reconnectError;
        noteServerAway();
        return false;
    }
    if (!reopenConnection(m_db, why)) {
        qWarning("Reconnecting to the database failed: %s", qPrintable(*why));
        m_reconnectError = *why;
        m_holdOff.setRemainingTime(HoldOffMs);
        noteServerAway();
        return false;
    }
    qWarning("Reconnected to the database");
    runSessionStatements();
    return true;
}

void ConnectionKeeper::runSessionStatements()
{
    for (const QString& statement : std::as_const(m_sessionStatements)) {
        QSqlQuery q(m_db);
        // A setting that cannot be made leaves the engine's default, which works, only less well.
        if (!q.exec(statement))
            qWarning("%s failed: %s", qPrintable(statement), qPrintable(q.lastError().text()));
    }
}

// What the next failure message tells the operator: that the server is away, that another workstation
// holds the lock, why the archive's file could not be written (then also the reason in `why`), or nothing
// special (the caller's own message stands).
void ConnectionKeeper::noteFailure(const QSqlError& error, bool connectionLost, QString* why)
{
    if (connectionLost) {
        noteServerAway();
        return;
    }
    if (m_dialect && m_dialect->isBusy(error)) {
        m_notices.setPending(DbMessages::anotherSaving());
        return;
    }
    const QString reason = storageReason(error);
    if (reason.isEmpty()) {
        m_notices.setPending({});
        return;
    }
    m_notices.setPending(reason, ConnectionNotices::Kind::Reason);
    *why = reason;
}

bool ConnectionKeeper::begin(QString* why)
{
    if (m_transaction.open) {
        *why = u"已有一个事务在进行，不能再开始一个"_s;
        qWarning("A transaction was begun inside another one");
        return false;
    }
    if (const QString refused = writeRefusal(); !refused.isEmpty()) {
        *why = refused;
        return false;
    }
    if (!ensureOpen(why))
        return false;
    // Through the connection itself, so that its lastError() tells callers why a begin failed.
    auto begin = [this] {
        const QSqlQuery begun = m_db.exec(m_dialect->beginStatement());
        return !m_db.lastError().isValid();
    };
    bool ok = begin();
    // Nothing had begun on a connection found dropped: it is opened again and the begin repeated.
    if (!ok && !m_db.isOpen())
        ok = reconnect(why) && begin();
    if (!ok) {
        if (m_db.isOpen())
            *why = m_db.lastError().text();
        noteFailure(m_db.lastError(), !m_db.isOpen(), why);
        return false;
    }
    m_transaction = Transaction();
    m_transaction.open = true;
    return true;
}

bool ConnectionKeeper::commit(QString* why)
{
    if (m_transaction.failed) {
        *why = m_transaction.firstError;
        rollback();
        return false;
    }
    if (m_db.commit()) {
        m_transaction = Transaction();
        m_notices.clear();
        return true;
    }
    // The driver keeps the commit's error for callers (and the log); the rollback runs apart from it.
    const QSqlError failure = m_db.lastError();
    *why = failure.text();
    m_transaction.failed = true;
    if (!m_db.isOpen()) {
        m_transaction.lost = true;
        QString reopenWhy;
        if (reconnect(&reopenWhy))
            m_notices.setPending(DbMessages::connectionDropped());
    } else {
        noteFailure(failure, false, why);
    }
    m_transaction.firstError = *why;
    rollback();
    return false;
}

void ConnectionKeeper::rollback()
{
    if (m_transaction.open && !m_transaction.lost && m_db.isOpen()) {
        // Apart from the driver, whose last error stays the one that made the transaction fail. After a
        // failure the engine may have rolled back by itself already; this one then fails harmlessly.
        QSqlQuery q(m_db);
        if (!q.exec(u"ROLLBACK"_s) && m_transaction.firstError.isEmpty())
            qWarning("Rolling back failed: %s", qPrintable(q.lastError().text()));
    }
    m_transaction = Transaction();
}
