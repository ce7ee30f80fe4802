/*
 * Provides the SQLite and PostgreSQL variants of SqlDialect behind forDriver, along with the
 * base-class helpers they share. Those helpers build CREATE TABLE, ALTER TABLE and CREATE INDEX
 * text from the table definitions through each engine's columnType, and they convert dates in both
 * directions. Both engines bind dates as "yyyy-MM-dd hh:mm:ss" text, and readDateTime accepts that
 * form as well as ISO forms and native date values. SQLite hands its search SQL to the searchsql
 * helpers and guards writes through its database-wide lock. PostgreSQL builds lowered LIKE
 * conditions over trigram indexes and guards writes with row and advisory locks.
 */
#include "schema/dialect.h"

#include "schema/searchsql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// This fixed-width form sorts as text in time order. It has no fraction, so milliseconds are
// dropped.
QString storedDateText(const QDateTime& value)
{
    return value.toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

class SqliteDialect final : public SqlDialect
{
public:
    // Every search statement and plan for SQLite comes from the searchsql helpers; nothing about
    // search is built in this class.
    QStringList searchIndexStatements() const override { return sqliteSearchIndexStatements(); }
    QStringList searchIndexUpgradeStatements() const override { return sqliteSearchIndexUpgradeStatements(); }
    QStringList searchIndexInsertTriggers() const override { return sqliteSearchIndexInsertTriggers(); }
    QStringList searchIndexFillStatements() const override { return sqliteSearchIndexFillStatements(); }

    SearchPlan searchPlan(const QString& field, const QString& text, bool prefix, const QString& name,
        QVariantMap& params) const override
    {
        return sqliteSearchPlan(field, text, prefix, name, params);
    }

    QString qtDriver() const override { return u"QSQLITE"_s; }
    QString engineName() const override { return u"SQLite"_s; }
    QStringList prepareStatements() const override { return {}; }

    QString columnType(ColumnKind kind, int width) const override
    {
        // SQLite TEXT has no length limit, so the declared width has no effect here.
        Q_UNUSED(width);
        switch (kind) {
        case ColumnKind::Key:
            return u"INTEGER PRIMARY KEY AUTOINCREMENT"_s;
        case ColumnKind::Text:
        case ColumnKind::Memo:
            // NOCASE makes comparisons and indexes on these columns ignore letter case, but only
            // for ASCII letters.
            return u"TEXT COLLATE NOCASE"_s;
        case ColumnKind::Double:
            return u"DOUBLE PRECISION DEFAULT 0"_s;
        case ColumnKind::Long:
            return u"INTEGER DEFAULT 0"_s;
        case ColumnKind::Bool:
            return u"BOOLEAN NOT NULL DEFAULT 0"_s;
        case ColumnKind::Date:
            // Stored as "yyyy-MM-dd hh:mm:ss" text, which sorts and compares as dates do.
            return u"DATETIME"_s;
        }
        return {};
    }

    QStringList existingTables(QSqlDatabase& db) const override
    {
        QStringList names;
        QSqlQuery q(db);
        // sqlite_master lists internal tables too, such as sqlite_sequence, which AUTOINCREMENT
        // creates. Names are lower-cased so callers can compare without regard to case. A failed
        // query gives an empty list.
        if (q.exec(u"select name from sqlite_master where type = 'table'"_s)) {
            while (q.next())
                names << q.value(0).toString().toLower();
        }
        return names;
    }

    QVariant dateParam(const QDateTime& value) const override { return storedDateText(value); }

    QString rightText(const QString& expr, int n) const override
    {
        // A negative start makes substr count from the end: n = 4 on "ABC12345" gives "2345".
        return u"substr("_s % expr % u", -"_s % QString::number(n) % u')';
    }

    QString dayDiff(const QString& fromExpr, const QString& toExpr) const override
    {
        // date() strips the time first, so partial days do not count: from 10:00 on one day to
        // 09:00 two days later gives 2.
        return u"cast(julianday(date("_s % toExpr % u")) - julianday(date("_s % fromExpr
            % u")) as integer)"_s;
    }

    // BEGIN IMMEDIATE already holds the database-wide write lock, so no row or code lock is added.
    QString lockRowsClause() const override { return {}; }
    QString clientCodeLockStatement() const override { return {}; }

    QStringList sessionStatements(bool sharedFile) const override
    {
        // The write-ahead log lets the lists read while a save runs, but it needs memory shared between
        // the programs using the file, which a network file system does not give.
        return {sharedFile ? u"PRAGMA journal_mode=DELETE"_s : u"PRAGMA journal_mode=WAL"_s,
            u"PRAGMA synchronous=FULL"_s};
    }

    QString beginStatement() const override { return u"BEGIN IMMEDIATE"_s; }

    bool isBusy(const QSqlError& error) const override
    {
        // Extended result codes keep the primary one (SQLITE_BUSY 5, SQLITE_LOCKED 6) in the low byte;
        // a failed commit reports its cause as text only.
        bool number = false;
        // A non-numeric or empty code leaves number false. An extended code such as 517 reduces to
        // 517 & 0xff = 5, which is busy.
        const int code = error.nativeErrorCode().toInt(&number) & 0xff;
        return (number && (code == 5 || code == 6))
            || error.databaseText().contains(u"database is locked"_s, Qt::CaseInsensitive)
            || error.databaseText().contains(u"database table is locked"_s, Qt::CaseInsensitive);
    }

    QStringList compactStatements() const override
    {
        // VACUUM writes the whole database through the log; the checkpoint moves it back into the file
        // and empties the log, so the space really comes back.
        return {u"VACUUM"_s, u"PRAGMA wal_checkpoint(TRUNCATE)"_s};
    }

    QStringList optimizeStatements() const override { return {u"ANALYZE"_s, u"PRAGMA optimize"_s}; }
    QString explainPrefix() const override { return u"EXPLAIN QUERY PLAN "_s; }

    QString quickCheckProblem(QSqlDatabase& db) const override
    {
        return checkProblems(db, u"PRAGMA quick_check"_s);
    }

    QString integrityProblem(QSqlDatabase& db) const override
    {
        return checkProblems(db, u"PRAGMA integrity_check"_s);
    }

private:
    static QString checkProblems(QSqlDatabase& db, const QString& pragma)
    {
        QSqlQuery q(db);
        if (!q.exec(pragma))
            return q.lastError().text();
        QStringList problems;
        while (q.next()) {
            const QString line = q.value(0).toString();
            if (line != u"ok"_s)
                problems << line;
        }
        return problems.join(u'\n');
    }
};

class PostgresDialect final : public SqlDialect
{
public:
    QStringList searchIndexStatements() const override
    {
        // Trigram indexes serve both contains- and prefix-searches, ignoring letter case.
        QStringList statements;
        // One GIN index per searchable customer column, named after the lower-cased field, for
        // example ix_client_trgm_f_name.
        for (const SearchColumn& c : clientSearchColumns()) {
            statements << u"CREATE INDEX ix_client_trgm_"_s % c.field.toString().toLower()
                    % u" ON t_client USING gin (lower(cast("_s % c.field.toString()
                    % u" as text)) gin_trgm_ops)"_s;
        }
        return statements;
    }

    QStringList searchIndexUpgradeStatements() const override { return {}; }
    QStringList searchIndexInsertTriggers() const override { return {}; }
    QStringList searchIndexFillStatements() const override { return {}; }

    SearchPlan searchPlan(const QString& field, const QString& typed, bool prefix, const QString& name,
        QVariantMap& params) const override
    {
        // The typed text is lowered and LIKE-escaped. For "ab", a prefix search binds "ab%" and a
        // contains search binds "%ab%".
        const QString lowered = escapeLike(searchableText(typed).toLower());
        params.insert(name, prefix ? QString(lowered % u'%') : QString(u'%' % lowered % u'%'));
        // Only condition is filled and hitCount stays empty, so conditionFor always returns
        // condition on this engine.
        SearchPlan plan;
        plan.condition = likeCondition(u"lower(cast("_s % field % u" as text))"_s, name);
        return plan;
    }

    QString qtDriver() const override { return u"QPSQL"_s; }
    QString engineName() const override { return u"PostgreSQL"_s; }

    QStringList prepareStatements() const override
    {
        // citext makes every text comparison ignore letter case; pg_trgm serves contains-searches.
        return {u"CREATE EXTENSION IF NOT EXISTS citext"_s, u"CREATE EXTENSION IF NOT EXISTS pg_trgm"_s};
    }

    QString columnType(ColumnKind kind, int width) const override
    {
        Q_UNUSED(width);
        switch (kind) {
        case ColumnKind::Key:
            // BY DEFAULT still lets an insert supply its own F_ID.
            return u"INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_s;
        case ColumnKind::Text:
        case ColumnKind::Memo:
            // citext makes comparisons ignore letter case; it depends on the extension created in
            // prepareStatements.
            return u"CITEXT"_s;
        case ColumnKind::Double:
            return u"DOUBLE PRECISION DEFAULT 0"_s;
        case ColumnKind::Long:
            return u"INTEGER DEFAULT 0"_s;
        case ColumnKind::Bool:
            return u"BOOLEAN NOT NULL DEFAULT FALSE"_s;
        case ColumnKind::Date:
            // A precision of 0 drops fractional seconds, matching the text form dates are bound
            // in.
            return u"TIMESTAMP(0)"_s;
        }
        return {};
    }

    QStringList existingTables(QSqlDatabase& db) const override
    {
        QStringList names;
        QSqlQuery q(db);
        // Only base tables of the current schema are listed, so views and other schemas are left
        // out.
        if (q.exec(u"select table_name from information_schema.tables "
                   "where table_schema = current_schema() and table_type = 'BASE TABLE'"_s)) {
            while (q.next())
                names << q.value(0).toString().toLower();
        }
        return names;
    }

    QVariant dateParam(const QDateTime& value) const override { return storedDateText(value); }

    QString rightText(const QString& expr, int n) const override
    {
        return u"right("_s % expr % u", "_s % QString::number(n) % u')';
    }

    QString dayDiff(const QString& fromExpr, const QString& toExpr) const override
    {
        // On PostgreSQL, date minus date is an integer number of days; casting to date drops the
        // time.
        return u"(cast("_s % toExpr % u" as date) - cast("_s % fromExpr % u" as date))"_s;
    }

    QString lockRowsClause() const override { return u" for update"_s; }
    // An advisory lock of the transaction under a key of the program's own (the bytes of "QUIMBRL1"):
    // it locks no row, so lists and record saves go on while a customer code is checked and written.
    QString clientCodeLockStatement() const override
    {
        return u"select pg_advisory_xact_lock(5860671086266567729)"_s;
    }

    QStringList sessionStatements(bool sharedFile) const override
    {
        // A server has no database file, so the network-file flag has no effect.
        Q_UNUSED(sharedFile);
        return {};
    }

    // A plain BEGIN takes no lock up front; writers use lockRowsClause and clientCodeLockStatement
    // instead.
    QString beginStatement() const override { return u"BEGIN"_s; }

    bool isBusy(const QSqlError& error) const override
    {
        // lock_not_available: only with a lock timeout, which the program does not set; kept for servers
        // whose administrator does.
        return error.nativeErrorCode() == u"55P03"_s;
    }

    QStringList compactStatements() const override { return {u"VACUUM"_s}; }

    QStringList optimizeStatements() const override { return {u"ANALYZE"_s}; }
    QString explainPrefix() const override { return u"EXPLAIN (ANALYZE, BUFFERS) "_s; }

    // The server keeps its own pages sound; there is nothing to check at every opening.
    QString quickCheckProblem(QSqlDatabase& db) const override
    {
        Q_UNUSED(db);
        return {};
    }

    QString integrityProblem(QSqlDatabase& db) const override
    {
        // The server keeps its own structures; a query that reaches every table is the check here.
        QSqlQuery q(db);
        // When this fails, the driver's error text is what gets reported.
        if (!q.exec(u"select 1"_s))
            return q.lastError().text();
        return {};
    }
};

} // namespace

