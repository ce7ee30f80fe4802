#include "core/tableexport.h"

#include "core/formats.h"
#include "core/spreadsheettext.h"
#include "schema/dialect.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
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

QString cannotWrite(const QString& path)
{
    return u"导出失败，无法写入文件：\n"_s % QDir::toNativeSeparators(path);
}

QList<int> fieldIndexes(const QSqlQuery& query, const QList<ExportColumn>& columns)
{
    const QSqlRecord record = query.record();
    QList<int> fields;
    for (const ExportColumn& c : columns)
        fields << (c.field.isEmpty() ? -1 : record.indexOf(c.field));
    return fields;
}

QString captionOf(const ExportColumn& c)
{
    return c.caption.isEmpty() ? c.field : c.caption;
}

} // namespace

QString plainCellText(const QVariant& value)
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

TableExportResult writeXlsxTable(QSqlQuery& query, const QList<ExportColumn>& columns, const QString& path,
    const QString& sheetTitle, const TableExportProgress& progress)
{
    TableExportResult result;
    // Constant memory: each row goes to the file as soon as the next one starts, so the whole list
    // never sits in memory.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook* book = workbook_new_opt(fileName.constData(), &options);
    if (!book) {
        result.error = cannotWrite(path);
        return result;
    }
    const QByteArray sheetName = excelSheetName(sheetTitle).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* textFormat = workbook_add_format(book);
    format_set_num_format_index(textFormat, 49); // Excel's built-in text format "@"

    const QList<int> fields = fieldIndexes(query, columns);
    // Every column is set up before the first cell is written.
    for (int c = 0; c < columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_set_column_pixels(
            sheet, col, col, static_cast<uint32_t>(qMax(columns[c].width, 0)), textFormat);
        const QByteArray caption = excelCellUtf8(captionOf(columns[c]));
        worksheet_write_string(sheet, 0, col, caption.constData(), textFormat);
    }
    lxw_row_t row = 1;
    while (query.next()) {
        if (row >= LXW_ROW_MAX) {
            result.truncated = true;
            break;
        }
        for (int c = 0; c < fields.size(); ++c) {
            if (fields[c] < 0)
                continue;
            const QString text = plainCellText(query.value(fields[c]));
            if (text.isEmpty())
                continue;
            const QByteArray utf8 = excelCellUtf8(text);
            worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), utf8.constData(), textFormat);
        }
        ++row;
        if (progress && row % 1000 == 0 && !progress(row - 1)) {
            result.cancelled = true;
            break;
        }
    }
    const bool readFailed
        = !result.truncated && !result.cancelled && query.lastError().type() != QSqlError::NoError;
    const QString readError = query.lastError().text();
    query.finish();
    const lxw_error closed = workbook_close(book);
    if (result.cancelled || readFailed || closed != LXW_NO_ERROR) {
        QFile::remove(path);
        result.readFailed = readFailed;
        if (readFailed)
            result.error = u"读取数据失败：%1"_s.arg(readError);
        else if (!result.cancelled)
            result.error = cannotWrite(path);
        return result;
    }
    result.rows = row - 1;
    result.ok = true;
    return result;
}

QString csvQuoted(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' % quoted % u'"';
}

TableExportResult writeCsvTable(QSqlQuery& query, const QList<ExportColumn>& columns, const QString& path,
    const TableExportProgress& progress)
{
    TableExportResult result;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        result.error = cannotWrite(path);
        return result;
    }
    QStringList titles;
    for (const ExportColumn& c : columns)
        titles << csvQuoted(captionOf(c));
    QByteArray chunk = "\xEF\xBB\xBF" + (titles.join(u',') % u"\r\n"_s).toUtf8();
    const QList<int> fields = fieldIndexes(query, columns);
    bool writeOk = true;
    while (query.next()) {
        QStringList line;
        for (const int f : fields)
            line << (f < 0 ? QString() : csvQuoted(plainCellText(query.value(f))));
        chunk += (line.join(u',') % u"\r\n"_s).toUtf8();
        ++result.rows;
        if (chunk.size() > (1 << 16)) {
            writeOk = writeOk && out.write(chunk) == chunk.size();
            chunk.clear();
        }
        if (progress && result.rows % 1000 == 0 && !progress(result.rows)) {
            out.cancelWriting();
            result.cancelled = true;
            return result;
        }
    }
    writeOk = writeOk && out.write(chunk) == chunk.size();
    if (query.lastError().type() != QSqlError::NoError) {
        out.cancelWriting();
        result.readFailed = true;
        result.error = u"读取数据失败：%1"_s.arg(query.lastError().text());
        return result;
    }
    if (!writeOk || !out.commit()) {
        result.error = cannotWrite(path);
        return result;
    }
    result.ok = true;
    return result;
}
