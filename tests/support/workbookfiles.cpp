/*
 * Builds spreadsheet files for tests, mostly byte by byte. Little-endian writers feed a ZIP packer
 * that stores parts uncompressed with optional zip64 records, and a compound-file container with
 * one FAT sector and one directory sector. xlsx() wraps caller-supplied XML into a minimal
 * package, while sampleXls() builds a workbook stream of records that compoundFile() wraps.
 * writeSampleXlsx(), sampleXls() and sampleCsv() encode the same table: a title row, an empty row
 * and two data rows.
 */
#include "support/workbookfiles.h"

#include <QDate>
#include <QFile>
#include <xlsxwriter.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace workbookfiles
{

namespace
{

// Appends the low 16 bits, low byte first; higher bits are dropped, so 0x12345 gives the bytes 45
// 23.
void put16(QByteArray& out, quint64 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

// Low half first, so the whole value comes out little-endian.
void put32(QByteArray& out, quint64 v)
{
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}

void put64(QByteArray& out, quint64 v)
{
    put32(out, v & 0xFFFFFFFF);
    put32(out, v >> 32);
}

// Each UTF-16 code unit in two bytes, low byte first, without terminator or byte order mark: "ab"
// gives 61 00 62 00.
QByteArray utf16(const QString& text)
{
    QByteArray out;
    for (const QChar c : text)
        put16(out, c.unicode());
    return out;
}

quint32 crcOf(const QByteArray& data)
{
    // zlib's CRC-32, started from the initial value crc32 returns for a null buffer.
    return static_cast<quint32>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()),
        static_cast<uInt>(data.size())));
}

// Two-byte type, two-byte payload length, then the payload; the length field keeps only 16 bits.
QByteArray record(quint16 type, const QByteArray& payload)
{
    QByteArray out;
    put16(out, type);
    put16(out, static_cast<quint64>(payload.size()));
    return out + payload;
}

// Row, column and style index in 16 bits each, the first six bytes of every cell record below.
QByteArray cellHeader(int row, int column, int style)
{
    QByteArray out;
    put16(out, row);
    put16(out, column);
    put16(out, style);
    return out;
}

// Whole days from the base day in the code: the next day gives 1.0, earlier days give negative
// numbers.
double serialOf(const QDate& date)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

} // namespace

// Each part is stored uncompressed as a local header, name and data, while its central directory
// entry is built alongside; the directory, the zip64 end record and locator when asked, and the
// classic end record follow the data.
QByteArray zip(const QList<Part>& parts, bool zip64)
{
    const quint64 full32 = 0xFFFFFFFF;
    QByteArray out;
    QByteArray directory;
    for (const Part& part : parts) {
        const QByteArray name = part.name.toUtf8();
        // Where this part's local header starts, needed by its directory entry.
        const quint64 offset = static_cast<quint64>(out.size());
        const quint64 size = static_cast<quint64>(part.data.size());
        QByteArray local;
        put32(local, 0x04034b50);
        put16(local, zip64 ? 45 : 20);
        put16(local, 0); // flags
        put16(local, 0); // stored
        put32(local, 0x00210000); // 1980-01-01
        put32(local, crcOf(part.data));
        put32(local, size);
        put32(local, size);
        put16(local, static_cast<quint64>(name.size()));
        put16(local, 0);
        // The local header is 30 bytes, so the next part starts at offset + 30 + name + data: a
        // first part with a 19-byte name and 100 bytes puts the second at 149.
        out += local + name + part.data;

        QByteArray extra;
        // Tag 1 with 24 bytes holds both sizes and the offset in 64 bits, which is why the 32-bit
        // directory fields then hold all ones.
        if (zip64) {
            put16(extra, 0x0001);
            put16(extra, 24);
            put64(extra, size);
            put64(extra, size);
            put64(extra, offset);
        }
        put32(directory, 0x02014b50);
        put16(directory, zip64 ? 45 : 20);
        // Bytes 4 to 17 of the local header: version needed, flags, method, time and date, CRC.
        directory += local.mid(4, 14); // version needed .. checksum, as in the local header
        put32(directory, zip64 ? full32 : size);
        put32(directory, zip64 ? full32 : size);
        put16(directory, static_cast<quint64>(name.size()));
        put16(directory, static_cast<quint64>(extra.size()));
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, zip64 ? full32 : offset);
        directory += name + extra;
    }
    const quint64 directoryOffset = static_cast<quint64>(out.size());
    out += directory;
    if (zip64) {
        // Remembered so the locator can point at the zip64 end record.
        const quint64 end64 = static_cast<quint64>(out.size());
        put32(out, 0x06064b50);
        // 44 is the length of the rest of the record: two versions 2+2, two disk numbers 4+4, four
        // 64-bit fields 8×4.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, static_cast<quint64>(parts.size()));
        put64(out, static_cast<quint64>(parts.size()));
        put64(out, static_cast<quint64>(directory.size()));
        put64(out, directoryOffset);
        // Locator: disk 0, offset of the zip64 end record, one disk in total.
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, end64);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put32(out, 0);
    // In zip64 mode counts, size and offset are saturated so a reader turns to the zip64 record.
    put16(out, zip64 ? 0xFFFF : static_cast<quint64>(parts.size()));
    put16(out, zip64 ? 0xFFFF : static_cast<quint64>(parts.size()));
    put32(out, zip64 ? full32 : static_cast<quint64>(directory.size()));
    put32(out, zip64 ? full32 : directoryOffset);
    put16(out, 0);
    return out;
}

