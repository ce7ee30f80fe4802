#include "core/tableexport.h"

#include "core/formats.h"
#include "core/sheetrowwriter.h"
#include "core/spreadsheettext.h"
#include "core/storagefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

// Rows between two calls of the progress callback: often enough for a prompt 取消.
constexpr qint64 progressStep = 500;

// A cell's text when it is plain ASCII that the writer makes itself, without a heap allocation or a
// time zone: numbers, and dates as "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss" (midnight as the date alone)
// from their own fields, so a wall-clock time stays what it was stored as.
class AsciiText
{
public:
    // Dates before 1901-08-14 stand for "no date": false, nothing to write.
    bool setDate(const QDate& date, const QTime& time)
    {
        m_size = 0;
        if (isNoDate(date))
            return false;
        put(date.year(), 4);
        add('-');
        put(date.month(), 2);
        add('-');
        put(date.day(), 2);
        if (time.isValid() && time != QTime(0, 0)) {
            add(' ');
            put(time.hour(), 2);
            add(':');
            put(time.minute(), 2);
            add(':');
            put(time.second(), 2);
        }
        return true;
    }
    void setInteger(qlonglong value)
    {
        m_size = 0;
        put(value, 1);
    }
    // formatNumber without a format, for the numbers between 1e-5 and 1e15 that it writes in full, to
    // fifteen significant digits without trailing zeros. Only numbers whose shortest exact text has at
    // most fifteen digits (money, counts) are written here: rounding those to fifteen digits cannot
    // change a digit. False for the others, which formatNumber writes.
    bool setNumber(double value)
    {
        m_size = 0;
        const double magnitude = std::abs(value);
        if (magnitude == 0.0) {
            add('0');
            return true;
        }
        if (!std::isfinite(value) || magnitude >= 1e15 || magnitude < 1e-5)
            return false;
        char sci[40]; // d.ddde±XX, as few digits as read back to the same number
        const auto [end, failed]
            = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific);
        if (failed != std::errc())
            return false;
        char digits[16];
        int count = 0;
        const char* e = sci;
        for (; e < end && *e != 'e'; ++e) {
            if (*e == '.')
                continue;
            if (count == 15)
                return false;
            digits[count++] = *e;
        }
        if (e == end)
            return false;
        int exponent = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
        while (count > 1 && digits[count - 1] == '0')
            --count;
        if (value < 0)
            add('-');
        const int point = exponent + 1;
        if (point <= 0) {
            add('0');
            add('.');
            for (int i = 0; i < -point; ++i)
                add('0');
            for (int i = 0; i < count; ++i)
                add(digits[i]);
        } else {
            for (int i = 0; i < std::max(point, count); ++i) {
                if (i == point)
                    add('.');
                add(i < count ? digits[i] : '0');
            }
        }
        return true;
    }
    const char* chars() const { return m_chars; }
    size_t size() const { return size_t(m_size); }
    QString toString() const { return QString::fromLatin1(m_chars, m_size); }

private:
    void add(char c) { m_chars[m_size++] = c; }
    // The number with at least the digits given (zeros in front).
    void put(qlonglong value, int digits)
    {
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, value);
        const int length = int(result.ptr - text);
        for (int i = length; i < digits; ++i)
            add('0');
        for (int i = 0; i < length; ++i)
            add(text[i]);
    }

    char m_chars[64] = {};
    int m_size = 0;
};

int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// SQLite keeps dates as "yyyy-MM-dd hh:mm:ss" text; such a text stands for the date it holds. Gives
// false when the text is not of that form (it is then written as it is). A time that is no time leaves
// the date alone; a date that is no date leaves the cell empty (hasDate false).
bool readStoredDate(QStringView text, AsciiText& into, bool& hasDate)
{
    if (text.size() != 10 && text.size() != 19)
        return false;
    if (text[4] != u'-' || text[7] != u'-')
        return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return false;
    QTime time(0, 0);
    if (text.size() == 19) {
        if (text[10] != u' ' || text[13] != u':' || text[16] != u':')
            return false;
        const int h = digitsAt(text, 11, 2);
        const int m = digitsAt(text, 14, 2);
        const int s = digitsAt(text, 17, 2);
        if (h < 0 || m < 0 || s < 0)
            return false;
        if (QTime::isValid(h, m, s))
            time = QTime(h, m, s);
    }
    hasDate = into.setDate(QDate(year, month, day), time);
    return true;
}

