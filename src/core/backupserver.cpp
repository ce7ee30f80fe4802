// Restoring a PostgreSQL archive from a backup file: every table emptied and filled again through COPY in
// one transaction, the indexes built once afterwards.
#include "core/backupfiles.h"
#include "core/database.h"
#include "schema/dialect.h"
#include "schema/tables.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringBuilder>
#include <libpq-fe.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace BackupFiles
{

namespace
{

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QVariant readValue(sqlite3_stmt* statement, int column, ColumnKind kind, const SqlDialect& dialect)
{
    const bool null = sqlite3_column_type(statement, column) == SQLITE_NULL;
    switch (kind) {
    case ColumnKind::Key:
    case ColumnKind::Long:
        return null ? QVariant(QMetaType::fromType<qlonglong>())
                    : QVariant(sqlite3_column_int64(statement, column));
    case ColumnKind::Double:
        return null ? QVariant(QMetaType::fromType<double>())
                    : QVariant(sqlite3_column_double(statement, column));
    case ColumnKind::Bool:
        return null ? QVariant(QMetaType::fromType<bool>())
                    : QVariant(sqlite3_column_int64(statement, column) != 0);
    case ColumnKind::Date:
    case ColumnKind::Text:
    case ColumnKind::Memo:
        break;
    }
    if (null)
        return QVariant(QMetaType::fromType<QString>());
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const QString value = QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    if (kind != ColumnKind::Date)
        return value;
    const QDateTime when = SqlDialect::readDateTime(value);
    return when.isValid() ? dialect.bindable(when) : QVariant(QMetaType::fromType<QString>());
}

struct ServerCopy {
    Database& database;
    qint64 done = 0;
    qint64 total = 0;
    const BackupProgress& progress;
};

// One value in COPY's text format: \N for null, the special characters escaped.
void appendCopyValue(QByteArray& line, const QVariant& value, ColumnKind kind)
{
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    switch (kind) {
    case ColumnKind::Key:
    case ColumnKind::Long:
        line += QByteArray::number(value.toLongLong());
        return;
    case ColumnKind::Double:
        line += QByteArray::number(value.toDouble(), 'g', 17);
        return;
    case ColumnKind::Bool:
        line += value.toBool() ? "t" : "f";
        return;
    case ColumnKind::Date:
    case ColumnKind::Text:
    case ColumnKind::Memo:
        break;
    }
    for (const char c : value.toString().toUtf8()) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        default:
            line += c;
        }
    }
}

// The server's answer to the end of a COPY; false with its words.
bool finishCopy(PGconn* conn, const char* refusal, const QString& table, QString* error)
{
    bool ok = PQputCopyEnd(conn, refusal) == 1;
    while (PGresult* result = PQgetResult(conn)) {
        ok = ok && PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok && !refusal && error && error->isEmpty())
            *error = u"无法写入数据表 %1：%2"_s.arg(table, QString::fromUtf8(PQresultErrorMessage(result)));
        PQclear(result);
    }
    return ok;
}

