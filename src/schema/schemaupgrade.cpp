#include "schema/schemaupgrade.h"

#include "core/passwords.h"
#include "schema/dialect.h"
#include "schema/shipped.h"
#include "schema/tables.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

class StepRunner
{
public:
    StepRunner(QSqlDatabase& db, const SqlDialect& dialect)
        : m_db(db)
        , m_dialect(dialect)
    {
    }

    bool exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(m_db);
        if (values.isEmpty()) {
            // Statements without values run directly: the server cannot prepare DDL.
            if (q.exec(sql))
                return true;
            m_error = sql % u"\n"_s % q.lastError().text();
            return false;
        }
        if (!q.prepare(sql)) {
            m_error = sql % u"\n"_s % q.lastError().text();
            return false;
        }
        for (const QVariant& v : values)
            q.addBindValue(m_dialect.bindable(v));
        if (!q.exec()) {
            m_error = sql % u"\n"_s % q.lastError().text();
            return false;
        }
        return true;
    }

    const QString& error() const { return m_error; }

private:
    QSqlDatabase& m_db;
    const SqlDialect& m_dialect;
    QString m_error;
};

bool insertShippedContents(StepRunner& run)
{
    const QString admin = hashPassword(QString());
    if (!run.exec(
            u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) values (?, ?, ?, ?, ?)"_s,
            {u"admin"_s, admin, QString(), false, false}))
        return false;

    for (const ShippedLimit& l : shippedLimits()) {
        if (!run.exec(u"insert into Limits (F_code, F_name, F_flag) values (?, ?, ?)"_s,
                {l.code.toString(), l.name.toString(), l.offered}))
            return false;
    }
    for (const QStringView v : shippedKeyValues()) {
        if (!run.exec(u"insert into KeyValue (F_Value) values (?)"_s, {v.toString()}))
            return false;
    }
    for (const GridLayoutDef& layout : builtinGridLayouts()) {
        int order = 0;
        for (const GridColumnDef& c : layout.columns) {
            if (!run.exec(
                    u"insert into cfg_Grid (F_name, F_FieldName, F_Caption, F_Width, F_Visible, F_ReadOnly, "
                    "F_Order, F_Alignment, F_DisplayFormat, F_FooterValue, F_FooterType) "
                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                    {layout.key.toString(), c.fieldName.toString(), c.caption.toString(), c.width, c.visible,
                        c.readOnly, order++, static_cast<int>(c.alignment), c.displayFormat.toString(),
                        c.footerValue.toString(), static_cast<int>(c.footerType)}))
                return false;
        }
    }
    for (const ImportMapDef& m : shippedImportMap()) {
        if (!run.exec(u"insert into cfg_import (F_tablename, F_iFlag, S_Field, F_FieldName, F_Field) "
                      "values (?, ?, ?, ?, ?)"_s,
                {u"t_client"_s, m.flag, m.targetField.toString(), m.caption.toString(),
                    m.excelField.toString()}))
            return false;
    }
    return run.exec(
        u"insert into SysInfo (F_Code, F_Name, F_Manager, F_Phone, F_HandPhone, F_Homepage, F_Email, "
        "F_BakPath, F_Enroler, F_Mem) values ('', '', '', '', '', '', '', '', '', '')"_s);
}

bool createCurrentSchema(StepRunner& run, const SqlDialect& dialect, SchemaReport& report)
{
    for (const QString& s : currentSchemaStatements(dialect)) {
        if (!run.exec(s))
            return false;
    }
    const auto indexCount
        = std::ranges::count_if(schemaIndexes(), [&](const IndexDef& i) { return dialect.hasIndex(i); });
    report.steps << u"已创建 %1 个数据表和 %2 个索引"_s.arg(schemaTables().size()).arg(indexCount);
    if (!insertShippedContents(run))
        return false;
    report.steps << u"已写入初始数据（操作员 admin、权限、自定义项、网格设置、导入对照、公司信息）"_s;
    return run.exec(u"insert into SchemaInfo (F_version) values (?)"_s, {CurrentSchemaVersion});
}

