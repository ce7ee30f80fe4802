/*
 * Checks an open database in stages and returns the problems as Chinese messages, or an empty list
 * when none are found. A failed engine integrity check, a schema version of 0, or one above
 * CurrentSchemaVersion ends the check at once. An older version is noted, and then every table and
 * column of schemaTables is looked up. Only a structurally complete database goes on to have its
 * shipped rows counted through countRows.
 */
#include "schema/schemacheck.h"

#include "schema/dialect.h"
#include "schema/schemaupgrade.h"
#include "schema/shipped.h"
#include "schema/tables.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// Binds the values by position and reads the first column of the first row. It gives -1 and
// records the statement with the driver's error when the query fails or returns no row, so callers
// can tell a failed query from a count of 0.
int countRows(QSqlDatabase& db, const QString& sql, const QVariantList& values, QStringList& problems)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        problems << u"查询失败：%1（%2）"_s.arg(sql, q.lastError().text());
        return -1;
    }
    return q.value(0).toInt();
}

} // namespace

QStringList checkDatabase(QSqlDatabase& db, const SqlDialect& dialect)
{
    QStringList problems;
    const QString integrity = dialect.integrityProblem(db);
    if (!integrity.isEmpty())
        return {u"数据库引擎的完整性检查未通过：%1"_s.arg(integrity)};

    const int version = readSchemaVersion(db, dialect);
    if (version == 0)
        return {u"数据库中没有本系统的数据表或版本信息（可用 quimbrel-admin init 创建）。"_s};
    if (version > CurrentSchemaVersion) {
        // A newer program wrote it: its tables are not this program's to judge, and init cannot go back.
        return {u"数据库版本为 %1，高于本程序支持的版本 %2：请先把本程序更新到新版本，再使用或检查这个数据库"
                "（quimbrel-admin init 不能处理它）。"_s.arg(version)
                    .arg(CurrentSchemaVersion)};
    }
    if (version < CurrentSchemaVersion)
        problems << u"数据库版本为 %1，本程序需要版本 %2（可用 quimbrel-admin init 升级）。"_s.arg(version)
                        .arg(CurrentSchemaVersion);

    const QStringList existing = dialect.existingTables(db);
    for (const TableDef& t : schemaTables()) {
        // Table names are compared in lower case, the form readSchemaVersion also expects
        // ("schemainfo"), and db.record is asked with the same lowered name.
        if (!existing.contains(t.name.toString().toLower())) {
            problems << u"缺少数据表 %1"_s.arg(t.name);
            continue;
        }
        const QSqlRecord rec = db.record(t.name.toString().toLower());
        for (const ColumnDef& c : t.columns) {
            if (rec.indexOf(c.name.toString()) < 0)
                problems << u"数据表 %1 缺少字段 %2"_s.arg(t.name, c.name);
        }
    }
    // Counting rows in a table or column that is missing would only fail, so the row checks wait
    // until the structure is complete.
    if (!problems.isEmpty())
        return problems;

    if (countRows(db, u"select count(*) from OperList where F_Name = ?"_s, {u"admin"_s}, problems) == 0)
        problems << u"缺少操作员 admin"_s;
    for (const ShippedLimit& l : shippedLimits()) {
        if (countRows(db, u"select count(*) from Limits where F_code = ?"_s, {l.code.toString()}, problems)
            == 0)
            problems << u"缺少权限 %1（%2）"_s.arg(l.code, l.name);
    }
    const int keyValues = countRows(db, u"select count(*) from KeyValue"_s, {}, problems);
    // The count must match exactly: with the 15 shipped values, both 14 and 16 rows are reported.
    // A -1 was already reported by countRows and is not reported again.
    if (keyValues >= 0 && keyValues != static_cast<int>(shippedKeyValues().size()))
        problems << u"自定义项应有 %1 行，现有 %2 行"_s.arg(shippedKeyValues().size()).arg(keyValues);
    for (const GridLayoutDef& g : builtinGridLayouts()) {
        if (countRows(db, u"select count(*) from cfg_Grid where F_name = ?"_s, {g.key.toString()}, problems)
            == 0)
            problems << u"缺少网格设置 %1"_s.arg(g.key);
    }
    if (countRows(db, u"select count(*) from cfg_import where F_tablename = ?"_s, {u"t_client"_s}, problems)
        == 0)
        problems << u"缺少导入字段对照"_s;
    // A failed query gives -1, which is below 1, so it is listed both as a failed query and as
    // missing company information.
    if (countRows(db, u"select count(*) from SysInfo"_s, {}, problems) < 1)
        problems << u"缺少公司信息"_s;
    return problems;
}