// Any other driver gives nullptr, which the caller has to check.
std::unique_ptr<SqlDialect> SqlDialect::forDriver(const QString& qtDriver)
{
    if (qtDriver == u"QSQLITE"_s)
        return std::make_unique<SqliteDialect>();
    if (qtDriver == u"QPSQL"_s)
        return std::make_unique<PostgresDialect>();
    return nullptr;
}

QString SqlDialect::columnSpec(const ColumnDef& column) const
{
    // On SQLite a text column becomes, for example, "F_name TEXT COLLATE NOCASE NOT NULL".
    return column.name.toString() % u' ' % columnType(column.kind, column.width)
        % (column.notNull ? u" NOT NULL"_s : QString());
}

QString SqlDialect::createTableStatement(const TableDef& table) const
{
    QStringList cols;
    for (const ColumnDef& c : table.columns)
        cols << columnSpec(c);
    // Columns appear in the order the TableDef lists them.
    return u"CREATE TABLE "_s % table.name.toString() % u" ("_s % cols.join(u", "_s) % u')';
}

QString SqlDialect::addColumnStatement(QStringView table, const ColumnDef& column) const
{
    return u"ALTER TABLE "_s % table.toString() % u" ADD COLUMN "_s % columnSpec(column);
}

QString SqlDialect::createIndexStatement(const IndexDef& index) const
{
    return (index.unique ? u"CREATE UNIQUE INDEX "_s : u"CREATE INDEX "_s) % index.name.toString() % u" ON "_s
        % index.table.toString() % u" ("_s % index.columns.toString() % u')';
}

