#include "core/tableexport.h"

#include "core/formats.h"
#include "core/spreadsheettext.h"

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
#include <cstdio>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

// The longest text an Excel cell holds.
constexpr qsizetype maxCellText = 32767;
// Rows between two calls of the progress callback: often enough for a prompt 取消.
constexpr qint64 progressStep = 500;

// A date, or a date and time, as "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss" (midnight as the date alone),
// written from the fields themselves: no time zone is consulted, so a wall-clock time stays what it
// was stored as and a long export does not pay for a zone look-up per cell. Dates before 1901-08-14
// stand for "no date": nothing is written.
class DateText
{
public:
    bool set(const QDate& date, const QTime& time)
    {
        m_size = 0;
        if (isNoDate(date))
            return false;
        put(date.year(), 4);
        m_chars[m_size++] = '-';
        put(date.month(), 2);
        m_chars[m_size++] = '-';
        put(date.day(), 2);
        if (time.isValid() && time != QTime(0, 0)) {
            m_chars[m_size++] = ' ';
            put(time.hour(), 2);
            m_chars[m_size++] = ':';
            put(time.minute(), 2);
            m_chars[m_size++] = ':';
            put(time.second(), 2);
        }
        m_chars[m_size] = '\0';
        return true;
    }
    const char* chars() const { return m_chars; }
    QString toString() const { return QString::fromLatin1(m_chars, m_size); }

private:
    void put(int value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            m_chars[m_size + i] = char('0' + value % 10);
        m_size += digits;
    }

    char m_chars[24] = {};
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
// the date alone; a date that is no date leaves the cell empty (into.set gave false).
bool readStoredDate(QStringView text, DateText& into, bool& hasDate)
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
    hasDate = into.set(QDate(year, month, day), time);
    return true;
}

// The text of one value as the exports write it; plainCellText describes it. A date is left in date
// (the function gives true); any other value in text.
bool cellText(const QVariant& value, QString& text, DateText& date, bool& hasDate)
{
    text.clear();
    hasDate = false;
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        text = value.toBool() ? u"1"_s : u"0"_s;
        return false;
    case QMetaType::Double:
    case QMetaType::Float:
        text = formatNumber(value.toDouble(), {});
        return false;
    case QMetaType::QDate:
        hasDate = date.set(value.toDate(), QTime());
        return true;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        hasDate = dt.isValid() && date.set(dt.date(), dt.time());
        return true;
    }
    case QMetaType::QString:
        text = value.toString();
        return readStoredDate(text, date, hasDate);
    default:
        text = value.toString();
        return false;
    }
}

// Turns cell texts into the UTF-8 that libxlsxwriter takes, in one buffer used again for every cell.
class CellEncoder
{
public:
    // The text cut to what a cell holds (never inside a surrogate pair), NUL-terminated.
    const char* encode(QStringView text)
    {
        if (text.size() > maxCellText)
            text.truncate(text.at(maxCellText - 1).isHighSurrogate() ? maxCellText - 1 : maxCellText);
        const qsizetype needed = m_encoder.requiredSpace(text.size()) + 1;
        if (m_buffer.size() < needed)
            m_buffer.resize(needed);
        char* end = m_encoder.appendToBuffer(m_buffer.data(), text);
        *end = '\0';
        return m_buffer.constData();
    }

private:
    QStringEncoder m_encoder {QStringEncoder::Utf8};
    QByteArray m_buffer;
};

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

// The sheet with its titles, every column set up before the first cell is written.
lxw_worksheet* startSheet(lxw_workbook* book, const QString& sheetTitle, const QList<ExportColumn>& columns,
    lxw_format* textFormat, CellEncoder& encoder)
{
    const QByteArray sheetName = excelSheetName(sheetTitle).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet)
        return nullptr;
    for (int c = 0; c < columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_set_column_pixels(
            sheet, col, col, static_cast<uint32_t>(qMax(columns[c].width, 0)), textFormat);
        worksheet_write_string(sheet, 0, col, encoder.encode(captionOf(columns[c])), textFormat);
    }
    return sheet;
}

// Writes the query's rows from the sheet's second row on; gives the rows written.
qint64 writeRows(QSqlQuery& query, const QList<int>& fields, lxw_worksheet* sheet, lxw_format* textFormat,
    const TableExportProgress& progress, TableExportResult& result)
{
    CellEncoder encoder;
    QString text;
    DateText date;
    lxw_row_t row = 1;
    while (query.next()) {
        if (row >= LXW_ROW_MAX) {
            result.truncated = true;
            break;
        }
        for (int c = 0; c < fields.size(); ++c) {
            if (fields[c] < 0)
                continue;
            bool hasDate = false;
            const char* utf8 = nullptr;
            if (cellText(query.value(fields[c]), text, date, hasDate))
                utf8 = hasDate ? date.chars() : nullptr;
            else if (!text.isEmpty())
                utf8 = encoder.encode(text);
            if (utf8)
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), utf8, textFormat);
        }
        ++row;
        if (progress && (row - 1) % progressStep == 0 && !progress(row - 1)) {
            result.cancelled = true;
            break;
        }
    }
    return row - 1;
}

} // namespace

QString plainCellText(const QVariant& value)
{
    QString text;
    DateText date;
    bool hasDate = false;
    if (cellText(value, text, date, hasDate))
        return hasDate ? date.toString() : QString();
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
        result.error = cannotWrite(path);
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
        result.error = cannotWrite(path);
        return result;
    }
    lxw_format* textFormat = workbook_add_format(book);
    format_set_num_format_index(textFormat, 49); // Excel's built-in text format "@"
    CellEncoder encoder;
    lxw_worksheet* sheet = startSheet(book, sheetTitle, columns, textFormat, encoder);
    const qint64 rows
        = sheet ? writeRows(query, fieldIndexes(query, columns), sheet, textFormat, progress, result) : 0;
    const bool readFailed
        = !result.truncated && !result.cancelled && query.lastError().type() != QSqlError::NoError;
    const QString readError = query.lastError().text();
    query.finish();
    const lxw_error closed = workbook_close(book);
    const bool written = sheet && closed == LXW_NO_ERROR && !result.cancelled && !readFailed
        && std::rename(partialName.constData(), QFile::encodeName(target.absoluteFilePath()).constData())
            == 0;
    if (!written) {
        result.readFailed = readFailed;
        if (readFailed)
            result.error = u"读取数据失败：%1"_s.arg(readError);
        else if (!result.cancelled)
            result.error = cannotWrite(path);
        return result;
    }
    partial.setAutoRemove(false);
    result.rows = rows;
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
        if (progress && result.rows % progressStep == 0 && !progress(result.rows)) {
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
