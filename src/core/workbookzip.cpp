/*
 * Opens an .xlsx as a zip archive and reads its parts as streams. ZipArchive::open finds the end
 * record near the file's tail, follows a zip64 locator when there is one, and loads the central
 * directory into a hash keyed by a normalised name. openEntry checks the entry, reads its local
 * header to find where the data starts, and returns a ZipEntryDevice. The device opens the path
 * itself and reads the packed bytes in chunks of at most 64 KB, either copying them (method 0) or
 * inflating them as raw deflate (method 8). It keeps a running CRC-32 and byte count, and turns
 * any shortfall, excess or checksum mismatch into a failed read.
 */
#include "core/workbookzip.h"

#include "core/workbookparts.h"

#include <QFileInfo>
#include <climits>
#include <cstring>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

// Signatures are compared as little-endian 32-bit values read by le(). The sizes are the fixed
// lengths of the end record, a central directory entry and a local header; the variable-length
// name, extra and comment fields follow them.
constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 end64LocatorSignature = 0x07064b50;
constexpr quint32 end64Signature = 0x06064b50;
constexpr quint32 directorySignature = 0x02014b50;
constexpr quint32 localSignature = 0x04034b50;
constexpr qint64 endSize = 22;
constexpr qint64 directoryEntrySize = 46;
constexpr qint64 localHeaderSize = 30;
// A workbook's directory lists a few dozen parts; anything near this is no workbook.
constexpr qint64 maxDirectorySize = 64 * 1024 * 1024;
// Upper bound on each read of packed data, so the buffer for a large sheet stays small.
constexpr qint64 inputChunk = 64 * 1024;

// Builds an unsigned little-endian value by walking from the last byte back to the first. For the
// bytes 0x34 0x12 with bytes = 2, the loop gives 0x12 and then 0x1234. The caller must make sure
// that at..at+bytes lies inside its buffer.
quint64 le(const char* at, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(at[i]);
    return v;
}

// Lowers the case, turns backslashes into slashes and strips leading slashes, so
// "/XL\Workbook.xml" and "xl/workbook.xml" give the same key. contains() and openEntry() both look
// names up through this key.
QString entryKey(const QString& name)
{
    QString key = name.toLower();
    key.replace(u'\\', u'/');
    while (key.startsWith(u'/'))
        key.remove(0, 1);
    return key;
}

// Reads exactly size bytes at the offset at. It gives false for a negative offset or size, for a
// range past the end of the file, for a failed seek, or for a short read. The range is checked
// before the seek.
bool readAt(QFile& file, qint64 at, qint64 size, QByteArray& out)
{
    if (at < 0 || size < 0 || at + size > file.size() || !file.seek(at))
        return false;
    out = file.read(size);
    return out.size() == size;
}

// Takes the zip64 sizes of an entry from its extra field: only the fields whose 32-bit value is full.
bool applyZip64Extra(const QByteArray& extra, ZipEntry& entry)
{
    // Walks the extra field as records of a 2-byte id, a 2-byte length and the data. A record
    // whose length runs past the end of the field rejects the entry.
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint64 id = le(extra.constData() + at, 2);
        const qsizetype length = static_cast<qsizetype>(le(extra.constData() + at + 2, 2));
        if (at + 4 + length > extra.size())
            return false;
        // Id 1 is the zip64 record. Its 8-byte values appear only for fields whose 32-bit value is
        // 0xFFFFFFFF, in the order size, packed size, local header offset. For example, when only
        // packedSize is full, the first 8 bytes become packedSize and localHeader keeps its 32-bit
        // value.
        if (id == 0x0001) {
            const char* field = extra.constData() + at + 4;
            qsizetype left = length;
            for (quint64* value : {&entry.size, &entry.packedSize, &entry.localHeader}) {
                if (*value != 0xFFFFFFFF)
                    continue;
                if (left < 8)
                    return false;
                *value = le(field, 8);
                field += 8;
                left -= 8;
            }
        }
        at += 4 + length;
    }
    return true;
}

} // namespace

