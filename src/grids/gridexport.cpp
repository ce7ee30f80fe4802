#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "core/spreadsheettext.h"
#include "core/startup.h"
#include "core/tableexport.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace
{

QString fileNamePart(const QString& title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        const bool forbidden = c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c);
        name += forbidden ? u'_' : c;
    }
    name = name.trimmed();
    return name.isEmpty() ? u"导出"_s : name;
}

QString cannotWrite(const QString& path)
{
    return u"导出失败，无法写入文件：\n"_s % QDir::toNativeSeparators(path);
}

} // namespace

bool openGridList(Database& database, const SqlPagedModel* model, QSqlQuery& query)
{
    query = QSqlQuery(database.connection());
    // Forward only: the rows stream through once, so a list of any length needs little memory.
    query.setForwardOnly(true);
    if (!model || model->statement().isEmpty())
        return true;
    const QString sql = model->orderedStatement();
    bool ok = true;
    if (model->params().isEmpty()) {
        ok = query.exec(sql);
    } else if ((ok = query.prepare(sql))) {
        const SqlParams& params = model->params();
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query.bindValue(u':' % it.key(), database.dialect().bindable(it.value()));
        ok = query.exec();
    }
    if (!ok)
        database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
    return ok;
}

QString gridPlainText(const QVariant& value)
{
    return plainCellText(value);
}

QString gridCellText(const GridColumn& column, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (column.dateRule)
        return formatDateCell(value, column.displayFormat);
    if (!column.displayFormat.isEmpty()) {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return formatNumber(value.toDouble(), column.displayFormat);
        default:
            break;
        }
    }
    return gridPlainText(value);
}

QString gridExportPath(Database& database, const QString& title)
{
    const QDir home = QFileInfo(database.ini().path()).absoluteDir();
    return home.filePath(u"exports/"_s % fileNamePart(title) % u'_'
        % database.clock().now().toString(u"yyyyMMdd_hhmmss"_s) % u".xlsx"_s);
}

bool writeGridWorkbook(Database& database, DataGrid& grid, const QString& title, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const bool newFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) {
        database.prompter().showMessage(cannotWrite(path), MessKind::Error);
        return false;
    }
    QSqlQuery query;
    if (!openGridList(database, grid.model(), query))
        return false;

    QList<ExportColumn> columns;
    for (const GridColumn& c : grid.columns())
        columns.append({c.fieldName, c.caption, c.width});
    const TableExportResult written = writeXlsxTable(query, columns, path, title);
    if (!written.ok) {
        database.prompter().showMessage(
            written.readFailed ? DbMessages::openFailed() : written.error, MessKind::Error);
        return false;
    }
    const bool tooLong = written.truncated;
    // Customer data leaves the database here: the file and a folder made for it are the operator's.
    makeOwnerOnly(path);
    if (newFolder)
        makeOwnerOnly(folder);
    if (tooLong) {
        database.prompter().showMessage(
            u"列表超过电子表格的行数上限，只导出了前 %1 行。"_s.arg(written.rows), MessKind::Warning);
    }
    return true;
}

bool exportGridToExcel(Database& database, DataGrid& grid, const QString& title, bool show)
{
    const QString path = gridExportPath(database, title);
    if (!writeGridWorkbook(database, grid, title, path))
        return false;
    if (grid.model() && grid.model()->rowCount() > 0)
        grid.setCurrentRow(0);
    if (!show)
        return true;
    // A desktop may hand the file to a program that never appears, so the operator is always told
    // where the file is and can open its folder.
    Prompter& prompter = database.prompter();
    const bool opened = prompter.openDocument(QUrl::fromLocalFile(path));
    QString text = u"已导出到：\n"_s % QDir::toNativeSeparators(path);
    if (!opened)
        text = u"系统中的MS Excel软件没有安装或安装不正确！\n\n"_s % text;
    if (prompter.messageWithButton(
            text, opened ? MessKind::Information : MessKind::Warning, u"打开所在文件夹"_s))
        prompter.openDocument(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return opened;
}