// One table's rows from the file into the server through COPY, a megabyte at a time.
bool copyTableByCopy(
    PGconn* conn, SqliteFile& file, const TableDef& table, ServerCopy& copy, QString* error, bool* cancelled)
{
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name.toString();
    const QString tableName = table.name.toString();
    sqlite3_stmt* statement = nullptr;
    const QByteArray select = (u"SELECT "_s % names.join(u", "_s) % u" FROM "_s % tableName).toUtf8();
    if (sqlite3_prepare_v2(file.handle(), select.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return fail(error, u"无法读取备份文件（%1）"_s.arg(file.errorText()));
    const QByteArray start
        = (u"COPY "_s % tableName % u" ("_s % names.join(u", "_s) % u") FROM STDIN"_s).toUtf8();
    PGresult* started = PQexec(conn, start.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    if (!copying)
        fail(error,
            u"无法写入数据表 %1：%2"_s.arg(tableName, QString::fromUtf8(PQresultErrorMessage(started))));
    PQclear(started);
    if (!copying) {
        sqlite3_finalize(statement);
        return false;
    }
    const SqlDialect& dialect = copy.database.dialect();
    QByteArray buffer;
    bool ok = true;
    int rc = SQLITE_ROW;
    qint64 rows = 0;
    while (ok && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < int(names.size()); ++i) {
            if (i > 0)
                buffer += '\t';
            const ColumnKind kind = table.columns[size_t(i)].kind;
            appendCopyValue(buffer, readValue(statement, i, kind, dialect), kind);
        }
        buffer += '\n';
        ++copy.done;
        if (++rows % 2000 == 0 && copy.progress && !copy.progress(copy.done, copy.total))
            ok = !(*cancelled = true);
        if (ok && buffer.size() >= (1 << 20)) {
            ok = PQputCopyData(conn, buffer.constData(), int(buffer.size())) == 1;
            buffer.clear();
        }
    }
    if (ok && rc != SQLITE_DONE)
        ok = fail(error, u"无法读取备份文件（%1）"_s.arg(file.errorText()));
    sqlite3_finalize(statement);
    if (ok && !buffer.isEmpty())
        ok = PQputCopyData(conn, buffer.constData(), int(buffer.size())) == 1;
    // A refused end makes the server drop what was sent; the transaction is rolled back by the caller.
    const bool ended = finishCopy(conn, ok ? nullptr : "cancelled", tableName, error);
    if (ok && !ended && error && error->isEmpty())
        fail(error, u"无法写入数据表 %1：%2"_s.arg(tableName, QString::fromUtf8(PQerrorMessage(conn))));
    return ok && ended;
}

// The indexes of the program's tables that no constraint owns, dropped with their definitions kept: they
// are built again once the rows are in, inside the same transaction. Building an index once is far
// quicker than keeping it up row by row, the trigram indexes of the customer search above all.
bool dropLooseIndexes(Database& database, QStringList& definitions, QString* error)
{
    QStringList tables;
    for (const TableDef& table : schemaTables())
        tables << table.name.toString().toLower();
    QSqlQuery q;
    QString why;
    if (!database.run(q,
            u"select i.relname, pg_get_indexdef(i.oid) from pg_index x "
            "join pg_class i on i.oid = x.indexrelid join pg_class t on t.oid = x.indrelid "
            "join pg_namespace n on n.oid = t.relnamespace "
            "where n.nspname = current_schema() and t.relname = any(string_to_array(:tables, ',')) "
            "and not exists (select 1 from pg_constraint c where c.conindid = i.oid)"_s,
            {{u"tables"_s, tables.join(u',')}}, &why))
        return fail(error, why);
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
        definitions << q.value(1).toString();
    }
    for (const QString& name : std::as_const(names)) {
        if (!database.run(q, u"DROP INDEX \""_s % name % u'"', {}, &why))
            return fail(error, why);
    }
    return true;
}

} // namespace

// PostgreSQL: every table emptied and filled from the file in one transaction of the program's
// connection, the key sequences set past the restored keys.
bool replaceServer(Database& database, const QString& source, qint64 total, const BackupProgress& progress,
    QString* error, bool* cancelled)
{
    PGconn* conn = postgresHandle(database.connection());
    if (!conn)
        return fail(error, u"数据库未连接。"_s);
    SqliteFile file;
    if (!file.open(source, SqliteFile::Mode::ReadOnly))
        return fail(error, u"无法打开备份文件（%1）"_s.arg(file.errorText()));
    DbTransaction transaction(database);
    if (!transaction.started())
        return fail(error, transaction.error());
    QStringList tables;
    for (const TableDef& table : schemaTables())
        tables << table.name.toString();
    QSqlQuery q;
    QString why;
    QStringList indexes;
    if (!database.run(q, u"TRUNCATE TABLE "_s % tables.join(u", "_s), {}, &why)
        || !dropLooseIndexes(database, indexes, &why))
        return fail(error, why);
    ServerCopy copy {database, 0, total, progress};
    for (const TableDef& table : schemaTables()) {
        q.finish(); // COPY goes past Qt on the same connection: nothing of Qt's may be pending
        if (!copyTableByCopy(conn, file, table, copy, error, cancelled))
            return false;
        for (const ColumnDef& column : table.columns) {
            if (column.kind != ColumnKind::Key)
                continue;
            const QString key = column.name.toString();
            if (!database.run(q,
                    u"select setval(pg_get_serial_sequence(:t, :c), (select coalesce(max("_s % key
                        % u"), 0) + 1 from "_s % table.name.toString() % u"), false)"_s,
                    {{u"t"_s, table.name.toString().toLower()}, {u"c"_s, key.toLower()}}, &why))
                return fail(error, why);
        }
    }
    for (const QString& index : std::as_const(indexes)) {
        if (!database.run(q, index, {}, &why))
            return fail(error, why);
    }
    if (!transaction.commit())
        return fail(error, transaction.error());
    for (const QString& s : database.dialect().optimizeStatements())
        database.run(q, s, {}, nullptr);
    return true;
}

} // namespace BackupFiles