// Owns the zlib stream. inflateEnd runs only when inflateInit2 succeeded, so a stored entry or a
// failed init never ends a stream that was never set up.
struct ZipEntryDevice::Inflater {
    z_stream stream {};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

// Starts the CRC at zlib's initial value and seeks the file to the first packed byte. A negative
// window size makes inflateInit2 expect raw deflate with no zlib header. Any failure sets
// m_damaged, and the first readData then reports it. The QIODevice is opened even so.
ZipEntryDevice::ZipEntryDevice(const QString& path, const ZipEntry& entry, quint64 dataOffset)
    : m_file(path)
    , m_entry(entry)
    , m_inflater(std::make_unique<Inflater>())
    , m_packedLeft(entry.packedSize)
{
    m_crc = static_cast<quint32>(crc32(0, nullptr, 0));
    m_damaged = !m_file.open(QIODevice::ReadOnly) || !m_file.seek(static_cast<qint64>(dataOffset));
    if (entry.method == 8) {
        m_inflater->ready = inflateInit2(&m_inflater->stream, -MAX_WBITS) == Z_OK;
        m_damaged = m_damaged || !m_inflater->ready;
    }
    QIODevice::open(QIODevice::ReadOnly);
}

ZipEntryDevice::~ZipEntryDevice() = default;

// Asks for no more than what is left of the packed size, so bytes past this entry are never taken.
// An empty read while packed bytes remain means the file ended early. The stream's input points
// into m_input, so m_input must not change until avail_in reaches zero.
bool ZipEntryDevice::fillInput()
{
    m_input = m_file.read(static_cast<qint64>(std::min<quint64>(m_packedLeft, inputChunk)));
    if (m_input.isEmpty())
        return false;
    m_packedLeft -= static_cast<quint64>(m_input.size());
    m_inflater->stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
    m_inflater->stream.avail_in = static_cast<uInt>(m_input.size());
    return true;
}

qint64 ZipEntryDevice::fail()
{
    m_damaged = true;
    setErrorString(u"damaged zip entry"_s);
    return -1;
}

// Loops until it has produced at least one byte or the entry is finished, and refills the input
// only when avail_in is empty. room is clamped to INT_MAX because zlib counts in uInt.
qint64 ZipEntryDevice::readData(char* data, qint64 maxSize)
{
    if (m_damaged)
        return fail();
    z_stream& s = m_inflater->stream;
    const uInt room = static_cast<uInt>(std::min<qint64>(maxSize, INT_MAX));
    qint64 produced = 0;
    while (produced == 0 && !m_finished && room > 0) {
        if (s.avail_in == 0 && m_packedLeft > 0 && !fillInput())
            return fail();
        if (m_entry.method == 0) {
            produced = std::min<qint64>(room, s.avail_in);
            // For method 0 the z_stream serves only as a cursor over m_input. The entry is
            // finished once the last chunk is used up and no packed bytes remain.
            std::memcpy(data, s.next_in, static_cast<size_t>(produced));
            s.next_in += produced;
            s.avail_in -= static_cast<uInt>(produced);
            m_finished = s.avail_in == 0 && m_packedLeft == 0;
            continue;
        }
        s.next_out = reinterpret_cast<Bytef*>(data);
        s.avail_out = room;
        const int rc = inflate(&s, Z_NO_FLUSH);
        // Z_BUF_ERROR means no progress was possible. It is accepted while more input can still be
        // read, but once both the buffer and the packed bytes are used up it means the stream was
        // cut short.
        produced = room - s.avail_out;
        if (rc == Z_STREAM_END)
            m_finished = true;
        else if (rc == Z_BUF_ERROR && s.avail_in == 0 && m_packedLeft == 0)
            return fail(); // the packed data ends before the stream does
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            return fail();
    }
    // The checksum and the count cover every byte handed out. The running total must never pass
    // the directory's size, and at the end of the stream it must equal that size with a matching
    // CRC. For example, an entry listed as 1000 bytes that inflates to 1001 fails on the read that
    // passes 1000, before the stream ends.
    m_crc = static_cast<quint32>(
        crc32(m_crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(produced)));
    m_produced += static_cast<quint64>(produced);
    if (m_produced > m_entry.size || (m_finished && (m_produced != m_entry.size || m_crc != m_entry.crc)))
        return fail();
    return produced;
}

// Keeps the path for openEntry and the file size for the range checks. A file that opens but has
// no valid directory gets the damaged-file message.
bool ZipArchive::open(const QString& path, QString* error)
{
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"无法打开文件“%1”。"_s.arg(QFileInfo(path).fileName());
        return false;
    }
    m_fileSize = file.size();
    if (readDirectory(file))
        return true;
    if (error)
        *error = damagedMessage(QFileInfo(path).fileName());
    return false;
}