enum class CellKind { Empty, Ascii, Text };

// The text of one value as the exports write it (plainCellText describes it): in ascii or in text.
CellKind cellText(const QVariant& value, QString& text, AsciiText& ascii)
{
    if (value.isNull())
        return CellKind::Empty;
    switch (value.typeId()) {
    case QMetaType::Bool:
        ascii.setInteger(value.toBool() ? 1 : 0);
        return CellKind::Ascii;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        ascii.setInteger(value.toLongLong());
        return CellKind::Ascii;
    case QMetaType::Double:
    case QMetaType::Float:
        if (ascii.setNumber(value.toDouble()))
            return CellKind::Ascii;
        text = formatNumber(value.toDouble(), {});
        return CellKind::Text;
    case QMetaType::QDate:
        return ascii.setDate(value.toDate(), QTime()) ? CellKind::Ascii : CellKind::Empty;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() && ascii.setDate(dt.date(), dt.time()) ? CellKind::Ascii : CellKind::Empty;
    }
    case QMetaType::QString: {
        text = value.toString();
        bool hasDate = false;
        if (!readStoredDate(text, ascii, hasDate))
            return text.isEmpty() ? CellKind::Empty : CellKind::Text;
        return hasDate ? CellKind::Ascii : CellKind::Empty;
    }
    default:
        text = value.toString();
        return text.isEmpty() ? CellKind::Empty : CellKind::Text;
    }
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

// The sheet with its titles, every column set up before the first cell is written.
lxw_worksheet* startSheet(
    lxw_workbook* book, const QString& sheetTitle, const QList<ExportColumn>& columns, lxw_format* textFormat)
{
    const QByteArray sheetName = excelSheetName(sheetTitle).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet)
        return nullptr;
    RowBlock titles;
    for (int c = 0; c < columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_set_column_pixels(
            sheet, col, col, static_cast<uint32_t>(qMax(columns[c].width, 0)), textFormat);
        titles.addText(col, captionOf(columns[c]));
    }
    titles.endRow();
    return titles.writeTo(sheet, 0, textFormat) ? sheet : nullptr;
}

// Reads the query's rows into blocks for the writer, which writes them meanwhile from the sheet's
// second row on; gives the rows read. Stops early at a cancel, at the sheet's last row, or when the
// writer has failed (no free block comes).
qint64 readRows(QSqlQuery& query, const QList<int>& fields, SheetRowWriter& writer,
    const TableExportProgress& progress, TableExportResult& result)
{
    QString text;
    AsciiText ascii;
    qint64 rows = 0;
    RowBlock* block = writer.freeBlock();
    while (block && query.next()) {
        if (rows + 1 >= LXW_ROW_MAX) {
            result.truncated = true;
            break;
        }
        for (int c = 0; c < fields.size(); ++c) {
            if (fields[c] < 0)
                continue;
            const auto col = static_cast<lxw_col_t>(c);
            switch (cellText(query.value(fields[c]), text, ascii)) {
            case CellKind::Empty:
                break;
            case CellKind::Ascii:
                block->addAscii(col, ascii.chars(), ascii.size());
                break;
            case CellKind::Text:
                block->addText(col, text);
                break;
            }
        }
        block->endRow();
        ++rows;
        if (block->full()) {
            writer.submit(block);
            block = writer.freeBlock();
        }
        if (progress && rows % progressStep == 0 && !progress(rows)) {
            result.cancelled = true;
            return rows;
        }
    }
    if (block)
        writer.submit(block);
    return rows;
}

} // namespace

