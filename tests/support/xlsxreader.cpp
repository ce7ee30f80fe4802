/*
 * Unpacks an .xlsx file into a map from entry name to bytes, then parses the workbook,
 * shared-string, style and sheet XML from that map on demand. The constructor reads the whole file
 * and hands it to readZip. readZip walks the zip central directory and unpacks each entry,
 * inflating deflated ones with zlib. On failure it leaves a message in m_error and stops, keeping
 * the entries read so far. sheetNames, rows and texts only read m_entries, so a missing entry
 * gives an empty XML stream and therefore empty results. rows first turns shared-string indexes
 * and style indexes into texts and number formats, then reads the cells; texts keeps only each
 * cell's text.
 */
#include "support/xlsxreader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace
{

// Little-endian unsigned value of 1 to 4 bytes starting at at. The loop starts from the highest
// byte, so the bytes 0x34 0x12 give 0x1234.
quint32 le(const QByteArray& data, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(data.at(at + i));
    return v;
}

// Inflates raw deflate data into exactly size bytes in one call. Negative window bits mean there
// is no zlib header, which matches how zip stores entries. It succeeds only if the stream ends and
// the output is exactly the size the directory gave, so a wrong size fails the entry.
bool inflateRaw(const QByteArray& packed, qsizetype size, QByteArray& out)
{
    out.resize(size);
    z_stream s {};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
        return false;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    s.avail_in = static_cast<uInt>(packed.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    return rc == Z_STREAM_END && s.total_out == static_cast<uLong>(size);
}

// "AB12" -> 27 (columns from 0).
int columnOf(QStringView ref)
{
    int col = 0;
    for (const QChar c : ref) {
        if (!c.isLetter())
            break;
        // Letters count in base 26 with A to Z as 1 to 26. For "AB", A gives 1, then B gives 1 *
        // 26 + 2 = 28, and the return subtracts one to count columns from 0. Reading stops at the
        // first non-letter, so the row digits are ignored.
        col = col * 26 + (c.toUpper().unicode() - u'A' + 1);
    }
    return col - 1;
}

// The text of the current element and everything inside it (rich text runs joined).
QString innerText(QXmlStreamReader& xml, QStringView textElement)
{
    QString text;
    // The enclosing element's name is kept so that the loop ends at its closing tag.
    // readElementText consumes each text element through its end, so the runs of rich text are
    // appended in document order.
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == textElement)
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

} // namespace

XlsxReader::XlsxReader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = u"cannot open "_s + path;
        return;
    }
    // readZip sets its own message when an entry cannot be unpacked; this generic one covers a
    // missing end record or a broken header.
    if (!readZip(file.readAll()) && m_error.isEmpty())
        m_error = u"not a zip file"_s;
}

bool XlsxReader::readZip(const QByteArray& zip)
{
    // The end-of-central-directory record sits at the end, after an optional comment.
    qsizetype eocd = -1;
    // Scans backward from the last place a 22-byte end record fits, going no further back than the
    // largest possible comment (0xFFFF bytes) allows. The first signature found from the end wins.
    for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 0xFFFF; --at) {
        if (le(zip, at, 4) == 0x06054b50) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0)
        return false;
    // Entry count at offset 10 and the central directory's start at offset 16 of the end record.
    const int count = static_cast<int>(le(zip, eocd + 10, 2));
    qsizetype at = le(zip, eocd + 16, 4);
    for (int i = 0; i < count; ++i) {
        // Each central header is 46 fixed bytes followed by the name, extra field and comment. A
        // buffer too short for the header, or a wrong signature, ends the read as a failure.
        if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50)
            return false;
        const quint32 method = le(zip, at + 10, 2);
        const quint32 packedSize = le(zip, at + 20, 4);
        const quint32 size = le(zip, at + 24, 4);
        const quint32 nameLength = le(zip, at + 28, 2);
        const quint32 extraLength = le(zip, at + 30, 2);
        const quint32 commentLength = le(zip, at + 32, 2);
        const quint32 local = le(zip, at + 42, 4);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;

        if (local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50)
            return false;
        // Data starts after the 30-byte local header plus that header's own name and extra lengths
        // (offsets 26 and 28). These lengths can differ from the central ones, so they are read
        // here.
        const qsizetype data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        const QByteArray packed = zip.mid(data, packedSize);
        QByteArray content;
        // Method 0 is stored and 8 is deflate; any other method fails the whole read with the
        // entry's name.
        if (method == 0) {
            content = packed;
        } else if (method != 8 || !inflateRaw(packed, size, content)) {
            m_error = u"cannot unpack "_s + name;
            return false;
        }
        // A later entry with the same name replaces the earlier one in the map.
        m_entries.insert(name, content);
    }
    return true;
}