// Version 2: the customer, record and dictionary rows carry a version and their last writer, so
// that a save from one workstation never silently overwrites another's. Existing rows start at 0.
bool addRowVersions(StepRunner& run, const SqlDialect& dialect)
{
    for (const QStringView table : versionedTables()) {
        for (const ColumnDef& c : rowVersionColumns()) {
            if (!run.exec(dialect.addColumnStatement(table, c)))
                return false;
        }
    }
    return true;
}

// Creates the indexes that the given version added; an index of the same name that is there already is
// made again, so that it has this definition.
bool renewIndexesOf(int version, StepRunner& run, const SqlDialect& dialect)
{
    for (const IndexDef& i : schemaIndexes()) {
        if (i.sinceVersion != version || !dialect.hasIndex(i))
            continue;
        if (!run.exec(u"DROP INDEX IF EXISTS "_s % i.name.toString())
            || !run.exec(dialect.createIndexStatement(i)))
            return false;
    }
    return true;
}

// Renews the version's indexes, then the planner's figures of t_client, without which a new index can be
// passed over for a worse plan. A version whose indexes a later one makes again has none left here and
// reads nothing (the later step renews the figures).
bool renewIndexesAndStatistics(int version, StepRunner& run, const SqlDialect& dialect)
{
    const bool any = std::ranges::any_of(
        schemaIndexes(), [&](const IndexDef& i) { return i.sinceVersion == version && dialect.hasIndex(i); });
    return !any || (renewIndexesOf(version, run, dialect) && run.exec(u"ANALYZE t_client"_s));
}

// Version 3: indexes on the maintenance flags with the due date, for the reminders.
bool addReminderIndexes(StepRunner& run, const SqlDialect& dialect)
{
    return renewIndexesOf(3, run, dialect);
}

// Version 4: the search index's update trigger fires only for the searched texts (see the dialect), so
// that updating other fields of many customers at once does not rewrite the index row by row.
bool narrowSearchUpdateTrigger(StepRunner& run, const SqlDialect& dialect)
{
    const QString trigger = u"CREATE TRIGGER client_fts_au "_s;
    for (const QString& s : dialect.searchIndexStatements()) {
        if (s.startsWith(trigger))
            return run.exec(u"DROP TRIGGER IF EXISTS client_fts_au"_s) && run.exec(s);
    }
    return true; // an engine whose search index needs no trigger
}

// Version 5: indexes for the statistics (see tables.cpp).
bool addStatisticsIndexes(StepRunner& run, const SqlDialect& dialect)
{
    return renewIndexesAndStatistics(5, run, dialect);
}

// Version 6: the chart columns' indexes (since version 10 made in their later form by that step).
bool addChartIndexes(StepRunner& run, const SqlDialect& dialect)
{
    return renewIndexesAndStatistics(6, run, dialect);
}

// Version 7: an index for searches of one or two characters and one for the serial number's prefix,
// filled for the customers already there.
bool addShortTextSearchIndex(StepRunner& run, const SqlDialect& dialect)
{
    for (const QString& s : dialect.searchIndexUpgradeStatements()) {
        if (!run.exec(s))
            return false;
    }
    return true;
}

// Version 8: an index for each number and date column of the customer list (see tables.cpp).
bool addListSortIndexes(StepRunner& run, const SqlDialect& dialect)
{
    return renewIndexesAndStatistics(8, run, dialect);
}

// Version 9: the index of the totals per salesman (since version 10 the salesman's chart index holds what
// it held, and this step makes nothing).
bool addTotalsIndex(StepRunner& run, const SqlDialect& dialect)
{
    return renewIndexesAndStatistics(9, run, dialect);
}

