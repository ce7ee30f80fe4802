/*
 * Builds benchmark archives and dumps tables as CSV. writeArchive opens a fresh SQLite file
 * through the program's own Database with settings in a temporary folder, inserts the generated
 * rows in one transaction, commits, then runs the dialect's optimisation statements.
 * exportTablesAsCsv opens an SQLite file on its own connection and writes each named table through
 * exportTableAsCsv. Failures in the archive path go back through the error string; the CSV path
 * prints them to stderr.
 */
#include "archive.h"

#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/demoarchive.h"
#include "schema/dialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// Runs one statement; on failure the statement text comes before the driver's message, so the
// caller learns which step failed. error must not be null.
bool exec(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = sql % u": "_s % q.lastError().text();
    return false;
}

} // namespace

bool writeArchive(const ArchiveSpec& spec, QString* error)
{
    // Without this, open would reuse an old file and the rows would be added to it.
    QFile::remove(spec.file);
    // The settings file lives in a folder removed on return.
    QTemporaryDir home;
    AppIni ini(home.filePath(u"config.ini"_s));
    // Any question Database raises is printed and declined.
    ConsolePrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.sqliteFile = QFileInfo(spec.file).absoluteFilePath();
    target.createIfMissing = true;
    if (!database.open(target, error))
        return false;
    QSqlDatabase& db = database.connection();
    // A failure before the commit returns at once with the driver's text.
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    if (!insertDemoRows(database, {spec.customers, spec.recordsPerCustomer}, 0, archiveToday(), {}, error))
        return false;
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    // These run after the commit, outside the transaction; the first failing one stops the loop.
    for (const QString& sql : database.dialect().optimizeStatements()) {
        if (!exec(db, sql, error))
            return false;
    }
    // Cleared so a caller reusing the string sees nothing after success.
    error->clear();
    return true;
}

namespace
{

// NULL becomes an empty field and every other value is quoted with inner quotes doubled, so a"b is
// written as "a""b" and an empty string as "", apart from NULL.
QString csvValue(const QVariant& v)
{
    if (v.isNull())
        return {};
    QString text = v.toString();
    return u'"' % text.replace(u'"', u"\"\""_s) % u'"';
}

} // namespace

bool exportTableAsCsv(QSqlDatabase& db, const QString& table, const QString& file)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(out.errorString()));
        return false;
    }
    QTextStream stream(&out);
    QSqlQuery q(db);
    // Rows are read once in order, so the driver need not keep earlier ones.
    q.setForwardOnly(true);
    if (!q.exec(u"select * from "_s % table)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    // Header names are written unquoted, e.g. F_ID,name.
    const QSqlRecord record = q.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    stream << names.join(u',') << u'\n';
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < record.count(); ++i)
            values << csvValue(q.value(i));
        stream << values.join(u',') << u'\n';
    }
    stream.flush();
    // A write error during flush shows up only here.
    return stream.status() == QTextStream::Ok;
}

bool exportTablesAsCsv(const QString& sqliteFile, const QString& folder, const QStringList& tables)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"export"_s);
    db.setDatabaseName(sqliteFile);
    if (!db.open()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sqliteFile), qPrintable(db.lastError().text()));
        return false;
    }
    for (const QString& table : tables) {
        // The first failing table stops the loop; files already written stay.
        if (!exportTableAsCsv(db, table, folder % u'/' % table % u".csv"_s))
            return false;
    }
    return true;
}
