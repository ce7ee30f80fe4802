// quimbrel-admin export clients and quimbrel-admin import: customers to and from spreadsheets.
#include "admin/console.h"
#include "core/clientimport.h"
#include "core/database.h"
#include "core/tableexport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace
{

bool openArchive(Database& database, ConnectionTarget target)
{
    target.createIfMissing = false;
    QString why;
    if (!database.open(target, &why)) {
        err() << why << Qt::endl;
        return false;
    }
    database.login().currentOperator = u"quimbrel-admin"_s;
    return true;
}

} // namespace

int exportCommand(Database& database, ConnectionTarget target, const QStringList& options)
{
    const QString path = options.value(1);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (options.size() != 2 || options.value(0) != u"clients"_s
        || (suffix != u"xlsx"_s && suffix != u"csv"_s)) {
        err() << u"请写明导出的文件，扩展名为 .xlsx 或 .csv：quimbrel-admin export clients 文件"_s
              << Qt::endl;
        usage();
        return 2;
    }
    if (!openArchive(database, target))
        return 1;
    // The columns the import takes, under the captions it knows: an exported file imports back as is.
    QList<ImportField> fields;
    if (!loadImportFields(database, fields))
        return 1;
    QList<ExportColumn> columns;
    QStringList names;
    for (const ImportField& f : fields) {
        columns.append({f.field, f.caption, 100});
        names << f.field;
    }
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    QString why;
    if (!database.run(
            query, u"select "_s + names.join(u',') + u" from t_client order by F_code, F_ID"_s, {}, &why)) {
        err() << u"读取客户资料失败："_s << why << Qt::endl;
        return 1;
    }
    const TableExportResult r = suffix == u"csv"_s ? writeCsvTable(query, columns, path)
                                                   : writeXlsxTable(query, columns, path, u"客户资料"_s);
    if (!r.ok) {
        err() << r.error << Qt::endl;
        return 1;
    }
    out() << u"已导出 %1 位客户到 %2"_s.arg(r.rows).arg(QDir::toNativeSeparators(path)) << Qt::endl;
    if (r.truncated) {
        err() << u"客户超过电子表格的行数上限，只导出了前 %1 位；请改用 .csv。"_s.arg(r.rows) << Qt::endl;
        return 1;
    }
    return 0;
}
