// .xlsx: the parts of the zip read as XML streams; a sheet is unpacked and parsed as it is read.

#include "core/workbookparts.h"
#include "core/workbookxlsxsheet.h"
#include "core/workbookxmlscanner.h"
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

// One entry of a .rels part, stored in a table keyed by its Id; external targets never become one.
struct Relationship {
    QString type; // the last part of the type URI: "worksheet", "chartsheet", "styles", ...
    QString target; // the part name inside the zip
};

// "xl/worksheets/sheet1.xml" from the part "xl/workbook.xml" and the target "worksheets/sheet1.xml".
QString resolveTarget(const QString& fromPart, const QString& target)
{
    // A relative target starts from the directories of fromPart, everything before its last slash,
    // while an absolute one starts from the root. Example: "xl/workbook.xml" gives ["xl"], and the
    // empty part name used for the package's own relationships gives an empty list.
    QStringList path;
    if (!target.startsWith(u'/'))
        path = fromPart.split(u'/').mid(0, fromPart.count(u'/'));
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        // ".." climbs one directory but never above the root, so "../../a.xml" from "xl/b.xml"
        // resolves to "a.xml". "." and empty pieces are dropped.
        if (piece == u"..") {
            if (!path.isEmpty())
                path.removeLast();
        } else if (piece != u".") {
            path << piece;
        }
    }
    return path.join(u'/');
}

// "xl/workbook.xml" maps to "xl/_rels/workbook.xml.rels". The empty part name maps to
// "_rels/.rels", because lastIndexOf returns -1 and left(0) is empty.
QString relationshipsPart(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

// The value of an attribute by its local name, whatever its namespace prefix.
QStringView attributeByLocalName(const QXmlStreamAttributes& attributes, QStringView name)
{
    // The first attribute with that local name wins; with none the result is an empty view.
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == name)
            return a.value();
    }
    return {};
}

// The text of a shared string or an inline string: its runs joined, phonetic guides left out.
QString runText(QXmlStreamReader& xml)
{
    // Called right after the <si> or <is> start tag, so depth starts at 1 and the loop stops at
    // that element's end tag. A <t> is read whole and rPh and rPr are skipped, so neither changes
    // depth; any other element, such as <r>, is entered and counted.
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
    // Escapes are decoded once all runs are joined.
    return unescapeText(text);
}

// A custom number format shows a date or time when it has y, m, d, h or s outside quoted texts,
// [colour/locale] brackets and escaped characters.
bool isDateFormatCode(QStringView code)
{
    // Checks case-insensitively. Each skipping branch moves i onto the closing quote or bracket,
    // and the loop's ++i steps past it; an unclosed one ends the scan. Example: "[Red]0.00" finds
    // no date letter, "yyyy-mm-dd" returns at its first y, and "\"days\" 0" is false because its d
    // is quoted.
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

// The fallback for ids with no numFmt of their own; for example 14 and 22 count as dates, 23 and
// 37 do not.
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36)
        || (id >= 50 && id <= 58);
}

} // namespace

namespace
{

// load() reads the workbook, its sheet list, shared strings and styles into members. readSheet
// then streams one worksheet part from the archive, which stays open, sharing those tables with an
// XlsxSheetReader.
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
    // part.
    bool readPart(const QString& part, const Handler& handler, QString* error) const;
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
    // Only worksheets whose part exists, in workbook order; sheetNames lists these names.
    QList<SheetPart> m_sheets;
    // Indexed by the value of a cell of type "s".
    QStringList m_shared;
    QList<bool> m_dateStyles; // per cell style: does it show a date or time
    // Set from workbookPr; when true, serials in date styles are shifted by days1904.
    bool m_date1904 = false;
};

// Damage of the zip entry is tested first, so it is reported even if it also left malformed XML.
// Next comes an XML error with its position, then a handler that returned false. error must not be
// null.
bool XlsxWorkbook::readPart(const QString& part, const Handler& handler, QString* error) const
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
        *error = damagedMessage(m_fileName);
    } else {
        return true;
    }
    return false;
}

