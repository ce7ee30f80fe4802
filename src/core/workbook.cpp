/*
 * Turns spreadsheet values into cell text and converts serial dates in both directions, collects a
 * sheet's rows, and picks a reader for a file by its first bytes. A reader drives SheetBuilder in
 * order: it builds one per sheet, then calls beginRow, setCell for each cell, and endRow for each
 * file row, then finish once. SheetBuilder takes the first row holding a value as the titles,
 * stores later rows in SheetRows, and records their file row numbers. SheetRows packs each cell
 * into a small fixed record and keeps all its text in one shared string.
 */
#include "core/workbook.h"

#include "core/workbookparts.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

constexpr qint64 msPerDay = 86400000;
// 9999-12-31, the last day a spreadsheet can show.
constexpr double lastSerial = 2958465;
// How often the progress callback hears of the rows read.
constexpr int progressStep = 1000;

const QDate& serialBase()
{
    // Day 0 of the serials; with the leap-year shift applied by the conversions below, serial 1
    // lands on 1900-01-01.
    static const QDate base(1899, 12, 30);
    return base;
}

} // namespace

// Counts in base 26 with no zero digit: index 25 gives n=26 and "Z"; index 26 gives n=27, then
// n=1, and "AA".
QString columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// The row number is appended unchanged, so (3, 1) gives "B3".
QString cellName(int row, int column)
{
    return columnName(column) + QString::number(row);
}

// Whole numbers below 1e15 are printed as integers so that no exponent appears (1e14 gives
// "100000000000000"); anything else keeps 15 significant digits, so 0.1+0.2 gives "0.3".
QString numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

WorkbookCell numberCell(double value)
{
    WorkbookCell cell;
    cell.kind = WorkbookCell::Kind::Number;
    cell.number = value;
    cell.text = numberText(value);
    return cell;
}

WorkbookCell dateCell(double serial)
{
    WorkbookCell cell;
    cell.kind = WorkbookCell::Kind::Date;
    cell.number = serial;
    const QDateTime moment = serialToDateTime(serial);
    // A serial with no calendar date keeps its number as text; below one day only the time is
    // shown (0.5 gives "12:00:00"); a midnight moment shows the date alone.
    if (!moment.isValid())
        cell.text = numberText(serial);
    else if (serial < 1)
        cell.text = moment.time().toString(u"hh:mm:ss"_s);
    else if (moment.time() == QTime(0, 0))
        cell.text = moment.date().toString(u"yyyy-MM-dd"_s);
    else
        cell.text = moment.toString(u"yyyy-MM-dd hh:mm:ss"_s);
    return cell;
}

double dateTimeToSerial(const QDate& date, const QTime& time)
{
    // An invalid date counts as day 0, so a time on its own becomes just the fraction of a day.
    double days = date.isValid() ? static_cast<double>(serialBase().daysTo(date)) : 0;
    // The 1900 date system counts a 29 February 1900 that never was: days before March are one less.
    if (days >= 2 && days < 61)
        days -= 1;
    // Examples: 1900-01-01 is 2 days after the base and becomes serial 1; 1900-03-01 is 61 days
    // after it and stays 61, which leaves 60 for the phantom 29 February.
    return days + (time.isValid() ? time.msecsSinceStartOfDay() / double(msPerDay) : 0);
}

QString cancelledMessage()
{
    return u"已取消读取。"_s;
}

QString damagedMessage(const QString& fileName)
{
    return u"文件“%1”已损坏或不完整，无法读取。请在 Excel 中打开并另存后再导入。"_s.arg(fileName);
}

QString encryptedMessage()
{
    return u"文件已加密（有打开密码），请在 Excel 中取消密码后另存再导入。"_s;
}

SheetBuilder::SheetBuilder(SheetData& sheet, const WorkbookProgress& progress, qint64 total)
    : m_sheet(sheet)
    , m_progress(progress)
    , m_total(total)
{
    // A SheetData that is passed in again starts empty rather than adding to an earlier read.
    m_sheet = SheetData();
}

void SheetBuilder::beginRow(int fileRow)
{
    m_fileRow = fileRow;
    m_used = 0;
    m_current.resize(0);
}

void SheetBuilder::setCell(int column, WorkbookCell&& cell)
{
    if (cell.kind == WorkbookCell::Kind::Empty)
        return;
    if (column >= m_current.size())
        m_current.resize(column + 1);
    // A Text cell holding only blanks is kept but does not widen the row, so trailing blank cells
    // are dropped at endRow.
    const bool holdsValue = !cell.isEmpty();
    m_current[column] = std::move(cell);
    if (holdsValue)
        m_used = std::max(m_used, column + 1);
}

bool SheetBuilder::endRow()
{
    // A row with no value is neither stored nor given a source row, and it cannot become the
    // titles.
    if (m_used == 0) {
        // A sheet of countless empty rows still hears of cancelling.
        if (m_progress && ++m_emptyRows % progressStep == 0)
            return m_progress(m_sheet.rows.size(), m_total);
        return true;
    }
    m_width = std::max(m_width, m_used);
    // The first row that holds a value supplies the titles, and that row is not added to the data
    // rows.
    if (!m_haveTitles) {
        m_haveTitles = true;
        for (int i = 0; i < m_used; ++i)
            m_sheet.titles << m_current.at(i).text.trimmed();
        return true;
    }
    m_sheet.rows.append(m_current.constData(), m_used);
    m_sheet.sourceRows.append(m_fileRow);
    // A false return from the callback travels up to the reader as a cancel.
    if (m_progress && m_sheet.rows.size() % progressStep == 0)
        return m_progress(m_sheet.rows.size(), m_total);
    return true;
}

