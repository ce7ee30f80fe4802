// The indexes of a table dropped for a large write and made again from their stored definitions.

#include "core/clientimportrebuild.h"

#include "core/database.h"
#include "core/nativehandles.h"

#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// The memory the server may take to sort the rows of an index it makes (for this transaction only):
// with its default a large index is sorted in pieces on disk.
constexpr QStringView serverSortMemory = u"SET LOCAL maintenance_work_mem = '256MB'";

bool onServer(Database& database)
{
    return postgresHandle(database.connection()) != nullptr;
}

QString quotedName(QString name)
{
    return u'"' % name.replace(u'"', u"\"\""_s) % u'"';
}

// The table's indexes that enforce nothing, with the statements that make them: on SQLite those its
// catalog keeps for indexes made by CREATE INDEX (not those of UNIQUE or PRIMARY KEY), on PostgreSQL
// those neither unique nor behind a constraint.
QString plainIndexesQuery(bool server)
{
    if (server)
        return u"select c.relname, pg_get_indexdef(c.oid) from pg_index x join pg_class c on c.oid = "
               "x.indexrelid where x.indrelid = to_regclass(:table) and not x.indisunique and not "
               "x.indisprimary and not x.indisexclusion and not exists (select 1 from pg_constraint k "
               "where k.conindid = c.oid) order by c.relname"_s;
    return u"select m.name, m.sql from pragma_index_list(:table) i join sqlite_master m on m.name = i.name "
           "where m.type = 'index' and i.\"unique\" = 0 and i.origin = 'c' and m.sql is not null "
           "order by m.name"_s;
}

} // namespace

bool rebuildPays(qint64 existing, qint64 written)
{
    return written > 0 && existing <= written;
}

bool IndexRebuild::dropIfItPays(Database& database, const QString& table, qint64 written, QString* why)
{
    if (written <= 0)
        return true;
    // Rows counted only up to where the answer is known, so that a small write into a large table
    // does not read it all.
    QSqlQuery q(database.connection());
    if (!database.run(q,
            u"select count(*) from (select 1 from "_s % table % u" limit "_s % QString::number(written + 1)
                % u") counted"_s,
            {}, why)
        || !q.next())
        return false;
    const qint64 existing = q.value(0).toLongLong();
    q.finish();
    return !rebuildPays(existing, written) || drop(database, table, why);
}

bool IndexRebuild::drop(Database& database, const QString& table, QString* why)
{
    QSqlQuery q(database.connection());
    if (!database.run(q, plainIndexesQuery(onServer(database)), {{u"table"_s, table}}, why))
        return false;
    QStringList names;
    QStringList definitions;
    while (q.next()) {
        names << q.value(0).toString();
        definitions << q.value(1).toString();
    }
    q.finish();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!database.run(q, u"DROP INDEX "_s % quotedName(names[i]), {}, why))
            return false;
        m_names << names[i];
        m_definitions << definitions[i];
    }
    return true;
}

bool IndexRebuild::create(Database& database, QString* why, const std::function<bool()>& goOn)
{
    if (m_names.isEmpty())
        return true;
    QSqlQuery q(database.connection());
    if (onServer(database) && !database.run(q, serverSortMemory.toString(), {}, why))
        return false;
    while (!m_names.isEmpty()) {
        if (!database.run(q, m_definitions.first(), {}, why))
            return false;
        m_names.removeFirst();
        m_definitions.removeFirst();
        if (goOn && !goOn()) {
            why->clear();
            return false;
        }
    }
    return true;
}
