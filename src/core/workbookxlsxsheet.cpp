/*
 * Turns the XML of one worksheet part into cells for a SheetBuilder, pulling tokens from an
 * XmlScanner as the zip entry is unpacked. read() walks the document, readRow and readCell track
 * the current row and column (filling in a missing r attribute from the previous one), and
 * makeCell converts each stored value by cell type using the shared strings, per-style date flags
 * and 1904 setting handed in by the workbook. Merged ranges and formulas without a saved result
 * are collected for notes(), which readSheet asks for only after a successful read.
 */
#include "core/workbookxlsxsheet.h"

#include "core/workbookxmlscanner.h"

#include <cctype>
#include <charconv>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

// "AB12" as column 27 (0-based) and row 12; false for anything else. Values beyond the sheet's
// limits are returned as one past them, so the caller can say which limit was passed.
bool parseCellReference(QByteArrayView ref, int& column, int& row)
{
    // Letters are read as base-26 digits with A as 1, and the running value is capped at
    // maxColumns + 1 so a long run cannot overflow. Example: "AB" is 1*26 + 2 = 28, column 27 once
    // made 0-based.
    qsizetype i = 0;
    qint64 col = 0;
    for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref.at(i))); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ref.at(i))));
        col = std::min<qint64>(col * 26 + (c - 'A' + 1), maxColumns + 1);
    }
    qint64 number = 0;
    const qsizetype digits = i;
    // Digits are capped the same way, at maxRows + 1.
    for (; i < ref.size() && ref.at(i) >= '0' && ref.at(i) <= '9'; ++i)
        number = std::min<qint64>(number * 10 + (ref.at(i) - '0'), qint64(maxRows) + 1);
    // Refuses a reference with no letters, no digits, anything after the digits, or row 0; "A01"
    // is accepted as row 1.
    if (digits == 0 || i == digits || i != ref.size() || number == 0)
        return false;
    column = static_cast<int>(col - 1);
    row = static_cast<int>(number);
    return true;
}

// True when the stored text is already how the number shows: at most 15 digits with at most one
// point, no leading zero, no trailing zero after the point. Most numbers are, and keeping their text
// saves formatting them again.
bool isPlainNumber(QByteArrayView text)
{
    // The sign is skipped for the digit checks. "-0" and a lone "-" are refused, and a leading
    // zero is allowed only directly before the point, so "0.5" and "0" pass but "007" and "00.5"
    // do not.
    const qsizetype start = text.startsWith('-') ? 1 : 0;
    if (start >= text.size() || sameName(text, "-0")
        || (text.at(start) == '0' && start + 1 < text.size() && text.at(start + 1) != '.'))
        return false;
    int digits = 0;
    bool point = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    // "1.50" and "1." fail because their text is not the shortest form, and values with more than
    // 15 digits also fail; makeCell formats all of these with numberCell.
    return digits > 0 && digits <= 15 && !(point && (text.endsWith('0') || text.endsWith('.')));
}

// Parses an unsigned decimal. Any non-digit gives -1, and so does a value above 100000000 before
// another digit, which keeps value * 10 + 9 within int. An empty view gives 0, so a missing s
// attribute means style 0.
int toInt(QByteArrayView digits)
{
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9' || value > 100000000)
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The text of an inline string: its runs joined, phonetic guides left out.
QString runText(XmlScanner& xml)
{
    QString text;
    // Called after the <is> start tag. depth counts open <r> runs, so the end tag met at depth 0
    // is the one closing <is>. Any token other than a start or end element ends the loop, leaving
    // a malformed-XML error with the scanner.
    int depth = 0;
    while (true) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::EndElement && depth-- == 0)
            break;
        if (token != XmlScanner::StartElement && token != XmlScanner::EndElement)
            break;
        if (token != XmlScanner::StartElement)
            continue;
        if (sameName(xml.name(), "t"))
            text += xml.readText();
        else if (sameName(xml.name(), "r"))
            ++depth;
        else
            xml.skipElement();
    }
    return unescapeText(text);
}

} // namespace