QString plainCellText(const QVariant& value)
{
    QString text;
    AsciiText ascii;
    switch (cellText(value, text, ascii)) {
    case CellKind::Empty:
        return {};
    case CellKind::Ascii:
        return ascii.toString();
    case CellKind::Text:
        break;
    }
    return text;
}

TableExportResult writeXlsxTable(QSqlQuery& query, const QList<ExportColumn>& columns, const QString& path,
    const QString& sheetTitle, const TableExportProgress& progress)
{
    TableExportResult result;
    // The workbook is written under a passing name beside the file and takes the file's name only when
    // it is whole: a failure or a cancel leaves the file that was there before, or none.
    const QFileInfo target(path);
    QTemporaryFile partial(target.absolutePath() % u"/."_s % target.fileName() % u".XXXXXX"_s);
    if (!partial.open()) {
        result.error = cannotWriteExport(path, errno);
        return result;
    }
    partial.close();
    // Constant memory: each row goes to the file as soon as the next one starts, so the whole list
    // never sits in memory.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    const QByteArray partialName = QFile::encodeName(partial.fileName());
    lxw_workbook* book = workbook_new_opt(partialName.constData(), &options);
    if (!book) {
        result.error = cannotWriteExport(path, errno);
        return result;
    }
    lxw_format* textFormat = workbook_add_format(book);
    format_set_num_format_index(textFormat, 49); // Excel's built-in text format "@"
    lxw_worksheet* sheet = startSheet(book, sheetTitle, columns, textFormat);
    // The rows are read here and written on a second thread at the same time; a cancel or a failed
    // read stops the writer, and a writer that failed stops the reading.
    qint64 rows = 0;
    bool rowsWritten = false;
    if (sheet) {
        SheetRowWriter writer(sheet, textFormat, 1);
        rows = readRows(query, fieldIndexes(query, columns), writer, progress, result);
        if (result.cancelled || query.lastError().type() != QSqlError::NoError)
            writer.stop();
        else
            rowsWritten = writer.finish();
    }
    const bool readFailed
        = !result.truncated && !result.cancelled && query.lastError().type() != QSqlError::NoError;
    const QString readError = query.lastError().text();
    query.finish();
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const bool written = rowsWritten && closed == LXW_NO_ERROR
        && std::rename(partialName.constData(), QFile::encodeName(target.absoluteFilePath()).constData())
            == 0;
    if (!written) {
        const int code = errno;
        result.readFailed = readFailed;
        if (readFailed)
            result.error = u"读取数据失败：%1"_s.arg(readError);
        else if (!result.cancelled)
            result.error = cannotWriteExport(path, code); // while the partial file still takes its space
        return result;
    }
    partial.setAutoRemove(false);
    result.rows = rows;
    result.ok = true;
    return result;
}

QString cannotWriteExport(const QString& path, int error)
{
    const QString reason = describeStorageProblem(writeProblem(path, error));
    return u"导出失败，无法写入文件：\n"_s % QDir::toNativeSeparators(path)
        % (reason.isEmpty() ? QString() : u"\n\n"_s % reason);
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
        result.error = cannotWriteExport(path, errno);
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
        if (progress && result.rows % progressStep == 0 && !progress(result.rows)) {
            out.cancelWriting();
            result.cancelled = true;
            return result;
        }
    }
    writeOk = writeOk && out.write(chunk) == chunk.size();
    int code = writeOk ? 0 : errno;
    if (query.lastError().type() != QSqlError::NoError) {
        out.cancelWriting();
        result.readFailed = true;
        result.error = u"读取数据失败：%1"_s.arg(query.lastError().text());
        return result;
    }
    if (!writeOk || !out.commit()) {
        result.error = cannotWriteExport(path, code != 0 ? code : errno);
        return result;
    }
    result.ok = true;
    return result;
}