// Version 10: an index that gives the customer list's order by each of its text columns, and the chart
// columns that the totals group by get the conditions and the summed columns in their indexes (see
// tables.cpp), which makes the separate index of the totals per salesman redundant.
bool addTextSortAndTotalsIndexes(StepRunner& run, const SqlDialect& dialect)
{
    for (const QString& index : retiredSchemaIndexes()) {
        if (!run.exec(u"DROP INDEX IF EXISTS "_s % index))
            return false;
    }
    return renewIndexesAndStatistics(10, run, dialect);
}

// Steps that bring an existing database from version N-1 to N; index 0 upgrades version 1 to 2.
// A new database never runs them: it is created at the current version directly.
const std::vector<std::function<bool(StepRunner&, const SqlDialect&)>>& upgradeSteps()
{
    static const std::vector<std::function<bool(StepRunner&, const SqlDialect&)>> steps {addRowVersions,
        addReminderIndexes, narrowSearchUpdateTrigger, addStatisticsIndexes, addChartIndexes,
        addShortTextSearchIndex, addListSortIndexes, addTotalsIndex, addTextSortAndTotalsIndexes};
    return steps;
}

} // namespace

QStringList currentSchemaStatements(const SqlDialect& dialect)
{
    QStringList statements = dialect.prepareStatements();
    for (const TableDef& t : schemaTables())
        statements << dialect.createTableStatement(t);
    for (const IndexDef& i : schemaIndexes()) {
        if (dialect.hasIndex(i))
            statements << dialect.createIndexStatement(i);
    }
    return statements + dialect.searchIndexStatements();
}

QStringList retiredSchemaIndexes()
{
    return {u"ix_client_maker_totals"_s};
}

int readSchemaVersion(QSqlDatabase& db, const SqlDialect& dialect)
{
    if (!dialect.existingTables(db).contains(u"schemainfo"_s))
        return 0;
    QSqlQuery q(db);
    if (!q.exec(u"select max(F_version) from SchemaInfo"_s) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool bringSchemaUpToDate(QSqlDatabase& db, const SqlDialect& dialect, SchemaReport& report, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };

    const QStringList tables = dialect.existingTables(db);
    if (db.lastError().isValid() && tables.isEmpty() && !db.isOpen())
        return fail(u"数据库连接未打开"_s);

    int version = 0;
    if (!tables.isEmpty()) {
        if (!tables.contains(u"schemainfo"_s))
            return fail(u"该数据库不是本系统的数据库（缺少版本信息表）。"_s);
        version = readSchemaVersion(db, dialect);
        if (version <= 0)
            return fail(u"该数据库的版本信息已损坏。"_s);
        if (version > CurrentSchemaVersion)
            return fail(u"该数据库的版本（%1）高于本程序所支持的版本（%2），请升级程序。"_s.arg(version).arg(
                CurrentSchemaVersion));
    }
    report.fromVersion = version;
    report.toVersion = CurrentSchemaVersion;
    if (version == CurrentSchemaVersion)
        return true;

    if (!db.transaction())
        return fail(u"无法开始事务：%1"_s.arg(db.lastError().text()));

    StepRunner run(db, dialect);
    bool ok = true;
    if (version == 0) {
        report.created = true;
        ok = createCurrentSchema(run, dialect, report);
    } else {
        const auto& steps = upgradeSteps();
        for (int v = version; ok && v < CurrentSchemaVersion; ++v) {
            ok = steps.at(static_cast<size_t>(v - 1))(run, dialect);
            if (ok)
                report.steps << u"已将数据库从版本 %1 升级到版本 %2"_s.arg(v).arg(v + 1);
        }
        ok = ok && run.exec(u"update SchemaInfo set F_version = ?"_s, {CurrentSchemaVersion});
    }
    if (!ok || !db.commit()) {
        const QString why = ok ? db.lastError().text() : run.error();
        db.rollback();
        report.steps.clear();
        report.created = false;
        return fail(u"创建或升级数据库失败，数据库未作任何改动：%1"_s.arg(why));
    }

    // Fresh statistics so the planner picks the indexes from the start.
    for (const QString& s : dialect.optimizeStatements()) {
        QSqlQuery q(db);
        q.exec(s);
    }
    return true;
}
