// Files in the OLE2 compound format: an .xls workbook (read with FreeXL), or an .xlsx with an
// opening password, which Excel stores encrypted inside such a container.

#include "core/workbookcompound.h"
#include "core/workbookparts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <freexl.h>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

// Any code not listed here shows as #N/A.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return u"#NULL!"_s;
    case 0x07:
        return u"#DIV/0!"_s;
    case 0x0F:
        return u"#VALUE!"_s;
    case 0x17:
        return u"#REF!"_s;
    case 0x1D:
        return u"#NAME?"_s;
    case 0x24:
        return u"#NUM!"_s;
    default:
        return u"#N/A"_s;
    }
}

// Cells by row << 16 | column.
using CellsByPlace = QHash<quint32, WorkbookCell>;

// Error cells carry only their text and the number 0; booleans carry 1 or 0 beside TRUE or FALSE.
WorkbookCell booleanOrError(quint8 value, bool isError)
{
    if (isError)
        return {WorkbookCell::Kind::Error, errorText(value), 0};
    return {WorkbookCell::Kind::Boolean, value ? u"TRUE"_s : u"FALSE"_s, value ? 1.0 : 0.0};
}

// FreeXL gives a TRUE/FALSE or error cell, and a formula's boolean, error or empty result, as a
// number: the sheets' records are read here to give those cells back their kind.
QHash<QString, CellsByPlace> booleansAndErrors(const QByteArray& stream)
{
    // Each record is a 2-byte type and a 2-byte length followed by that many data bytes. A record
    // claiming more than is left ends the scan.
    QHash<QString, CellsByPlace> sheets;
    // BOUNDSHEET records come before the sheets they point to, so a BOF at a listed offset finds
    // its name. Any other BOF gives an empty name, and records are then skipped until the next
    // listed one.
    QHash<quint32, QString> sheetAt; // the offset of a sheet's first record: its name
    QString current;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = le16(stream, at);
        const qsizetype data = at + 4;
        const qsizetype length = le16(stream, at + 2);
        if (data + length > stream.size())
            break;
        if (type == 0x0809) { // BOF
            current = sheetAt.value(static_cast<quint32>(at));
        } else if (type == 0x0085 && length >= 8) { // BOUNDSHEET
            // Data: sheet offset in bytes 0 to 3, character count in byte 6, bit 0 of byte 7 for
            // two-byte characters, and the name from byte 8. Five wide characters need 8 + 10 = 18
            // bytes.
            const int count = static_cast<quint8>(stream.at(data + 6));
            const bool wide = stream.at(data + 7) & 1;
            if (8 + count * (wide ? 2 : 1) <= length) {
                const char* chars = stream.constData() + data + 8;
                sheetAt.insert(le32(stream, data),
                    wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(chars), count)
                         : QString::fromLatin1(chars, count));
            }
        } else if (!current.isEmpty() && type == 0x0205 && length >= 8) { // BOOLERR
            // Keys are row << 16 | column: row 2, column 3 gives 0x00020003. Byte 6 holds the
            // value and byte 7 is nonzero for an error.
            sheets[current].insert(quint32(le16(stream, data)) << 16 | le16(stream, data + 2),
                booleanOrError(static_cast<quint8>(stream.at(data + 6)), stream.at(data + 7) != 0));
        } else if (!current.isEmpty() && type == 0x0006 && length >= 20
            && le16(stream, data + 12) == 0xFFFF) {
            // A FORMULA whose result is no number: 1 boolean, 2 error, 3 empty (0, text, FreeXL reads).
            const quint8 kind = static_cast<quint8>(stream.at(data + 6));
            // 0xFFFF in bytes 12 and 13 marks a result that is no number. Byte 6 then holds its
            // kind and byte 8 its value.
            const quint32 place = quint32(le16(stream, data)) << 16 | le16(stream, data + 2);
            if (kind == 1 || kind == 2)
                sheets[current].insert(
                    place, booleanOrError(static_cast<quint8>(stream.at(data + 8)), kind == 2));
            else if (kind == 3)
                sheets[current].insert(place, WorkbookCell());
        }
        // The next record starts right after this one's data.
        at = data + length;
    }
    return sheets;
}

