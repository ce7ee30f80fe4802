// .xlsx: the parts of the zip read as XML streams; a sheet is unpacked and parsed as it is read.

#include "core/workbookparts.h"
#include "core/workbookzip.h"

#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

struct Relationship {
    QString type; // the last part of the type URI: "worksheet", "chartsheet", "styles", ...
    QString target; // the part name inside the zip
};

// "xl/worksheets/sheet1.xml" from the part "xl/workbook.xml" and the target "worksheets/sheet1.xml".
QString resolveTarget(const QString& fromPart, const QString& target)
{
    QStringList path;
    if (!target.startsWith(u'/'))
        path = fromPart.split(u'/').mid(0, fromPart.count(u'/'));
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!path.isEmpty())
                path.removeLast();
        } else if (piece != u".") {
            path << piece;
        }
    }
    return path.join(u'/');
}

QString relationshipsPart(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

// The value of an attribute by its local name, whatever its namespace prefix.
QStringView attributeByLocalName(const QXmlStreamAttributes& attributes, QStringView name)
{
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == name)
            return a.value();
    }
    return {};
}

// Control characters are stored escaped as _xHHHH_.
QString unescapeText(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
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

// The text of a shared string or an inline string: its runs joined, phonetic guides left out.
QString runText(QXmlStreamReader& xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"t")
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.name() == u"rPh" || xml.name() == u"rPr")
                xml.skipCurrentElement();
            else
                ++depth;
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return unescapeText(text);
}

// A custom number format shows a date or time when it has y, m, d, h or s outside quoted texts,
// [colour/locale] brackets and escaped characters.
bool isDateFormatCode(QStringView code)
{
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's') {
            return true;
        }
    }
    return false;
}

bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36)
        || (id >= 50 && id <= 58);
}

// "AB12" as column 27 (0-based) and row 12; false for anything else. Values beyond the sheet's
// limits are returned as one past them, so the caller can say which limit was passed.
bool parseCellReference(QStringView ref, int& column, int& row)
{
    qsizetype i = 0;
    qint64 col = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        const char16_t c = ref.at(i).toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return false;
        col = std::min<qint64>(col * 26 + (c - u'A' + 1), maxColumns + 1);
    }
    qint64 number = 0;
    const qsizetype digits = i;
    for (; i < ref.size() && ref.at(i).isDigit(); ++i)
        number = std::min<qint64>(number * 10 + ref.at(i).digitValue(), qint64(maxRows) + 1);
    if (digits == 0 || i == digits || i != ref.size() || number == 0)
        return false;
    column = static_cast<int>(col - 1);
    row = static_cast<int>(number);
    return true;
}

} // namespace

// Reads the cells of one sheet part into a builder.
class XlsxSheetReader
{
public:
    XlsxSheetReader(
        const QStringList& shared, const QList<bool>& dateStyles, bool date1904, SheetBuilder& builder)
        : m_shared(shared)
        , m_dateStyles(dateStyles)
        , m_date1904(date1904)
        , m_builder(builder)
    {
    }

    // False when the sheet cannot be read (error() says why) or the reading was cancelled.
    bool read(QXmlStreamReader& xml);
    const QString& error() const { return m_error; }
    QStringList notes() const;

private:
    void readDimension(QStringView ref);
    bool readRow(QXmlStreamReader& xml);
    bool readCell(QXmlStreamReader& xml);
    bool makeCell(QStringView type, int style, const QString& value, WorkbookCell& cell);
    bool outOfRange(const QString& place);

    const QStringList& m_shared;
    const QList<bool>& m_dateStyles;
    bool m_date1904;
    SheetBuilder& m_builder;
    int m_row = 0;
    int m_column = -1;
    bool m_inRow = false;
    QString m_error;
    QStringList m_merged;
    QStringList m_formulasWithoutValue;
    int m_formulaCount = 0;
};

