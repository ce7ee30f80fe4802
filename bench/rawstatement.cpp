/*
 * Times one SQL statement through the native SQLite or libpq handle beneath the Qt connection,
 * bypassing the Qt query layer. rawStatementMillis chooses the engine by which handle the
 * connection yields. Each path binds the :name parameters through the dialect's bindable
 * conversion, runs the statement to its end and returns elapsed milliseconds, or -1 with *error
 * set. The SQLite time includes preparing, binding and reading every cell. The PostgreSQL time
 * starts after placeholders are rewritten and values are turned to text.
 */
#include "rawstatement.h"

#include "core/nativehandles.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QStringBuilder>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

const QRegularExpression& placeholder()
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression pattern(u":([A-Za-z_][A-Za-z0-9_]*)"_s);
    return pattern;
}

double sqliteMillis(
    sqlite3* db, const QString& sql, const SqlParams& params, const SqlDialect& dialect, QString* error)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return -1;
    }
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i) {
        // SQLite reports each name with its leading colon; mid(1) drops it to match the keys of
        // params.
        const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(statement, i)).mid(1);
        const QVariant v = dialect.bindable(params.value(name));
        if (v.isNull())
            sqlite3_bind_null(statement, i);
        else if (v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::Int
            || v.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(statement, i, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(statement, i, v.toDouble());
        else {
            const QByteArray s = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since s ends with this branch.
            sqlite3_bind_text(statement, i, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        }
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Asking every column for its text makes the time include converting each cell, as a
        // reader of the rows would.
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            sqlite3_column_text(statement, c);
    }
    sqlite3_finalize(statement);
    // The statement is finalized before the check, so it is released on both outcomes.
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

double postgresMillis(
    PGconn* db, const QString& sql, const SqlParams& params, const SqlDialect& dialect, QString* error)
{
    // :name becomes $n; every value goes as text, as the engine would read it.
    QStringList order;
    QString text = sql;
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = placeholder().match(text, from)).hasMatch()) {
        if (m.capturedStart() > 0 && text[m.capturedStart() - 1] == u':') { // a cast, "x::text"
            from = m.capturedEnd();
            continue;
        }
        if (!order.contains(m.captured(1)))
            order << m.captured(1);
        // Repeated names reuse their first number: ":a, :b, :a" becomes "$1, $2, $1". The search
        // resumes after the inserted number, since the text has changed length.
        const QString number = u"$"_s % QString::number(order.indexOf(m.captured(1)) + 1);
        text.replace(m.capturedStart(), m.capturedLength(), number);
        from = m.capturedStart() + number.size();
    }
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    for (const QString& name : std::as_const(order)) {
        const QVariant v = dialect.bindable(params.value(name));
        values.push_back(v.typeId() == QMetaType::Bool ? QByteArray(v.toBool() ? "true" : "false")
                                                       : v.toString().toUtf8());
        pointers.push_back(v.isNull() ? nullptr : values.back().constData());
    }
    QElapsedTimer timer;
    timer.start();
    // No parameter types are passed, so the server infers them; result format 0 asks for text.
    PGresult* result = PQexecParams(
        db, text.toUtf8().constData(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
    // Only a row-returning result counts as success; any other status is reported with the
    // server's message.
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok)
        *error = QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
    return ok ? timer.nsecsElapsed() / 1e6 : -1;
}

} // namespace

double rawStatementMillis(Database& database, const QString& sql, const SqlParams& params, QString* error)
{
    // SQLite is tried first, then PostgreSQL; a connection giving neither handle yields -1.
    if (sqlite3* lite = sqliteHandle(database.connection()))
        return sqliteMillis(lite, sql, params, database.dialect(), error);
    if (PGconn* server = postgresHandle(database.connection()))
        return postgresMillis(server, sql, params, database.dialect(), error);
    *error = u"unknown driver"_s;
    return -1;
}