QHash<QString, Relationship> XlsxWorkbook::readRelationships(const QString& part, QString* error) const
{
    QHash<QString, Relationship> relationships;
    const QString relsPart = relationshipsPart(part);
    // A part with no .rels part has no relationships, and that is not an error.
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
                // External targets lie outside the package and cannot be opened from the zip.
                if (a.value(u"TargetMode"_s) == u"External")
                    continue;
                // The type keeps only what follows its last slash, and the target is resolved
                // against the part that owns the .rels so it can be looked up in the zip directly.
                const QString type = a.value(u"Type"_s).toString();
                relationships.insert(a.value(u"Id"_s).toString(),
                    {type.mid(type.lastIndexOf(u'/') + 1),
                        resolveTarget(part, a.value(u"Target"_s).toString())});
            }
            return true;
        },
        error);
    // A failed read returns no partial table; error holds the reason.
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
    // The package relationships name the workbook part; if several are officeDocument the last
    // wins, and with none the usual "xl/workbook.xml" is tried.
    for (const Relationship& r : readRelationships(QString(), error)) {
        if (r.type == u"officeDocument")
            workbookPart = r.target;
    }
    // A zip without that part is some other zip-based document.
    if (!m_zip.contains(workbookPart)) {
        *error = u"文件“%1”是压缩包，但里面没有 Excel 工作簿（可能是 Word 等其他文档）。"_s.arg(m_fileName);
        return false;
    }
    if (!readWorkbook(workbookPart, error))
        return false;
    // A workbook with only chart or other non-worksheet sheets leaves m_sheets empty and is
    // refused.
    if (m_sheets.isEmpty()) {
        *error = u"工作簿“%1”中没有可读取的工作表（只有图表或没有表）。"_s.arg(m_fileName);
        return false;
    }
    return true;
}

bool XlsxWorkbook::readWorkbook(const QString& part, QString* error)
{
    // Sheets are gathered first because their ids can be resolved only after the workbook's
    // relationships are read.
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
                    // Both "1" and "true" in any case set it; an absent attribute leaves it false.
                    m_date1904 = flag == u"1" || flag.compare(u"true", Qt::CaseInsensitive) == 0;
                } else if (xml.name() == u"sheet") {
                    // The relationship id is matched by local name so its namespace prefix does
                    // not matter.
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
        // An id with no relationship yields an empty Relationship whose type fails the test, so
        // that sheet is dropped.
        const Relationship r = relationships.value(id);
        if (r.type == u"worksheet" && m_zip.contains(r.target))
            m_sheets.append({name, r.target});
    }
    // Shared strings are read before styles, and a failure there stops before styles. A workbook
    // with no relationship for either leaves that table empty.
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
    // A numFmt overrides the built-in meaning of its id, which is why the built-in test is used
    // only for ids not found here.
    QHash<int, bool> customDates; // custom number format id: shows a date
    QList<int> formats; // number format id per cell style
    const bool read = readPart(
        part,
        [&](QXmlStreamReader& xml) {
            // Only xf elements inside cellXfs are cell styles; this flag keeps out xf elements
            // found elsewhere in the part.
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
                    // A missing numFmtId reads as 0, which is not a date id.
                    formats << xml.attributes().value(u"numFmtId"_s).toInt();
                }
            }
            return true;
        },
        error);
    // formats is in cellXfs order, so a cell's s attribute indexes m_dateStyles directly. This
    // runs even after a failed read, keeping the partial styles while false is returned.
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
    // error may be null; messages then go to a local string.
    QString ignored;
    QString& reason = error ? *error : ignored;
    reason.clear();
    // An exact name match wins; only without one is a case-insensitive match tried, so "Sheet1"
    // and "SHEET1" in one workbook each resolve to themselves.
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
    const std::unique_ptr<ZipEntryDevice> device = m_zip.openEntry(found->part, &reason);
    if (!device)
        return false;
    XmlScanner xml(device.get());
    // The short-circuit means finish() runs only when the whole part was read without damage.
    const bool read = reader.read(xml) && !device->damaged() && builder.finish();
    // The reason is chosen in order: zip damage, then malformed XML with the row reached, then the
    // reader's own message; an empty reader message is reported as cancellation.
    if (!read) {
        if (device->damaged())
            reason = damagedMessage(m_fileName);
        else if (xml.hasError())
            reason = u"文件“%1”的“%2”部分格式有误（在工作表第 %3 行附近），文件已损坏，无法读取。"_s
                         .arg(m_fileName, found->part)
                         .arg(reader.row());
        else
            reason = reader.error().isEmpty() ? cancelledMessage() : reader.error();
        // A failed read leaves no partial cells behind.
        sheet = SheetData();
        return false;
    }
    // Notes on merged ranges and formulas without stored results are added only after success.
    sheet.notes << reader.notes();
    return true;
}

} // namespace

// Returns null when the file is not a readable workbook, with the reason in error when error is
// given.
std::unique_ptr<Workbook> openXlsx(const QString& path, QString* error)
{
    QString ignored;
    auto workbook = std::make_unique<XlsxWorkbook>();
    if (!workbook->load(path, error ? error : &ignored))
        return nullptr;
    return workbook;
}

} // namespace workbookparts