QString unescapeText(QString text)
{
    // Text without "_x" cannot hold an escape, so it is returned as it is.
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        // Needs "_x", four characters and "_" inside the text, so "_x000D_" becomes a carriage
        // return. When the four characters are not hex, the underscore is copied and scanning
        // resumes at the next character.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

bool XlsxSheetReader::read(XmlScanner& xml)
{
    // Only element tokens are acted on: row and c start tags, mergeCell and dimension. A c outside
    // a row is ignored. The end of each row goes to the builder, which may refuse it to cancel the
    // read.
    while (true) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::EndDocument)
            return true;
        if (token == XmlScanner::Invalid)
            return false;
        const QByteArrayView name = xml.name();
        if (token == XmlScanner::StartElement) {
            // readRow and readCell return false with m_error set, except when readCell meets
            // malformed XML; then the scanner holds the error.
            if (sameName(name, "row") && !readRow(xml))
                return false;
            if (sameName(name, "c") && m_inRow && !readCell(xml))
                return false;
            if (sameName(name, "mergeCell"))
                m_merged << xml.attribute("ref");
            if (sameName(name, "dimension"))
                readDimension(xml.rawAttribute("ref"));
        } else if (sameName(name, "row")) {
            m_inRow = false;
            if (!m_builder.endRow()) {
                m_error = cancelledMessage();
                return false;
            }
        }
    }
}

// The used range tells how many rows to expect, for the progress.
void XlsxSheetReader::readDimension(QByteArrayView ref)
{
    // Only the part after the colon is used. "A1:D200" gives row 200 and a total of 199, while a
    // single-cell ref such as "A1" sets nothing.
    const qsizetype colon = ref.indexOf(':');
    int column = 0;
    int lastRow = 0;
    if (colon > 0 && parseCellReference(ref.sliced(colon + 1), column, lastRow))
        m_builder.setTotal(std::max(0, lastRow - 1));
}

// place is "单元格 XFE1 " or "第 1048577 行".
bool XlsxSheetReader::outOfRange(const QString& place)
{
    m_error
        = u"%1超出了工作表的范围（最多 1048576 行、16384 列，即到 XFD1048576），文件已损坏，无法读取。"_s.arg(
            place);
    return false;
}

// A row without r follows the previous one, and the first such row is 1 because m_row starts at 0.
// Bad text makes toInt return -1, which fails the range check.
bool XlsxSheetReader::readRow(XmlScanner& xml)
{
    const QByteArrayView number = xml.rawAttribute("r");
    const qint64 row = number.isEmpty() ? m_row + 1 : toInt(number);
    if (row <= 0 || row > maxRows)
        return outOfRange(
            u"第 %1 行"_s.arg(QString::fromUtf8(number.first(std::min<qsizetype>(number.size(), 24)))));
    m_row = static_cast<int>(row);
    // Resetting the column means the first cell without r in this row lands in column 0.
    m_column = -1;
    m_inRow = true;
    m_builder.beginRow(m_row);
    return true;
}

bool XlsxSheetReader::readCell(XmlScanner& xml)
{
    const QByteArrayView ref = xml.rawAttribute("r");
    // The reference is cut to 24 bytes for messages.
    const QString shownRef = QString::fromUtf8(ref.first(std::min<qsizetype>(ref.size(), 24)));
    // Without r the cell follows the previous one in its row. The row part of r is only checked
    // against the limit and is never compared with the current row.
    int column = m_column + 1;
    if (!ref.isEmpty()) {
        int row = 0;
        if (!parseCellReference(ref, column, row)) {
            m_error = u"第 %1 行有无效的单元格引用“%2”，文件已损坏，无法读取。"_s.arg(m_row).arg(shownRef);
            return false;
        }
        if (row > maxRows)
            return outOfRange(u"单元格 %1 "_s.arg(shownRef));
    }
    // Checked after parsing because parseCellReference caps columns at one past the limit; for a
    // cell without r the counted column can reach the limit too.
    if (column >= maxColumns)
        return outOfRange(u"单元格 %1 "_s.arg(ref.isEmpty() ? cellName(m_row, column) : shownRef));
    m_column = column;
    // An absent or unrecognised t reads as a number.
    const QByteArrayView t = xml.rawAttribute("t");
    const CellType type = sameName(t, "s") ? CellType::Shared
        : sameName(t, "inlineStr")         ? CellType::Inline
        : sameName(t, "str")               ? CellType::Formula
        : sameName(t, "b")                 ? CellType::Boolean
        : sameName(t, "e")                 ? CellType::Error
        : sameName(t, "d")                 ? CellType::IsoDate
                                           : CellType::Number;
    // Style -1 from bad text is later treated as having no date style.
    const int style = toInt(xml.rawAttribute("s"));
    QString inlineText;
    bool hasValue = false;
    bool hasFormula = false;
    // m_value is reused for each cell of the sheet.
    m_value.resize(0);
    // Reads the cell's children up to its end tag or an error: v is the stored value, is an inline
    // string, f marks a formula, and every other child is skipped.
    while (true) {
        const XmlScanner::Token token = xml.next();
        if (token != XmlScanner::StartElement)
            break;
        if (sameName(xml.name(), "v")) {
            // The bytes are copied because the view from readBytes belongs to the scanner, and a
            // later text read, such as an inline string, replaces it.
            const QByteArrayView bytes = xml.readBytes();
            m_value.resize(bytes.size());
            std::copy(bytes.begin(), bytes.end(), m_value.begin());
            hasValue = true;
        } else if (sameName(xml.name(), "is")) {
            inlineText = runText(xml);
            hasValue = true;
        } else {
            hasFormula = hasFormula || sameName(xml.name(), "f");
            xml.skipElement();
        }
    }
    // Malformed XML leaves m_error empty; readSheet then reports the scanner's error.
    if (xml.hasError())
        return false;
    // A formula without a stored result adds no cell. Only the first 10 such cell names are kept,
    // while m_formulaCount counts them all.
    if (hasFormula && !hasValue) {
        if (++m_formulaCount <= 10)
            m_formulasWithoutValue << cellName(m_row, column);
        return true;
    }
    WorkbookCell cell;
    if (type == CellType::Inline)
        cell = {WorkbookCell::Kind::Text, inlineText, 0};
    else if (!makeCell(type, style, m_value, cell))
        return false;
    m_builder.setCell(column, std::move(cell));
    return true;
}