bool XlsxSheetReader::read(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"row" && !readRow(xml))
                return false;
            if (name == u"c" && m_inRow && !readCell(xml))
                return false;
            if (name == u"mergeCell")
                m_merged << xml.attributes().value(u"ref"_s).toString();
            if (name == u"dimension")
                readDimension(xml.attributes().value(u"ref"_s));
        } else if (xml.isEndElement() && xml.name() == u"row") {
            m_inRow = false;
            if (!m_builder.endRow()) {
                m_error = cancelledMessage();
                return false;
            }
        }
    }
    return !xml.hasError();
}

// The used range tells how many rows to expect, for the progress.
void XlsxSheetReader::readDimension(QStringView ref)
{
    const qsizetype colon = ref.indexOf(u':');
    int column = 0;
    int lastRow = 0;
    if (colon > 0 && parseCellReference(ref.mid(colon + 1), column, lastRow))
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

bool XlsxSheetReader::readRow(QXmlStreamReader& xml)
{
    const QStringView number = xml.attributes().value(u"r"_s);
    bool ok = true;
    const qint64 row = number.isEmpty() ? m_row + 1 : number.toLongLong(&ok);
    if (!ok || row <= 0 || row > maxRows)
        return outOfRange(
            u"第 %1 行"_s.arg(number.isEmpty() ? QString::number(row) : number.left(24).toString()));
    m_row = static_cast<int>(row);
    m_column = -1;
    m_inRow = true;
    m_builder.beginRow(m_row);
    return true;
}

bool XlsxSheetReader::readCell(QXmlStreamReader& xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView ref = attributes.value(u"r"_s);
    int column = m_column + 1;
    if (!ref.isEmpty()) {
        int row = 0;
        if (!parseCellReference(ref, column, row)) {
            m_error
                = u"第 %1 行有无效的单元格引用“%2”，文件已损坏，无法读取。"_s.arg(m_row).arg(ref.left(24));
            return false;
        }
        if (row > maxRows)
            return outOfRange(u"单元格 %1 "_s.arg(ref.left(24)));
    }
    if (column >= maxColumns)
        return outOfRange(
            u"单元格 %1 "_s.arg(ref.isEmpty() ? cellName(m_row, column) : ref.left(24).toString()));
    m_column = column;
    const QString type = attributes.value(u"t"_s).toString();
    const int style = attributes.value(u"s"_s).toInt();
    QString value;
    bool hasValue = false;
    bool hasFormula = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            hasValue = hasValue || xml.name() == u"v" || xml.name() == u"is";
            if (xml.name() == u"v")
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.name() == u"is")
                value = runText(xml);
            else if (xml.name() == u"f")
                hasFormula = true;
            if (xml.isStartElement())
                xml.skipCurrentElement();
        } else if (xml.isEndElement()) {
            break;
        }
    }
    if (xml.hasError())
        return false;
    if (hasFormula && !hasValue) {
        if (++m_formulaCount <= 10)
            m_formulasWithoutValue << cellName(m_row, column);
        return true;
    }
    WorkbookCell cell;
    if (!makeCell(type, style, value, cell))
        return false;
    m_builder.setCell(column, std::move(cell));
    return true;
}

bool XlsxSheetReader::makeCell(QStringView type, int style, const QString& value, WorkbookCell& cell)
{
    if (type == u"s") {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (!ok || index < 0 || index >= m_shared.size()) {
            m_error
                = u"单元格 %1 引用的共享文本不存在，文件已损坏，无法读取。"_s.arg(cellName(m_row, m_column));
            return false;
        }
        cell.kind = WorkbookCell::Kind::Text;
        cell.text = m_shared.at(index);
    } else if (type == u"inlineStr" || type == u"str") {
        cell.kind = WorkbookCell::Kind::Text;
        cell.text = type == u"str" ? unescapeText(value) : value;
    } else if (type == u"b") {
        cell.kind = WorkbookCell::Kind::Boolean;
        cell.number = (value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0) ? 1 : 0;
        cell.text = cell.number != 0 ? u"TRUE"_s : u"FALSE"_s;
    } else if (type == u"e") {
        cell.kind = WorkbookCell::Kind::Error;
        cell.text = value;
    } else if (type == u"d") {
        const QDateTime moment = QDateTime::fromString(value, Qt::ISODate);
        if (moment.isValid())
            cell = dateCell(dateTimeToSerial(moment.date(), moment.time()));
        else
            cell = {WorkbookCell::Kind::Text, value, 0};
    } else if (!value.isEmpty()) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            cell = {WorkbookCell::Kind::Text, value, 0};
        else if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style))
            cell = dateCell(m_date1904 ? number + days1904 : number);
        else
            cell = numberCell(number);
    }
    return true;
}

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