bool SheetBuilder::finish()
{
    QStringList& titles = m_sheet.titles;
    // Titles are padded to the widest data row, so every data column has a title.
    while (titles.size() < m_width)
        titles << QString();
    QSet<QString> seen;
    for (int i = 0; i < titles.size(); ++i) {
        if (titles.at(i).isEmpty())
            titles[i] = u"列%1"_s.arg(i + 1);
        if (seen.contains(titles.at(i))) {
            // The import maps columns by title: a second column of the same title gets its own name.
            const QString renamed = u"%1_%2"_s.arg(titles.at(i)).arg(i + 1);
            // Two columns both titled "金额" at indexes 0 and 1 end up as "金额" and "金额_2", and a
            // note records the change.
            m_sheet.notes << u"%1 列的标题“%2”与前面的列重复，改称“%3”"_s.arg(
                columnName(i), titles.at(i), renamed);
            titles[i] = renamed;
        }
        seen.insert(titles.at(i));
    }
    m_sheet.rows.squeeze();
    // The last report gives done equal to total, which signals that the sheet is complete.
    return !m_progress || m_progress(m_sheet.rows.size(), m_sheet.rows.size());
}

} // namespace workbookparts

using namespace workbookparts;

void SheetRows::clear()
{
    *this = SheetRows();
}

void SheetRows::squeeze()
{
    m_rowStart.squeeze();
    m_textStart.squeeze();
    m_cells.squeeze();
    m_kinds.squeeze();
    m_text.squeeze();
}

// The length of a number's text that is not stored, being the number's own general format: most
// cells of a sheet of figures.
constexpr quint32 numberAsShown = 0xFFFFFFFF;

void SheetRows::append(const WorkbookCell* cells, qsizetype count)
{
    const qsizetype rowText = m_text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const WorkbookCell& c = cells[i];
        Stored stored;
        stored.number = c.number;
        // Offsets count from the start of the row's own text, so a quint32 only has to span a
        // single row.
        stored.offset = quint32(m_text.size() - rowText);
        // A Number cell whose text is exactly what numberText produces stores no text at all,
        // because cell() rebuilds it from the number.
        if (c.kind == WorkbookCell::Kind::Number && c.text == numberText(c.number)) {
            stored.length = numberAsShown;
        } else {
            stored.length = quint32(c.text.size());
            m_text += c.text;
        }
        m_cells.append(stored);
        m_kinds.append(char(c.kind));
    }
    m_rowStart.append(m_cells.size());
    m_textStart.append(m_text.size());
}

WorkbookCell SheetRows::cell(qsizetype row, int column) const
{
    // A column outside the row's width reads back as an Empty cell.
    if (column < 0 || column >= width(row))
        return {};
    const qsizetype at = m_rowStart.at(row) + column;
    const Stored& stored = m_cells.at(at);
    WorkbookCell c;
    c.kind = WorkbookCell::Kind(m_kinds.at(at));
    c.number = stored.number;
    if (stored.length == numberAsShown)
        c.text = numberText(stored.number);
    else if (stored.length > 0)
        c.text = m_text.mid(m_textStart.at(row) + stored.offset, stored.length);
    return c;
}

QList<WorkbookCell> SheetRows::at(qsizetype row) const
{
    QList<WorkbookCell> cells;
    const int n = width(row);
    cells.reserve(n);
    for (int c = 0; c < n; ++c)
        cells << cell(row, c);
    return cells;
}

QList<WorkbookCell> SheetRows::value(qsizetype row) const
{
    return row >= 0 && row < size() ? at(row) : QList<WorkbookCell>();
}

QDateTime WorkbookCell::dateTime() const
{
    return serialToDateTime(number);
}

QDateTime serialToDateTime(double serial)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= lastSerial + 1)
        return {};
    qint64 days = static_cast<qint64>(std::floor(serial));
    // The fraction is rounded to milliseconds; a value that rounds up to a whole day carries into
    // the next day, so 1.9999999999 becomes day 2 at 00:00.
    qint64 ms = std::llround((serial - static_cast<double>(days)) * msPerDay);
    if (ms >= msPerDay) {
        ++days;
        ms -= msPerDay;
    }
    // Day 60 is the 29 February 1900 that never existed, so it is invalid; days 1 to 59 are
    // shifted forward one day to offset the base.
    if (days == 60 || days > static_cast<qint64>(lastSerial))
        return {};
    const QDate date = serialBase().addDays(days >= 1 && days < 60 ? days + 1 : days);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

std::unique_ptr<Workbook> Workbook::open(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return nullptr;
    };
    if (!info.exists())
        return fail(u"文件“%1”不存在。"_s.arg(path));
    if (info.isDir())
        return fail(u"“%1”是文件夹，不是文件。"_s.arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(u"无法打开文件“%1”：没有读取权限，或文件正被其他程序独占。"_s.arg(fileName));
    if (file.size() == 0)
        return fail(u"文件“%1”是空的（0 字节），没有可导入的内容。"_s.arg(fileName));
    // Eight bytes are enough to check both the zip signatures and the OLE2 signature.
    const QByteArray head = file.read(8);
    file.close();

    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return openXlsx(path, error);
    if (head == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return openCompoundFile(path, error);
    static const QStringList spreadsheetSuffixes {
        u"xlsx"_s, u"xlsm"_s, u"xltx"_s, u"xls"_s, u"xlt"_s, u"et"_s};
    // A file named as a spreadsheet whose content is neither format is refused here instead of
    // being read as text.
    if (spreadsheetSuffixes.contains(info.suffix().toLower())) {
        return fail(
            u"文件“%1”不是有效的 Excel 文件：扩展名是 .%2，内容却不是工作簿（可能已损坏，或是改了扩展名的"
            u"其他文件）。"_s.arg(fileName, info.suffix()));
    }
    return openText(path, error);
}