QString freexlReason(int code, const QString& fileName)
{
    // FreeXL codes not named here get the damaged-file message.
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return u"无法打开文件“%1”。"_s.arg(fileName);
    case FREEXL_INSUFFICIENT_MEMORY:
        return u"内存不足，无法读取文件“%1”。"_s.arg(fileName);
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return u"文件“%1”里没有 Excel 工作簿（可能是 Word 等其他 Office 文档）。"_s.arg(fileName);
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return u"文件“%1”用了无法识别的文字编码，请在 Excel 中另存为 .xlsx 后再导入。"_s.arg(fileName);
    default:
        return damagedMessage(fileName);
    }
}

// Holds an open FreeXL handle, closed by the destructor even when load fails. m_kinds overrides
// the cells FreeXL reads as numbers.
class XlsWorkbook : public Workbook
{
public:
    ~XlsWorkbook() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    bool load(const QString& path, QString* error);
    void setCellKinds(QHash<QString, CellsByPlace>&& kinds) { m_kinds = std::move(kinds); }
    QStringList sheetNames() const override { return m_sheets; }
    bool readSheet(
        const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress) override;

private:
    WorkbookCell cellAt(unsigned row, unsigned short column, int* code) const;

    const void* m_handle = nullptr;
    QString m_fileName;
    QStringList m_sheets;
    QHash<QString, CellsByPlace> m_kinds; // per sheet, the cells FreeXL reads as numbers
};

bool XlsWorkbook::load(const QString& path, QString* error)
{
    m_fileName = QFileInfo(path).fileName();
    int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    unsigned int value = 0;
    if (rc == FREEXL_OK && freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK
        && value == FREEXL_BIFF_OBFUSCATED) {
        *error = encryptedMessage();
        return false;
    }
    if (rc == FREEXL_OK)
        rc = freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &value);
    // rc stops the loop at the first failing name, and that code is reported below.
    for (unsigned short i = 0; rc == FREEXL_OK && i < value; ++i) {
        const char* name = nullptr;
        rc = freexl_get_worksheet_name(m_handle, i, &name);
        if (rc == FREEXL_OK)
            m_sheets << QString::fromUtf8(name);
    }
    if (rc != FREEXL_OK) {
        *error = freexlReason(rc, m_fileName);
        return false;
    }
    // A workbook whose sheet count is zero opens without error but has nothing to import.
    if (m_sheets.isEmpty()) {
        *error = u"工作簿“%1”中没有可读取的工作表。"_s.arg(m_fileName);
        return false;
    }
    return true;
}