namespace
{

class XlsxWorkbook : public Workbook
{
public:
    bool load(const QString& path, QString* error);

    QStringList sheetNames() const override;
    bool readSheet(
        const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress) override;

private:
    using Handler = std::function<bool(QXmlStreamReader&)>;
    // Streams a part through the handler; false with a reason for a missing, damaged or malformed
    // part, or when the handler stopped (handlerError then says why).
    bool readPart(const QString& part, const Handler& handler, QString* error,
        const QString* handlerError = nullptr) const;
    QHash<QString, Relationship> readRelationships(const QString& part, QString* error) const;
    bool readWorkbook(const QString& part, QString* error);
    bool readSharedStrings(const QString& part, QString* error);
    bool readStyles(const QString& part, QString* error);

    struct SheetPart {
        QString name;
        QString part;
    };
    ZipArchive m_zip;
    QString m_fileName;
    QList<SheetPart> m_sheets;
    QStringList m_shared;
    QList<bool> m_dateStyles; // per cell style: does it show a date or time
    bool m_date1904 = false;
};

bool XlsxWorkbook::readPart(
    const QString& part, const Handler& handler, QString* error, const QString* handlerError) const
{
    std::unique_ptr<ZipEntryDevice> device = m_zip.openEntry(part, error);
    if (!device)
        return false;
    QXmlStreamReader xml(device.get());
    const bool handled = handler(xml);
    if (device->damaged()) {
        *error = damagedMessage(m_fileName);
    } else if (xml.hasError()) {
        *error = u"文件“%1”的“%2”部分格式有误（第 %3 行第 %4 列），文件已损坏，无法读取。"_s
                     .arg(m_fileName, part)
                     .arg(xml.lineNumber())
                     .arg(xml.columnNumber());
    } else if (!handled) {
        *error = handlerError ? *handlerError : damagedMessage(m_fileName);
    } else {
        return true;
    }
    return false;
}

QHash<QString, Relationship> XlsxWorkbook::readRelationships(const QString& part, QString* error) const
{
    QHash<QString, Relationship> relationships;
    const QString relsPart = relationshipsPart(part);
    if (!m_zip.contains(relsPart))
        return relationships;
    const bool read = readPart(
        relsPart,
        [&](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement() || xml.name() != u"Relationship")
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                if (a.value(u"TargetMode"_s) == u"External")
                    continue;
                const QString type = a.value(u"Type"_s).toString();
                relationships.insert(a.value(u"Id"_s).toString(),
                    {type.mid(type.lastIndexOf(u'/') + 1),
                        resolveTarget(part, a.value(u"Target"_s).toString())});
            }
            return true;
        },
        error);
    if (!read)
        relationships.clear();
    return relationships;
}

bool XlsxWorkbook::load(const QString& path, QString* error)
{
    m_fileName = QFileInfo(path).fileName();
    if (!m_zip.open(path, error))
        return false;
    QString workbookPart = u"xl/workbook.xml"_s;
    for (const Relationship& r : readRelationships(QString(), error)) {
        if (r.type == u"officeDocument")
            workbookPart = r.target;
    }
    if (!m_zip.contains(workbookPart)) {
        *error = u"文件“%1”是压缩包，但里面没有 Excel 工作簿（可能是 Word 等其他文档）。"_s.arg(m_fileName);
        return false;
    }
    if (!readWorkbook(workbookPart, error))
        return false;
    if (m_sheets.isEmpty()) {
        *error = u"工作簿“%1”中没有可读取的工作表（只有图表或没有表）。"_s.arg(m_fileName);
        return false;
    }
    return true;
}

