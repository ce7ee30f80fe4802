#pragma once

#include "schema/tables.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSqlDatabase;
class QSqlError;

// The ways to find the customers of one search. The condition alone is always right; an engine whose
// search index orders rows by something else than the list fills in the rest, because a list in code
// order that reads its first page through the index must fetch and sort every match first.
struct SearchPlan {
    // Counts below this read the matches through the index and sort them: few rows to fetch.
    static constexpr int FewHits = 2000;
    // From this count on, the list is read in its own order checking each row: a page of matches
    // turns up within a few thousand rows, while a set of all the matches would take longer to make.
    // A full-text match makes its set fast, and counting the whole list by the set reads the index
    // alone, where checking each row reads every row: a fifth of an archive of a million. A prefix
    // makes its set from an index range at more cost (and counting the list read every row before the
    // serial number had its index): three in a hundred.
    static constexpr int ManyHits = 200000;
    static constexpr int ManyPrefixHits = 30000;

    QString condition;
    // A statement giving the number of matching customers, counted up to manyHits; empty when the
    // condition is the only form.
    QString hitCount;
    int manyHits = ManyHits;
    // Holds for the matches, looked up in a set made once from the index; the list is read in its
    // own order (FewHits up to manyHits).
    QString memberCondition;
    // Holds for the matches, checked on each row as the list is read in its own order (manyHits and
    // more); empty where only the index gives the same answer, then memberCondition serves.
    QString rowCondition;

    // The form for the given count of matches (-1: unknown).
    const QString& conditionFor(int hits) const;
};

// Everything that differs between the embedded SQLite database and a PostgreSQL server. It is
// chosen once when the connection opens; nothing else in the program asks which engine it is on.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    // "QSQLITE" or "QPSQL"; nullptr for any other driver.
    static std::unique_ptr<SqlDialect> forDriver(const QString& qtDriver);

    virtual QString qtDriver() const = 0;
    // A short name for messages and the administrator's tool.
    virtual QString engineName() const = 0;

    // Statements that prepare a new, empty database before the tables are created.
    virtual QStringList prepareStatements() const = 0;
    virtual QString columnType(ColumnKind kind, int width) const = 0;
    QString createTableStatement(const TableDef& table) const;
    QString addColumnStatement(QStringView table, const ColumnDef& column) const;
    QString createIndexStatement(const IndexDef& index) const;
    // Whether this engine has the index (see IndexDef::serverOnly).
    bool hasIndex(const IndexDef& index) const;

    // Indexes (and, on SQLite, the full-text tables with their triggers) for the customer list's searches.
    virtual QStringList searchIndexStatements() const = 0;
    // What brings the search indexes of a version 5 database up to searchIndexStatements(), indexing
    // the customers already there.
    virtual QStringList searchIndexUpgradeStatements() const = 0;
    // For a bulk insert into t_client: the triggers that index each inserted customer, which it may drop
    // for the length of its transaction, and the statements that then index every customer whose F_ID
    // is above :fromId in one pass (before the triggers are made again from searchIndexStatements()).
    virtual QStringList searchIndexInsertTriggers() const = 0;
    virtual QStringList searchIndexFillStatements() const = 0;

    // A condition on t_client that holds where the field contains the text (taken literally, letter
    // case ignored), or starts with it when prefix is set; its value is added to params under name.
    // An empty text matches every row whose field is not null.
    QString searchCondition(const QString& field, const QString& text, bool prefix, const QString& name,
        QVariantMap& params) const;
    // The same condition in the forms that read a list ordered by something else than the search's
    // index fastest, and how to choose between them; see SearchPlan.
    virtual SearchPlan searchPlan(const QString& field, const QString& text, bool prefix, const QString& name,
        QVariantMap& params) const = 0;

    // The names of the program's tables that exist, lower-cased.
    virtual QStringList existingTables(QSqlDatabase& db) const = 0;

    // Dates go into statements as parameters in the form the engine stores.
    virtual QVariant dateParam(const QDateTime& value) const = 0;
    // Turns a date and time read from the engine into a QDateTime (null for NULL).
    static QDateTime readDateTime(const QVariant& value);
    // Converts every QDate and QDateTime in a parameter value to the engine's form.
    QVariant bindable(const QVariant& value) const;

    // The last n characters of a text expression.
    virtual QString rightText(const QString& expr, int n) const = 0;
    // Whole days from the first date expression to the second (negative when the second is earlier).
    virtual QString dayDiff(const QString& fromExpr, const QString& toExpr) const = 0;

    // Appended to a select inside a write transaction (see beginStatement): keeps the rows read from other
    // writers until the transaction ends (empty where the transaction already excludes them).
    virtual QString lockRowsClause() const = 0;
    // Run first inside a write transaction that checks or hands out customer codes: keeps every other
    // such transaction out until this one ends (empty where the write transaction already does).
    virtual QString clientCodeLockStatement() const = 0;

    // Run on every opening of the program's connection, before the schema is brought up to date: how the
    // engine journals and syncs. sharedFile: the database file lies on a network file system.
    virtual QStringList sessionStatements(bool sharedFile) const = 0;
    // Starts a transaction that writes; on SQLite it takes the write lock at once, so that a save waits for
    // another one (the busy timeout) instead of failing when it first writes.
    virtual QString beginStatement() const = 0;
    // Whether the statement failed because another connection holds the lock it needs.
    virtual bool isBusy(const QSqlError& error) const = 0;

    // Reclaim free space; run outside any transaction.
    virtual QStringList compactStatements() const = 0;
    // Put in front of a select to have the engine show its plan instead of the rows (benchmarks).
    virtual QString explainPrefix() const = 0;
    // Refreshes the planner's statistics after schema changes and bulk writes.
    virtual QStringList optimizeStatements() const = 0;
    // A check fast enough for every opening, reading only; gives an empty text when the database is sound.
    virtual QString quickCheckProblem(QSqlDatabase& db) const = 0;
    // Checks the engine's own structures thoroughly; gives an empty text when they are sound.
    virtual QString integrityProblem(QSqlDatabase& db) const = 0;

private:
    // "name type", with the column's NOT NULL.
    QString columnSpec(const ColumnDef& column) const;
};

// The text with "%", "_" and the escape character itself made literal for a LIKE pattern with
// "escape '\'".
QString escapeLike(const QString& text);