QStringList XlsxReader::sheetNames() const
{
    QStringList names;
    // Names in workbook order; rows does not consult this list and opens sheetN.xml by number
    // instead.
    QXmlStreamReader xml(entry(u"xl/workbook.xml"_s));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheet")
            names << xml.attributes().value(QLatin1StringView("name")).toString();
    }
    return names;
}

QList<XlsxReader::Row> XlsxReader::rows(int sheet) const
{
    // Shared strings in the order of their si elements, so a cell's index is its position in this
    // list.
    QStringList shared;
    {
        QXmlStreamReader xml(entry(u"xl/sharedStrings.xml"_s));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                shared << innerText(xml, u"t");
        }
    }
    QList<int> formats; // numFmtId of each cell style
    {
        QXmlStreamReader xml(entry(u"xl/styles.xml"_s));
        // Only xf elements inside cellXfs count, because a cell's s attribute indexes that list
        // alone.
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (xml.isEndElement() && xml.name() == u"cellXfs")
                inCellXfs = false;
            else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf")
                formats << xml.attributes().value(QLatin1StringView("numFmtId")).toInt();
        }
    }

    QList<Row> result;
    QXmlStreamReader xml(entry(u"xl/worksheets/sheet"_s + QString::number(sheet + 1) + u".xml"_s));
    // Stays -1 until the first row element, so c elements found before any row are skipped.
    int rowIndex = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            // r counts from 1. Missing rows are padded as empty Rows, so result[n] is row n + 1. A
            // row without r gives 0 - 1 = -1, and its cells are skipped.
            rowIndex = xml.attributes().value(QLatin1StringView("r")).toInt() - 1;
            while (result.size() <= rowIndex)
                result << Row();
        } else if (xml.name() == u"c" && rowIndex >= 0) {
            Cell cell;
            const int col = columnOf(xml.attributes().value(QLatin1StringView("r")));
            cell.type = xml.attributes().value(QLatin1StringView("t")).toString();
            // A missing s attribute gives style 0; a style beyond the cellXfs list gets format 0.
            const int style = xml.attributes().value(QLatin1StringView("s")).toInt();
            cell.numFmtId = style < formats.size() ? formats.at(style) : 0;
            QString value;
            QString inlineText;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"v")
                    value = xml.readElementText();
                else if (xml.isStartElement() && xml.name() == u"is")
                    inlineText = innerText(xml, u"t");
                else if (xml.isEndElement() && xml.name() == u"c")
                    break;
            }
            // For t = "s" the value is a shared-string index, and an index out of range gives an
            // empty text through value(). Numbers, booleans and "str" keep the raw text of v.
            if (cell.type == u"s")
                cell.text = shared.value(value.toInt());
            else if (cell.type == u"inlineStr")
                cell.text = inlineText;
            else
                cell.text = value;
            Row& row = result[rowIndex];
            // Pads the row with empty cells up to the column, so gaps keep their positions.
            while (row.size() <= col)
                row << Cell();
            row[col] = cell;
        }
    }
    return result;
}

QList<QStringList> XlsxReader::texts(int sheet) const
{
    QList<QStringList> result;
    for (const Row& row : rows(sheet)) {
        QStringList line;
        for (const Cell& c : row)
            line << c.text;
        result << line;
    }
    return result;
}