bool XlsxWorkbook::readWorkbook(const QString& part, QString* error)
{
    QList<std::pair<QString, QString>> sheets; // name, relationship id
    const bool read = readPart(
        part,
        [&](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                if (xml.name() == u"workbookPr") {
                    const QStringView flag = a.value(u"date1904"_s);
                    m_date1904 = flag == u"1" || flag.compare(u"true", Qt::CaseInsensitive) == 0;
                } else if (xml.name() == u"sheet") {
                    sheets.append({a.value(u"name"_s).toString(), attributeByLocalName(a, u"id").toString()});
                }
            }
            return true;
        },
        error);
    if (!read)
        return false;
    const QHash<QString, Relationship> relationships = readRelationships(part, error);
    QString sharedPart;
    QString stylesPart;
    for (const Relationship& r : relationships) {
        if (r.type == u"sharedStrings")
            sharedPart = r.target;
        else if (r.type == u"styles")
            stylesPart = r.target;
    }
    // Chart sheets, dialog and macro sheets hold no cells to import.
    for (const auto& [name, id] : sheets) {
        const Relationship r = relationships.value(id);
        if (r.type == u"worksheet" && m_zip.contains(r.target))
            m_sheets.append({name, r.target});
    }
    return (sharedPart.isEmpty() || readSharedStrings(sharedPart, error))
        && (stylesPart.isEmpty() || readStyles(stylesPart, error));
}

bool XlsxWorkbook::readSharedStrings(const QString& part, QString* error)
{
    return readPart(
        part,
        [this](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"si")
                    m_shared << runText(xml);
            }
            return true;
        },
        error);
}

bool XlsxWorkbook::readStyles(const QString& part, QString* error)
{
    QHash<int, bool> customDates; // custom number format id: shows a date
    QList<int> formats; // number format id per cell style
    const bool read = readPart(
        part,
        [&](QXmlStreamReader& xml) {
            bool inCellStyles = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"numFmt") {
                    const QXmlStreamAttributes a = xml.attributes();
                    customDates.insert(
                        a.value(u"numFmtId"_s).toInt(), isDateFormatCode(a.value(u"formatCode"_s)));
                } else if (xml.isStartElement() && xml.name() == u"cellXfs") {
                    inCellStyles = true;
                } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                    inCellStyles = false;
                } else if (inCellStyles && xml.isStartElement() && xml.name() == u"xf") {
                    formats << xml.attributes().value(u"numFmtId"_s).toInt();
                }
            }
            return true;
        },
        error);
    for (const int id : std::as_const(formats))
        m_dateStyles << customDates.value(id, isBuiltInDateFormat(id));
    return read;
}

QStringList XlsxWorkbook::sheetNames() const
{
    QStringList names;
    for (const SheetPart& sheet : m_sheets)
        names << sheet.name;
    return names;
}

bool XlsxWorkbook::readSheet(
    const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress)
{
    QString ignored;
    QString& reason = error ? *error : ignored;
    reason.clear();
    auto found = std::find_if(
        m_sheets.cbegin(), m_sheets.cend(), [&](const SheetPart& s) { return s.name == name; });
    if (found == m_sheets.cend()) {
        found = std::find_if(m_sheets.cbegin(), m_sheets.cend(),
            [&](const SheetPart& s) { return s.name.compare(name, Qt::CaseInsensitive) == 0; });
    }
    if (found == m_sheets.cend()) {
        reason = u"工作簿中没有名为“%1”的工作表。"_s.arg(name);
        return false;
    }
    SheetBuilder builder(sheet, progress, -1);
    XlsxSheetReader reader(m_shared, m_dateStyles, m_date1904, builder);
    const QString& readerError = reader.error();
    const bool read
        = readPart(
              found->part, [&](QXmlStreamReader& xml) { return reader.read(xml); }, &reason, &readerError)
        && builder.finish();
    if (!read) {
        if (reason.isEmpty())
            reason = cancelledMessage();
        sheet = SheetData();
        return false;
    }
    sheet.notes << reader.notes();
    return true;
}

} // namespace

std::unique_ptr<Workbook> openXlsx(const QString& path, QString* error)
{
    QString ignored;
    auto workbook = std::make_unique<XlsxWorkbook>();
    if (!workbook->load(path, error ? error : &ignored))
        return nullptr;
    return workbook;
}

} // namespace workbookparts
