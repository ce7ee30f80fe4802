#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "core/spreadsheettext.h"
#include "core/startup.h"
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
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

// Dates before 1901-08-14 stand for "no date" and leave the cell empty.
QString dateTimeText(const QDateTime& value)
{
    if (!value.isValid() || isNoDate(value.date()))
        return {};
    return value.time() == QTime(0, 0) ? value.toString(u"yyyy-MM-dd"_s)
                                       : value.toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

// SQLite keeps dates as "yyyy-MM-dd hh:mm:ss" text; such a text reads back as the date it stands for.
bool isStoredDateText(const QString& text)
{
    static const QRegularExpression stored(u"^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}:\\d{2})?$"_s);
    return stored.match(text).hasMatch();
}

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

// The titles and every row of the query as text cells. Gives true when the list had more rows than a
// sheet holds (the rows beyond are left out).
bool writeSheet(lxw_worksheet* sheet, lxw_format* textFormat, const GridColumns& columns, QSqlQuery& query)
{
    const QSqlRecord record = query.record();
    QList<int> fields;
    for (int c = 0; c < columns.size(); ++c) {
        const GridColumn& column = columns.at(c);
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_set_column_pixels(
            sheet, col, col, static_cast<uint32_t>(qMax(column.width, 0)), textFormat);
        fields << (column.fieldName.isEmpty() ? -1 : record.indexOf(column.fieldName));
    }
    // Every column is set up before the first cell is written (rows stream out in constant memory).
    for (int c = 0; c < columns.size(); ++c) {
        const GridColumn& column = columns.at(c);
        const QByteArray caption
            = excelCellUtf8(column.caption.isEmpty() ? column.fieldName : column.caption);
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), caption.constData(), textFormat);
    }
    lxw_row_t row = 1;
    while (query.next()) {
        if (row >= LXW_ROW_MAX)
            return true;
        for (int c = 0; c < fields.size(); ++c) {
            if (fields.at(c) < 0)
                continue;
            const QString text = gridPlainText(query.value(fields.at(c)));
            if (text.isEmpty())
                continue;
            const QByteArray utf8 = excelCellUtf8(text);
            worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), utf8.constData(), textFormat);
        }
        ++row;
    }
    return false;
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
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? u"1"_s : u"0"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        return formatNumber(value.toDouble(), {});
    case QMetaType::QDate:
        return isNoDate(value.toDate()) ? QString() : value.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QString: {
        const QString text = value.toString();
        if (isStoredDateText(text))
            return dateTimeText(SqlDialect::readDateTime(text));
        return text;
    }
    default:
        return value.toString();
    }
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

    // Constant memory: each row goes to the file as soon as the next one starts, so the whole list
    // never sits in memory.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook* book = workbook_new_opt(fileName.constData(), &options);
    if (!book) {
        database.prompter().showMessage(cannotWrite(path), MessKind::Error);
        return false;
    }
    const QByteArray sheetName = excelSheetName(title).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* textFormat = workbook_add_format(book);
    format_set_num_format_index(textFormat, 49); // Excel's built-in text format "@"

    const bool tooLong = writeSheet(sheet, textFormat, grid.columns(), query);
    const bool readFailed = !tooLong && query.lastError().type() != QSqlError::NoError;
    query.finish();

    const lxw_error closed = workbook_close(book);
    if (readFailed) {
        QFile::remove(path);
        database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
        return false;
    }
    if (closed != LXW_NO_ERROR) {
        QFile::remove(path);
        database.prompter().showMessage(cannotWrite(path), MessKind::Error);
        return false;
    }
    // Customer data leaves the database here: the file and a folder made for it are the operator's.
    makeOwnerOnly(path);
    if (newFolder)
        makeOwnerOnly(folder);
    if (tooLong) {
        database.prompter().showMessage(
            u"列表超过电子表格的行数上限，只导出了前 %1 行。"_s.arg(LXW_ROW_MAX - 1), MessKind::Warning);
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
