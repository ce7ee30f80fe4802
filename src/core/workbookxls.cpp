// Files in the OLE2 compound format: an .xls workbook (read with FreeXL), or an .xlsx with an
// opening password, which Excel stores encrypted inside such a container.

#include "core/workbookparts.h"

#include <QFile>
#include <QFileInfo>
#include <freexl.h>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr int headerSize = 512;
constexpr int directoryEntrySize = 128;
constexpr int headerFatEntries = 109;

quint32 le32(const QByteArray& data, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(data.at(at + i));
    return v;
}

quint16 le16(const QByteArray& data, qsizetype at)
{
    return static_cast<quint16>(
        static_cast<quint8>(data.at(at)) | (static_cast<quint8>(data.at(at + 1)) << 8));
}

// The names in a compound file's directory; false when the directory cannot be followed.
class CompoundDirectory
{
public:
    bool read(const QString& path);
    const QStringList& names() const { return m_names; }

private:
    bool sector(quint32 number, QByteArray& out);
    bool readFat();

    QFile m_file;
    int m_sectorSize = 512;
    QByteArray m_header;
    QList<quint32> m_fat;
    QStringList m_names;
};

bool CompoundDirectory::sector(quint32 number, QByteArray& out)
{
    const qint64 at = (static_cast<qint64>(number) + 1) * m_sectorSize;
    if (at + m_sectorSize > m_file.size() || !m_file.seek(at))
        return false;
    out = m_file.read(m_sectorSize);
    return out.size() == m_sectorSize;
}

bool CompoundDirectory::readFat()
{
    const quint32 fatSectors = le32(m_header, 0x2C);
    if (fatSectors > m_file.size() / m_sectorSize)
        return false;
    QList<quint32> fatSectorNumbers;
    for (int i = 0; i < headerFatEntries && quint32(fatSectorNumbers.size()) < fatSectors; ++i)
        fatSectorNumbers << le32(m_header, 0x4C + i * 4);
    // Larger files list further FAT sectors in a chain of their own.
    quint32 next = le32(m_header, 0x44);
    QByteArray data;
    for (qsizetype guard = 0; quint32(fatSectorNumbers.size()) < fatSectors; ++guard) {
        if (next >= endOfChain || guard > m_file.size() / m_sectorSize || !sector(next, data))
            return false;
        for (int i = 0; i < m_sectorSize / 4 - 1 && quint32(fatSectorNumbers.size()) < fatSectors; ++i)
            fatSectorNumbers << le32(data, i * 4);
        next = le32(data, m_sectorSize - 4);
    }
    for (const quint32 number : std::as_const(fatSectorNumbers)) {
        if (!sector(number, data))
            return false;
        for (int i = 0; i < m_sectorSize / 4; ++i)
            m_fat << le32(data, i * 4);
    }
    return true;
}

bool CompoundDirectory::read(const QString& path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_header = m_file.read(headerSize);
    if (m_header.size() < headerSize)
        return false;
    const quint16 shift = le16(m_header, 0x1E);
    if (shift != 9 && shift != 12)
        return false;
    m_sectorSize = 1 << shift;
    if (!readFat())
        return false;
    QByteArray data;
    quint32 number = le32(m_header, 0x30);
    for (qsizetype guard = 0; number < endOfChain; ++guard) {
        if (guard > m_fat.size() || number >= quint32(m_fat.size()) || !sector(number, data))
            return false;
        for (int at = 0; at + directoryEntrySize <= m_sectorSize; at += directoryEntrySize) {
            const int nameBytes = std::min<int>(le16(data, at + 0x40), 64);
            if (nameBytes >= 2 && data.at(at + 0x42) != 0) // 0 is an unused entry
                m_names << QString::fromUtf16(
                    reinterpret_cast<const char16_t*>(data.constData() + at), nameBytes / 2 - 1);
        }
        number = m_fat.at(number);
    }
    return true;
}

QString freexlReason(int code, const QString& fileName)
{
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

class XlsWorkbook : public Workbook
{
public:
    ~XlsWorkbook() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    bool load(const QString& path, QString* error);
    QStringList sheetNames() const override { return m_sheets; }
    bool readSheet(
        const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress) override;

private:
    WorkbookCell cellAt(unsigned row, unsigned short column, int* code) const;

    const void* m_handle = nullptr;
    QString m_fileName;
    QStringList m_sheets;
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
    SheetBuilder builder(sheet, progress, rows > 0 ? rows - 1 : 0);
    for (unsigned row = 0; rc == FREEXL_OK && row < rows; ++row) {
        builder.beginRow(static_cast<int>(row + 1));
        for (unsigned short column = 0; rc == FREEXL_OK && column < columns; ++column)
            builder.setCell(column, cellAt(row, column, &rc));
        if (rc == FREEXL_OK && !builder.endRow()) {
            reason = cancelledMessage();
            break;
        }
    }
    if (rc != FREEXL_OK)
        reason = freexlReason(rc, m_fileName);
    else if (reason.isEmpty() && !builder.finish())
        reason = cancelledMessage();
    if (reason.isEmpty())
        return true;
    sheet = SheetData();
    return false;
}

} // namespace

std::unique_ptr<Workbook> openCompoundFile(const QString& path, QString* error)
{
    QString ignored;
    QString& reason = error ? *error : ignored;
    const QString fileName = QFileInfo(path).fileName();
    CompoundDirectory directory;
    if (!directory.read(path)) {
        reason = damagedMessage(fileName);
        return nullptr;
    }
    const QStringList& names = directory.names();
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
    return workbook;
}

} // namespace workbookparts