// Lays out a 512-byte header, the single FAT sector (sector 0), the single directory sector
// (sector 1) and then each stream's sectors; sector n sits at file offset 512 × (n + 1).
QByteArray compoundFile(const QList<Part>& streams)
{
    const int sectorSize = 512;
    const quint32 endOfChain = 0xFFFFFFFE;
    const quint32 noStream = 0xFFFFFFFF;
    QList<quint32> fat {0xFFFFFFFD, endOfChain}; // sector 0 holds the FAT, sector 1 the directory
    QByteArray data;
    QByteArray entries;
    // A 128-byte directory entry: name padded to 64 bytes, its byte length with terminator
    // ("Workbook" gives 18), type, colour, no left sibling, right sibling, child, then start
    // sector at 0x74 and size.
    auto entry
        = [&](const QString& name, int type, quint32 right, quint32 child, quint32 start, quint64 size) {
              QByteArray e = utf16(name);
              e.resize(64, '\0');
              put16(e, static_cast<quint64>(name.size() + 1) * 2);
              e.append(char(type)).append(char(1)); // black
              put32(e, noStream);
              put32(e, right);
              put32(e, child);
              e.resize(0x74, '\0');
              put32(e, start);
              put64(e, size);
              e.resize(128, '\0');
              entries += e;
          };
    // The root's child is entry 1, the first stream; the root owns no sectors.
    entry(u"Root Entry"_s, 5, noStream, streams.isEmpty() ? noStream : 1, endOfChain, 0);
    for (int i = 0; i < streams.size(); ++i) {
        QByteArray content = streams.at(i).data;
        // Streams are padded to at least 4096 bytes, the cutoff written in the header, so each
        // lives in regular sectors and no mini FAT is needed.
        content.resize(std::max<qsizetype>(content.size(), 4096), '\0');
        const quint32 first = static_cast<quint32>(fat.size());
        const int sectors = static_cast<int>((content.size() + sectorSize - 1) / sectorSize);
        for (int s = 0; s < sectors; ++s)
            fat << (s + 1 < sectors ? first + s + 1 : endOfChain);
        content.resize(qsizetype(sectors) * sectorSize, '\0');
        data += content;
        // Stream i is entry i + 1, so its right sibling is entry i + 2; the last has none, giving
        // one chain of siblings under the root.
        const quint32 right = i + 1 < streams.size() ? static_cast<quint32>(i + 2) : noStream;
        entry(streams.at(i).name, 2, right, noStream, first,
            static_cast<quint64>(std::max<qsizetype>(streams.at(i).data.size(), 4096)));
    }
    // One FAT sector holds 128 entries and one directory sector four entries, the root and at most
    // three streams.
    Q_ASSERT(fat.size() <= sectorSize / 4 && entries.size() <= sectorSize);
    QByteArray header = QByteArray::fromHex("d0cf11e0a1b11ae1");
    header.resize(24, '\0');
    // Version 3 with sector shift 9, giving the 512-byte sectors used here, and mini sector shift
    // 6.
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.resize(0x2C, '\0');
    put32(header, 1); // FAT sectors
    put32(header, 1); // first directory sector
    put32(header, 0);
    put32(header, 4096);
    put32(header, endOfChain); // no mini FAT
    put32(header, 0);
    put32(header, endOfChain); // no further FAT list
    put32(header, 0);
    put32(header, 0); // the FAT is sector 0
    // The rest of the header is filled with all ones, leaving the unused FAT list slots empty.
    header.resize(512, char(0xFF));
    QByteArray fatSector;
    for (int i = 0; i < sectorSize / 4; ++i)
        put32(fatSector, i < fat.size() ? fat.at(i) : 0xFFFFFFFF);
    entries.resize(sectorSize, '\0');
    return header + fatSector + entries + data;
}

