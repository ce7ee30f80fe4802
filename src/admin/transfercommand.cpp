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

// Shared by export and import. The copy of target refuses to create a missing archive, so
// Database::open's reason is printed instead. "quimbrel-admin" is recorded as the login's current
// operator for the work that follows.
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
    // Exactly "clients" and a path are required, checked before the database is opened; the suffix
    // is lowered, so "list.XLSX" is accepted.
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
    // columns and names are filled in the same order, so the query's selected columns line up with
    // the export columns by position.
    for (const ImportField& f : fields) {
        columns.append({f.field, f.caption, 100});
        names << f.field;
    }
    QSqlQuery query(database.connection());
    // Set before the query runs, since it must be chosen before execution to take effect.
    query.setForwardOnly(true);
    QString why;
    // Ordering by F_code, then F_ID, gives the export a repeatable row order.
    if (!database.run(
            query, u"select "_s + names.join(u',') + u" from t_client order by F_code, F_ID"_s, {}, &why)) {
        err() << u"读取客户资料失败："_s << why << Qt::endl;
        return 1;
    }
    // The suffix picks the writer; only the workbook takes a sheet name.
    const TableExportResult r = suffix == u"csv"_s ? writeCsvTable(query, columns, path)
                                                   : writeXlsxTable(query, columns, path, u"客户资料"_s);
    if (!r.ok) {
        err() << r.error << Qt::endl;
        return 1;
    }
    // Printed even when the export was truncated; r.rows is then the number actually written, and
    // the exit status becomes 1.
    out() << u"已导出 %1 位客户到 %2"_s.arg(r.rows).arg(QDir::toNativeSeparators(path)) << Qt::endl;
    if (r.truncated) {
        err() << u"客户超过电子表格的行数上限，只导出了前 %1 位；请改用 .csv。"_s.arg(r.rows) << Qt::endl;
        return 1;
    }
    return 0;
}

namespace
{

// By default duplicates are skipped and the import writes unless --dry-run is given.
struct ImportOptions {
    QString file;
    QString sheet;
    QString mapping;
    DuplicateAction onDuplicate = DuplicateAction::Skip;
    bool dryRun = false;
};

bool parseImportOptions(const QStringList& args, ImportOptions& o, QString* why)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the following argument as the option's value, refusing when none is left or when
        // it starts with "--", so "--sheet --dry-run" fails. i is captured by reference, so the
        // loop skips the consumed value.
        auto value = [&](QString& into) {
            if (i + 1 >= args.size() || args[i + 1].startsWith(u"--"_s)) {
                *why = u"%1 后面缺少内容"_s.arg(a);
                return false;
            }
            into = args[++i];
            return true;
        };
        QString action;
        // Calls value only for --sheet or --mapping; any other argument yields false here and
        // falls through.
        if (a == u"--sheet"_s ? !value(o.sheet) : a == u"--mapping"_s ? !value(o.mapping) : false)
            return false;
        if (a == u"--sheet"_s || a == u"--mapping"_s)
            continue;
        if (a == u"--dry-run"_s) {
            o.dryRun = true;
        } else if (a == u"--on-duplicate"_s) {
            if (!value(action))
                return false;
            static const QHash<QString, DuplicateAction> actions {{u"skip"_s, DuplicateAction::Skip},
                {u"update"_s, DuplicateAction::Update}, {u"add"_s, DuplicateAction::Add}};
            if (!actions.contains(action)) {
                *why = u"--on-duplicate 只能是 skip、update 或 add"_s;
                return false;
            }
            o.onDuplicate = actions.value(action);
        } else if (!a.startsWith(u"--"_s) && o.file.isEmpty()) {
            o.file = a;
        } else {
            *why = u"不认识的参数：%1"_s.arg(a);
            return false;
        }
    }
    if (o.file.isEmpty())
        *why = u"请写明要导入的文件"_s;
    return !o.file.isEmpty();
}

// Reads the chosen (or first) sheet of the workbook.
bool readImportSheet(const ImportOptions& o, SheetData& sheet)
{
    QString why;
    const std::unique_ptr<Workbook> book = Workbook::open(o.file, &why);
    if (!book) {
        err() << why << Qt::endl;
        return false;
    }
    const QStringList sheets = book->sheetNames();
    // Without --sheet the first sheet is read; a workbook without sheets yields an empty name,
    // which is then reported as not found.
    const QString name = o.sheet.isEmpty() ? sheets.value(0) : o.sheet;
    if (!sheets.contains(name)) {
        err() << u"工作簿中没有工作表“%1”；有：%2"_s.arg(name, sheets.join(u"、"_s)) << Qt::endl;
        return false;
    }
    if (!book->readSheet(name, sheet, &why)) {
        err() << why << Qt::endl;
        return false;
    }
    // Notes from reading are printed as warnings and do not stop the import.
    for (const QString& note : sheet.notes)
        err() << u"注意："_s << note << Qt::endl;
    return true;
}

void printRefused(const ImportSummary& s)
{
    for (const ImportSummary::Refused& r : s.refusedRows)
        out() << u"  第 %1 行：%2"_s.arg(r.sourceRow).arg(r.reason) << Qt::endl;
}

} // namespace

int importCommand(Database& database, ConnectionTarget target, const QStringList& options)
{
    ImportOptions o;
    QString why;
    if (!parseImportOptions(options, o, &why)) {
        err() << why << Qt::endl;
        usage();
        return 2;
    }
    SheetData sheet;
    // The sheet is read before the archive is opened, so a bad file fails without touching the
    // database.
    if (!readImportSheet(o, sheet) || !openArchive(database, target))
        return 1;
    QList<ImportField> fields;
    if (!loadImportFields(database, fields))
        return 1;
    // The mapping is proposed from the sheet's titles, then a --mapping file is read into it; a
    // bad mapping file exits with 2, like an argument error.
    ImportMapping mapping = proposeMapping(fields, sheet.titles);
    if (!o.mapping.isEmpty() && !readMappingFile(o.mapping, fields, sheet.titles, mapping, &why)) {
        err() << why << Qt::endl;
        return 2;
    }
    ImportPlan plan(database, fields);
    if (!plan.build(sheet, mapping)) {
        // Falls back to a general message when the plan gives no error text.
        err() << (plan.error().isEmpty() ? u"检查数据失败"_s : plan.error()) << Qt::endl;
        return 1;
    }
    QStringList used;
    for (const ImportField& f : plan.columns())
        used << f.caption;
    out() << u"导入的字段：%1"_s.arg(used.join(u"、"_s)) << Qt::endl;
    // A dry run only summarizes; both paths return the same summary type, so the report below
    // serves both.
    const ImportSummary s
        = o.dryRun ? summarizeImport(plan, o.onDuplicate) : writeImport(database, plan, o.onDuplicate);
    if (!s.ok) {
        err() << s.error << Qt::endl;
        return 1;
    }
    out() << (o.dryRun ? u"检查完毕（未写入数据库）：将增加 %1 位，更新 %2 位，跳过 %3 行，未导入 %4 行"_s
                       : u"增加 %1 位，更新 %2 位，跳过 %3 行，未导入 %4 行"_s)
                 .arg(s.added)
                 .arg(s.updated)
                 .arg(s.skipped)
                 .arg(s.refused)
          << Qt::endl;
    printRefused(s);
    // Refused rows make the exit status 1 even when other rows were written.
    return s.refused > 0 ? 1 : 0;
}