WorkbookCell XlsWorkbook::cellAt(unsigned row, unsigned short column, int* code) const
{
    FreeXL_CellValue value;
    *code = freexl_get_cell_value(m_handle, row, column, &value);
    if (*code != FREEXL_OK)
        return {};
    switch (value.type) {
    case FREEXL_CELL_INT:
        return numberCell(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberCell(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return {WorkbookCell::Kind::Text, QString::fromUtf8(value.value.text_value), 0};
    case FREEXL_CELL_DATE:
    // A full date and time is tried first; a bare date gets midnight. Text in neither form stays
    // text.
    case FREEXL_CELL_DATETIME: {
        const QString text = QString::fromUtf8(value.value.text_value);
        const QDateTime moment = QDateTime::fromString(text, u"yyyy-MM-dd hh:mm:ss"_s);
        const QDate date = moment.isValid() ? moment.date() : QDate::fromString(text, u"yyyy-MM-dd"_s);
        if (!date.isValid())
            return {WorkbookCell::Kind::Text, text, 0};
        return dateCell(dateTimeToSerial(date, moment.isValid() ? moment.time() : QTime(0, 0)));
    }
    case FREEXL_CELL_TIME: {
        const QString text = QString::fromUtf8(value.value.text_value);
        const QTime time = QTime::fromString(text, u"hh:mm:ss"_s);
        if (!time.isValid())
            return {WorkbookCell::Kind::Text, text, 0};
        // A time becomes the fraction of a day: 06:00:00 is 21600000 / 86400000 = 0.25.
        return dateCell(time.msecsSinceStartOfDay() / 86400000.0);
    }
    default:
        return {};
    }
}

bool XlsWorkbook::readSheet(
    const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress)
{
    QString ignored;
    QString& reason = error ? *error : ignored;
    reason.clear();
    // The sheet name must match exactly, case included.
    const qsizetype index = m_sheets.indexOf(name);
    if (index < 0) {
        reason = u"工作簿中没有名为“%1”的工作表。"_s.arg(name);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(m_handle, &rows, &columns);
    // With no rows the progress total is 0 rather than wrapping around the unsigned count.
    SheetBuilder builder(sheet, progress, rows > 0 ? rows - 1 : 0);
    // For a sheet booleansAndErrors did not find, this is empty and every cell comes from FreeXL.
    const CellsByPlace kinds = m_kinds.value(name);
    for (unsigned row = 0; rc == FREEXL_OK && row < rows; ++row) {
        builder.beginRow(static_cast<int>(row + 1));
        for (unsigned short column = 0; rc == FREEXL_OK && column < columns; ++column) {
            // Same row << 16 | column key as booleansAndErrors; an override replaces FreeXL's
            // number for that cell.
            const auto kind = kinds.constFind(row << 16 | column);
            builder.setCell(column, kind == kinds.cend() ? cellAt(row, column, &rc) : WorkbookCell(*kind));
        }
        // A FreeXL failure leaves the loops through rc and is reported below; a cancelled row
        // leaves through the break.
        if (rc == FREEXL_OK && !builder.endRow()) {
            reason = cancelledMessage();
            break;
        }
    }
    // A FreeXL failure outranks a cancellation, and finish() runs only when neither happened.
    if (rc != FREEXL_OK)
        reason = freexlReason(rc, m_fileName);
    else if (reason.isEmpty() && !builder.finish())
        reason = cancelledMessage();
    if (reason.isEmpty())
        return true;
    // On any failure the partly built sheet is cleared.
    sheet = SheetData();
    return false;
}

} // namespace

std::unique_ptr<Workbook> openCompoundFile(const QString& path, QString* error)
{
    QString ignored;
    QString& reason = error ? *error : ignored;
    const QString fileName = QFileInfo(path).fileName();
    CompoundFile directory;
    // The directory is read first, so that encrypted packages and other Office documents are told
    // apart before FreeXL opens the same file.
    if (!directory.read(path)) {
        reason = damagedMessage(fileName);
        return nullptr;
    }
    const QStringList& names = directory.names();
    // These two names are matched with their case exactly.
    if (names.contains(u"EncryptionInfo"_s) || names.contains(u"EncryptedPackage"_s)) {
        reason = encryptedMessage();
        return nullptr;
    }
    if (!names.contains(u"Workbook"_s, Qt::CaseInsensitive)
        && !names.contains(u"Book"_s, Qt::CaseInsensitive)) {
        reason = u"文件“%1”不是 Excel 工作簿（可能是 Word 等其他 Office 文档）。"_s.arg(fileName);
        return nullptr;
    }
    auto workbook = std::make_unique<XlsWorkbook>();
    if (!workbook->load(path, &reason))
        return nullptr;
    // Older workbooks name the stream "Book". When neither yields bytes, booleansAndErrors gets an
    // empty stream and returns no overrides.
    QByteArray stream = directory.stream(u"Workbook"_s);
    if (stream.isEmpty())
        stream = directory.stream(u"Book"_s);
    workbook->setCellKinds(booleansAndErrors(stream));
    return workbook;
}

} // namespace workbookparts