bool ZipArchive::readDirectory(QFile& file)
{
    // The end record sits at the end, after a comment of at most 64 KB.
    const qint64 tailSize = std::min<qint64>(m_fileSize, endSize + 0xFFFF);
    QByteArray tail;
    if (!readAt(file, m_fileSize - tailSize, tailSize, tail))
        return false;
    // Scans backwards from the last offset where a full 22-byte record fits, and takes the match
    // nearest the end of the file.
    qsizetype end = -1;
    for (qsizetype at = tail.size() - endSize; at >= 0; --at) {
        if (le(tail.constData() + at, 4) == endSignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;
    // Takes the entry count, the directory size and the directory offset from the end record, at
    // bytes 10, 12 and 16. In a zip64 archive they are replaced from the zip64 end record below.
    quint64 count = le(tail.constData() + end + 10, 2);
    quint64 directorySize = le(tail.constData() + end + 12, 4);
    quint64 directoryOffset = le(tail.constData() + end + 16, 4);
    const qint64 endAt = m_fileSize - tailSize + end;
    QByteArray locator;
    // A zip64 locator takes up the 20 bytes just before the end record, and its bytes 8 to 15 give
    // the offset of the 56-byte zip64 end record. If the locator is there but its target lacks the
    // zip64 signature, the archive is refused; it does not fall back to the 32-bit values.
    if (endAt >= 20 && readAt(file, endAt - 20, 20, locator)
        && le(locator.constData(), 4) == end64LocatorSignature) {
        QByteArray end64;
        if (!readAt(file, static_cast<qint64>(le(locator.constData() + 8, 8)), 56, end64)
            || le(end64.constData(), 4) != end64Signature)
            return false;
        count = le(end64.constData() + 32, 8);
        directorySize = le(end64.constData() + 40, 8);
        directoryOffset = le(end64.constData() + 48, 8);
    }
    QByteArray directory;
    // Each entry needs at least 46 bytes, so count may not exceed directorySize / 46. For example,
    // a 460-byte directory allows at most 10 entries. This rejects a huge count before the loop
    // starts.
    if (directorySize > maxDirectorySize || count > directorySize / directoryEntrySize
        || !readAt(file, static_cast<qint64>(directoryOffset), static_cast<qint64>(directorySize), directory))
        return false;

    const char* d = directory.constData();
    qint64 at = 0;
    // Every entry must start with the directory signature and must fit inside the directory that
    // was read, together with its name, extra field and comment. The first entry that breaks this
    // rejects the whole archive.
    for (quint64 i = 0; i < count; ++i) {
        if (at + directoryEntrySize > directory.size() || le(d + at, 4) != directorySignature)
            return false;
        ZipEntry entry;
        entry.flags = static_cast<quint16>(le(d + at + 8, 2));
        entry.method = static_cast<quint16>(le(d + at + 10, 2));
        entry.crc = static_cast<quint32>(le(d + at + 16, 4));
        entry.packedSize = le(d + at + 20, 4);
        entry.size = le(d + at + 24, 4);
        entry.localHeader = le(d + at + 42, 4);
        const qint64 nameLength = static_cast<qint64>(le(d + at + 28, 2));
        const qint64 extraLength = static_cast<qint64>(le(d + at + 30, 2));
        const qint64 commentLength = static_cast<qint64>(le(d + at + 32, 2));
        if (at + directoryEntrySize + nameLength + extraLength + commentLength > directory.size())
            return false;
        const QString name = QString::fromUtf8(d + at + directoryEntrySize, nameLength);
        // The zip64 extra field may replace the sizes and the local header offset, so the check
        // against the file size has to come after it.
        if (!applyZip64Extra(directory.mid(at + directoryEntrySize + nameLength, extraLength), entry))
            return false;
        if (entry.localHeader + entry.packedSize > static_cast<quint64>(m_fileSize))
            return false;
        // Names that give the same key overwrite each other, and the later directory entry is
        // kept.
        m_entries.insert(entryKey(name), entry);
        at += directoryEntrySize + nameLength + extraLength + commentLength;
    }
    return true;
}

bool ZipArchive::contains(const QString& name) const
{
    return m_entries.contains(entryKey(name));
}

// Refuses a missing entry, an entry with flag bit 0 set, and any method other than 0 or 8, each
// with its own message. The local header is read again because its own name and extra lengths
// (bytes 26 and 28) decide where the data starts.
std::unique_ptr<ZipEntryDevice> ZipArchive::openEntry(const QString& name, QString* error) const
{
    const QString fileName = QFileInfo(m_path).fileName();
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return nullptr;
    };
    const auto found = m_entries.constFind(entryKey(name));
    if (found == m_entries.cend())
        return fail(u"文件“%1”缺少“%2”部分，已损坏或不是 Excel 工作簿。"_s.arg(fileName, name));
    const ZipEntry& entry = *found;
    if (entry.flags & 0x1)
        return fail(encryptedMessage());
    if (entry.method != 0 && entry.method != 8)
        return fail(
            u"文件“%1”的“%2”部分用了不支持的压缩方式，请在 Excel 中另存后再导入。"_s.arg(fileName, name));
    QFile file(m_path);
    QByteArray local;
    if (!file.open(QIODevice::ReadOnly)
        || !readAt(file, static_cast<qint64>(entry.localHeader), localHeaderSize, local)
        || le(local.constData(), 4) != localSignature)
        return fail(damagedMessage(fileName));
    // For example, a local header at 1000 with a 20-byte name and no extra field puts the data at
    // 1000 + 30 + 20 = 1050.
    const quint64 dataOffset
        = entry.localHeader + localHeaderSize + le(local.constData() + 26, 2) + le(local.constData() + 28, 2);
    // A stored entry must have equal packed and unpacked sizes, because readData copies its bytes
    // one for one.
    if (dataOffset + entry.packedSize > static_cast<quint64>(m_fileSize)
        || (entry.method == 0 && entry.packedSize != entry.size))
        return fail(damagedMessage(fileName));
    // A failure to reopen the file, to seek, or to set up inflate shows up in damaged().
    auto device = std::make_unique<ZipEntryDevice>(m_path, entry, dataOffset);
    if (device->damaged())
        return fail(damagedMessage(fileName));
    return device;
}

} // namespace workbookparts