bool XlsxSheetReader::makeCell(CellType type, int style, QByteArrayView value, WorkbookCell& cell)
{
    // value.isEmpty() is tested as well because toInt returns 0 for an empty view, which would
    // otherwise select the first shared string.
    if (type == CellType::Shared) {
        const int index = toInt(value);
        if (index < 0 || index >= m_shared.size() || value.isEmpty()) {
            m_error
                = u"单元格 %1 引用的共享文本不存在，文件已损坏，无法读取。"_s.arg(cellName(m_row, m_column));
            return false;
        }
        cell.kind = WorkbookCell::Kind::Text;
        cell.text = m_shared.at(index);
    } else if (type == CellType::Formula) {
        // A formula's string result is stored as text in the sheet and may hold _xHHHH_ escapes.
        cell = {WorkbookCell::Kind::Text, unescapeText(QString::fromUtf8(value)), 0};
    } else if (type == CellType::Boolean) {
        cell.kind = WorkbookCell::Kind::Boolean;
        // "1" or "true" in any case is TRUE; any other value is FALSE.
        cell.number = (sameName(value, "1") || value.compare("true", Qt::CaseInsensitive) == 0) ? 1 : 0;
        cell.text = cell.number != 0 ? u"TRUE"_s : u"FALSE"_s;
    } else if (type == CellType::Error) {
        cell = {WorkbookCell::Kind::Error, QString::fromUtf8(value), 0};
    } else if (type == CellType::IsoDate) {
        // An ISO 8601 value becomes a date serial; one that does not parse is kept as its text.
        const QDateTime moment = QDateTime::fromString(QString::fromUtf8(value), Qt::ISODate);
        if (moment.isValid())
            cell = dateCell(dateTimeToSerial(moment.date(), moment.time()));
        else
            cell = {WorkbookCell::Kind::Text, QString::fromUtf8(value), 0};
    } else if (!value.isEmpty()) {
        double number = 0;
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
        // Text that is not wholly a number, such as "12abc", is kept as text.
        if (status != std::errc() || end != value.data() + value.size())
            cell = {WorkbookCell::Kind::Text, QString::fromUtf8(value), 0};
        else if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style))
            cell = dateCell(m_date1904 ? number + days1904 : number);
        else if (isPlainNumber(value))
            cell = {WorkbookCell::Kind::Number, QString::fromLatin1(value), number};
        else
            cell = numberCell(number);
    }
    return true;
}

// One note per merged range, then one for formulas without results. With more than 10 of them, the
// ten listed names are followed by the total, for example "等 12 个单元格" for 12.
QStringList XlsxSheetReader::notes() const
{
    QStringList notes;
    for (const QString& range : m_merged)
        notes << u"%1 为合并单元格，只有左上角有值"_s.arg(range);
    if (m_formulaCount > 0) {
        QString cells = m_formulasWithoutValue.join(u"、"_s);
        if (m_formulaCount > m_formulasWithoutValue.size())
            cells += u" 等 %1 个单元格"_s.arg(m_formulaCount);
        notes << u"%1 的公式没有保存计算结果，按空值读取（请在 Excel 中打开、保存后再导入）"_s.arg(cells);
    }
    return notes;
}

} // namespace workbookparts