// Wraps the caller's sheet, shared-string and style fragments in their root elements and adds the
// package, workbook and relationship parts around them. The content types part is left empty.
// Shared strings and styles, with their relationships, are added only when non-empty; the workbook
// relationships part is appended last because it collects those entries.
QByteArray xlsx(const QByteArray& sheetXml, const QByteArray& sharedStrings, const QByteArray& styles,
    bool date1904, bool zip64)
{
    const QByteArray main = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QByteArray workbookRels
        = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\""
        + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    QList<Part> parts {
        {u"[Content_Types].xml"_s,
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {u"_rels/.rels"_s,
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"rId1\" Type=\""
                + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {u"xl/workbook.xml"_s,
            "<workbook" + main + " xmlns:r=\"" + rel + "\">"
                + (date1904 ? "<workbookPr date1904=\"1\"/>" : "")
                + "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {u"xl/worksheets/sheet1.xml"_s, "<worksheet" + main + ">" + sheetXml + "</worksheet>"},
    };
    if (!sharedStrings.isEmpty()) {
        parts.append({u"xl/sharedStrings.xml"_s, "<sst" + main + ">" + sharedStrings + "</sst>"});
        workbookRels
            += "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    }
    if (!styles.isEmpty()) {
        parts.append({u"xl/styles.xml"_s, "<styleSheet" + main + ">" + styles + "</styleSheet>"});
        workbookRels += "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
    }
    parts.append({u"xl/_rels/workbook.xml.rels"_s, workbookRels + "</Relationships>"});
    return zip(parts, zip64);
}

// Writes the sample table with libxlsxwriter, which writes the file on close; false if the
// workbook cannot be created or closing reports an error.
bool writeSampleXlsx(const QString& path)
{
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "客户");
    lxw_format* dateFormat = workbook_add_format(workbook);
    // Without this number format the date cells would show as plain serial numbers.
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    const char* titles[] = {"姓名", "金额", "日期", "备注", "已付"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), titles[c], nullptr);
    worksheet_write_string(sheet, 2, 0, "张三", nullptr);
    worksheet_write_number(sheet, 2, 1, 1234.5, nullptr);
    lxw_datetime first {2024, 7, 9, 0, 0, 0};
    worksheet_write_datetime(sheet, 2, 2, &first, dateFormat);
    worksheet_write_boolean(sheet, 2, 4, 1, nullptr);
    worksheet_write_string(sheet, 3, 0, "李四", nullptr);
    worksheet_write_number(sheet, 3, 1, 2, nullptr);
    lxw_datetime second {2023, 1, 31, 0, 0, 0};
    worksheet_write_datetime(sheet, 3, 2, &second, dateFormat);
    worksheet_write_string(sheet, 3, 3, "老客户", nullptr);
    worksheet_write_boolean(sheet, 3, 4, 0, nullptr);
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// Builds a globals substream and one worksheet substream, joined in a single stream named Workbook
// inside a compound file.
QByteArray sampleXls(bool withPassword)
{
    // Text cells refer to their string by its position here, and the first five are the title row.
    const QStringList strings {
        u"姓名"_s, u"金额"_s, u"日期"_s, u"备注"_s, u"已付"_s, u"张三"_s, u"李四"_s, u"老客户"_s};
    // The same start record is reused for the worksheet with only its type byte changed.
    QByteArray bof;
    put16(bof, 0x0600);
    put16(bof, 0x0005);
    put16(bof, 0x0DBB);
    put16(bof, 0x07CC);
    put32(bof, 0);
    put32(bof, 6);
    QByteArray globals = record(0x0809, bof);
    // Only this record differs with a password; the other records are written in plain either way.
    if (withPassword) // RC4 encryption: its version, then salt and verifier
        globals += record(0x002F, QByteArray::fromHex("010001000100") + QByteArray(48, '\x5a'));
    globals += record(0x0042, QByteArray::fromHex("b004")) + record(0x0022, QByteArray(2, '\0'));
    // Two style records: cells with style 0 use format 0, those with style 1 use format 14.
    for (const int format : {0, 14}) { // style 0 general, style 1 a date
        QByteArray xf;
        put16(xf, 0);
        put16(xf, static_cast<quint64>(format));
        xf.resize(20, '\0');
        globals += record(0x00E0, xf);
    }
    const QString sheetName = u"客户"_s;
    // The + 4 skips the record header, pointing at the first four payload bytes, which hold zeros
    // until patched below.
    const qsizetype sheetOffsetAt = globals.size() + 4;
    // Payload: four-byte offset placeholder, two zero bytes, name length in characters, flag 1 for
    // UTF-16 text, then the name; the length byte limits names to 255 characters.
    globals += record(0x0085, QByteArray(6, '\0') + char(sheetName.size()) + char(1) + utf16(sheetName));
    QByteArray sst;
    // Total and unique counts are both eight because each string is used by exactly one cell.
    put32(sst, static_cast<quint64>(strings.size()));
    put32(sst, static_cast<quint64>(strings.size()));
    for (const QString& s : strings) {
        put16(sst, static_cast<quint64>(s.size()));
        sst.append(char(1)) += utf16(s);
    }
    // The empty record ends the globals substream.
    globals += record(0x00FC, sst) + record(0x000A, {});
    QByteArray offset;
    // The worksheet substream starts right after the globals, so its offset equals the globals'
    // final size.
    put32(offset, static_cast<quint64>(globals.size()));
    globals.replace(sheetOffsetAt, 4, offset);

    bof[2] = 0x10; // a worksheet
    QByteArray dimensions;
    // First row 0, last row plus one 4, first column 0, last column plus one 5, then a reserved
    // field.
    put32(dimensions, 0);
    put32(dimensions, 4);
    put16(dimensions, 0);
    put16(dimensions, 5);
    put16(dimensions, 0);
    QByteArray sheet = record(0x0809, bof) + record(0x0200, dimensions);
    auto text = [&](int row, int column, const QString& s) {
        QByteArray p = cellHeader(row, column, 0);
        put32(p, static_cast<quint64>(strings.indexOf(s)));
        sheet += record(0x00FD, p);
    };
    auto number = [&](int row, int column, int style, double value) {
        QByteArray p = cellHeader(row, column, style);
        p += QByteArray(reinterpret_cast<const char*>(&value), 8); // little-endian machines only
        sheet += record(0x0203, p);
    };
    auto boolean = [&](int row, int column, bool value) {
        // The value byte is followed by 0, marking it a boolean rather than an error code.
        sheet += record(0x0205, cellHeader(row, column, 0) + char(value ? 1 : 0) + char(0));
    };
    for (int c = 0; c < 5; ++c)
        text(0, c, strings.at(c));
    text(2, 0, u"张三"_s);
    number(2, 1, 0, 1234.5);
    // Dates are stored as day serials with style 1, the date format.
    number(2, 2, 1, serialOf(QDate(2024, 7, 9)));
    boolean(2, 4, true);
    text(3, 0, u"李四"_s);
    number(3, 1, 0, 2);
    number(3, 2, 1, serialOf(QDate(2023, 1, 31)));
    text(3, 3, u"老客户"_s);
    boolean(3, 4, false);
    sheet += record(0x000A, {});
    return compoundFile({{u"Workbook"_s, globals + sheet}});
}

// The same table as text: the empty second line stands for the empty row and the empty field for
// the missing remark; UTF-8 without byte order mark.
QByteArray sampleCsv()
{
    return u"姓名,金额,日期,备注,已付\n\n张三,1234.5,2024-07-09,,TRUE\n李四,2,2023-01-31,老客户,FALSE\n"_s
        .toUtf8();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Truncates any existing file; true only when it opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace workbookfiles