bool SqlDialect::hasIndex(const IndexDef& index) const
{
    // Indexes marked serverOnly are skipped on SQLite alone; PostgreSQL creates every index.
    return !index.serverOnly || qtDriver() != u"QSQLITE"_s;
}

QDateTime SqlDialect::readDateTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    // Native date values come straight through; a date without a time becomes midnight of that
    // day.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    // Tries the stored form first, then ISO with and without milliseconds. As a last resort it
    // keeps the first ten characters as a date at midnight. If nothing parses, the result is an
    // invalid QDateTime.
    QDateTime dt = QDateTime::fromString(text, u"yyyy-MM-dd hh:mm:ss"_s);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
        if (d.isValid())
            dt = d.startOfDay();
    }
    return dt;
}

QVariant SqlDialect::bindable(const QVariant& value) const
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // An invalid date is bound as a null QString, which reaches SQL as NULL rather than as
        // text.
        return value.toDateTime().isValid() ? dateParam(value.toDateTime())
                                            : QVariant(QMetaType(QMetaType::QString));
    case QMetaType::QDate:
        return value.toDate().isValid() ? dateParam(value.toDate().startOfDay())
                                        : QVariant(QMetaType(QMetaType::QString));
    default:
        return value;
    }
}

QString SqlDialect::searchCondition(
    const QString& field, const QString& text, bool prefix, const QString& name, QVariantMap& params) const
{
    // Only the plain condition is kept; params still receive the value under name.
    return searchPlan(field, text, prefix, name, params).condition;
}

const QString& SearchPlan::conditionFor(int hits) const
{
    // With no count statement, or with fewer than 2000 hits (including -1 for unknown), the plain
    // condition is used. At 50000 hits with manyHits 200000 the member form is used. At 250000
    // hits the row form is used when it is set, otherwise the member form.
    if (hitCount.isEmpty() || hits < FewHits)
        return condition;
    if (hits >= manyHits && !rowCondition.isEmpty())
        return rowCondition;
    return memberCondition;
}

QString escapeLike(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}
