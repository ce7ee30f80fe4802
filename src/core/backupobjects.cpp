// Which objects of a backup file are not the program's own. A restore on SQLite copies the file's pages,
// its schema with them: a trigger, a view or a table that someone added to a backup file would come into
// the archive and run there. So a backup file holds the program's objects and nothing else, or it is
// refused.
#include "core/backupfiles.h"
#include "schema/dialect.h"
#include "schema/schemaupgrade.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringBuilder>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace BackupFiles
{

namespace
{

struct SchemaObject {
    QString type; // table, index, trigger or view
    QString name; // as spelt in the file
    QString table; // the table an index or a trigger belongs to
    QString sql; // its definition, white space made single
};

QString text(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
}

// Every object that the database's schema names, in the order it was made; false when it cannot be read.
bool readObjects(sqlite3* db, QList<SchemaObject>& objects)
{
    static const QRegularExpression space(u"\\s+"_s);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(
            db, "select type, name, tbl_name, sql from sqlite_master order by rowid", -1, &statement, nullptr)
        != SQLITE_OK)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        objects << SchemaObject {text(statement, 0).toLower(), text(statement, 1),
            text(statement, 2).toLower(), text(statement, 3).replace(space, u" "_s).trimmed()};
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

QString key(const QString& type, const QString& name)
{
    return type % u':' % name.toLower();
}

// The objects of a new archive at this program's version, made once in memory from the schema's own
// statements.
const QHash<QString, SchemaObject>& programObjects()
{
    static const QHash<QString, SchemaObject> objects = [] {
        QHash<QString, SchemaObject> made;
        SqliteFile memory;
        QList<SchemaObject> list;
        const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(u"QSQLITE"_s);
        if (memory.open(u":memory:"_s, SqliteFile::Mode::Create)) {
            for (const QString& statement : currentSchemaStatements(*dialect))
                memory.exec(statement);
            readObjects(memory.handle(), list);
        }
        for (const SchemaObject& o : std::as_const(list))
            made.insert(key(o.type, o.name), o);
        return made;
    }();
    return objects;
}

// What SQLite itself keeps in a schema: the sequence of keys, the planner's figures, the indexes of the
// tables' own constraints.
bool sqliteOwn(const SchemaObject& o)
{
    static const QRegularExpression stat(u"^sqlite_stat[1-4]$"_s, QRegularExpression::CaseInsensitiveOption);
    if (o.type == u"table"_s)
        return o.name.compare(u"sqlite_sequence"_s, Qt::CaseInsensitive) == 0
            || stat.match(o.name).hasMatch();
    return o.type == u"index"_s && o.sql.isEmpty()
        && o.name.startsWith(u"sqlite_autoindex_"_s % o.table % u'_', Qt::CaseInsensitive)
        && programObjects().contains(key(u"table"_s, o.table));
}

// Whether `o` is the program's own: a table by its name (its columns are checked apart, and an upgrade
// changes how its definition reads), an index or a trigger by its definition. A file of an older version
// is brought up to date before it is used, and its upgrade makes the indexes and triggers of later
// versions anew; there only their names are compared, and the upgraded copy is checked again in full.
bool programsOwn(const SchemaObject& o, int version)
{
    if (sqliteOwn(o))
        return true;
    const auto it = programObjects().constFind(key(o.type, o.name));
    if (it == programObjects().cend())
        return version < CurrentSchemaVersion && o.type == u"index"_s
            && retiredSchemaIndexes().contains(o.name, Qt::CaseInsensitive);
    if (o.type == u"table"_s)
        return true;
    return version < CurrentSchemaVersion || (it->sql == o.sql && it->table == o.table);
}

QString describe(const SchemaObject& o)
{
    static const QHash<QString, QString> kinds {{u"table"_s, u"数据表"_s}, {u"index"_s, u"索引"_s},
        {u"trigger"_s, u"触发器"_s}, {u"view"_s, u"视图"_s}};
    return kinds.value(o.type, o.type) % u' ' % o.name;
}

} // namespace

QString foreignObjectsProblem(SqliteFile& db, const QString& name, int version)
{
    QList<SchemaObject> objects;
    if (!readObjects(db.handle(), objects))
        return u"备份文件 %1 已损坏：%2"_s.arg(name, db.errorText());
    QStringList foreign;
    for (const SchemaObject& o : std::as_const(objects)) {
        if (!programsOwn(o, version))
            foreign << describe(o);
    }
    if (foreign.isEmpty())
        return {};
    const qsizetype shown = 10;
    const QString more = foreign.size() > shown ? u" 等 %1 项"_s.arg(foreign.size()) : QString();
    return u"备份文件 %1 含有不属于本系统的数据库对象：%2%3。这样的文件可能被人改动过，为安全起见不能使用。"_s
        .arg(name, foreign.mid(0, shown).join(u"、"_s), more);
}

} // namespace BackupFiles
