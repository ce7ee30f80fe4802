/*
 * Reads an OLE2 compound file. read() takes the sector size from the header and builds the sector
 * allocation table from the header's own list plus any further chain of table sectors. It then
 * walks the directory's sector chain into entries. stream() finds an entry by name and joins its
 * sectors: streams of 4096 bytes or more follow the big table, and smaller ones follow the small
 * table inside the root entry's mini stream. The small table and mini stream load on the first
 * small stream, so read() must succeed first, and the file stays open for these later reads.
 */
#include "core/workbookcompound.h"

#include "core/workbookparts.h"

#include <algorithm>

namespace workbookparts
{

namespace
{

// Sector numbers from this value up are not sectors; a walk stops on them or fails.
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr int headerSize = 512;
constexpr int directoryEntrySize = 128;
// The header itself lists the first 109 table sectors, from offset 0x4C.
constexpr int headerFatEntries = 109;
constexpr int miniSectorSize = 64;
// Streams shorter than this live in the mini stream, split into 64-byte mini sectors.
constexpr quint64 miniStreamCutoff = 4096;

} // namespace

bool CompoundFile::sector(quint32 number, QByteArray& out)
{
    // Sector 0 starts right after the header, which takes one sector's room: with 512-byte
    // sectors, sector 3 sits at (3 + 1) * 512 = 2048.
    const qint64 at = (static_cast<qint64>(number) + 1) * m_sectorSize;
    // A sector that would run past the end of the file is refused rather than read short.
    if (at + m_sectorSize > m_file.size() || !m_file.seek(at))
        return false;
    out = m_file.read(m_sectorSize);
    return out.size() == m_sectorSize;
}

bool CompoundFile::readFat()
{
    const quint32 fatSectors = le32(m_header, 0x2C);
    // A count above the file's number of sectors cannot be real; refusing it also bounds the loops
    // below.
    if (fatSectors > m_file.size() / m_sectorSize)
        return false;
    QList<quint32> fatSectorNumbers;
    for (int i = 0; i < headerFatEntries && quint32(fatSectorNumbers.size()) < fatSectors; ++i)
        fatSectorNumbers << le32(m_header, 0x4C + i * 4);
    // Larger files list further FAT sectors in a chain of their own.
    quint32 next = le32(m_header, 0x44);
    QByteArray data;
    // Each extra sector holds sector numbers in all but its last four bytes, which name the next
    // sector of the list. guard caps the walk at the file's sector count, so a looping chain ends.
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
        // Each table sector adds one entry per four bytes: 128 entries for a 512-byte sector.
        for (int i = 0; i < m_sectorSize / 4; ++i)
            m_fat << le32(data, i * 4);
    }
    return true;
}

QByteArray CompoundFile::chain(quint32 start, quint64 size)
{
    if (size > quint64(m_file.size()))
        return {};
    QByteArray out;
    QByteArray data;
    // A number is range-checked in the body before the increment looks it up in the table. A chain
    // that loops ends once out outgrows the file.
    for (quint32 number = start; quint64(out.size()) < size; number = m_fat.at(number)) {
        if (number >= quint32(m_fat.size()) || out.size() > m_file.size() || !sector(number, data))
            return {};
        out += data;
    }
    // The last sector is usually partly used: a 700-byte stream in 512-byte sectors reads 1024
    // bytes and keeps 700.
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

bool CompoundFile::readMiniFat()
{
    // The header gives the small table's first sector at 0x3C and its sector count at 0x40.
    const QByteArray table = chain(le32(m_header, 0x3C), quint64(le32(m_header, 0x40)) * m_sectorSize);
    for (qsizetype at = 0; at + 4 <= table.size(); at += 4)
        m_miniFat << le32(table, at);
    // The root entry's start and size locate the mini stream, which is stored in ordinary sectors.
    const auto root
        = std::find_if(m_entries.cbegin(), m_entries.cend(), [](const Entry& e) { return e.type == 5; });
    if (root != m_entries.cend())
        m_miniStream = chain(root->start, root->size);
    // Both must be present. If not, m_miniFat may stay empty, so miniChain tries again on each
    // call.
    return !m_miniFat.isEmpty() && !m_miniStream.isEmpty();
}

QByteArray CompoundFile::miniChain(quint32 start, quint64 size)
{
    if (m_miniFat.isEmpty() && !readMiniFat())
        return {};
    QByteArray out;
    for (quint32 number = start; quint64(out.size()) < size; number = m_miniFat.at(number)) {
        // Mini sector n starts at n * 64 in the mini stream: sector 3 at 192.
        const qsizetype at = qsizetype(number) * miniSectorSize;
        if (number >= quint32(m_miniFat.size()) || at + miniSectorSize > m_miniStream.size())
            return {};
        out += QByteArrayView(m_miniStream).sliced(at, miniSectorSize);
    }
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

bool CompoundFile::read(const QString& path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_header = m_file.read(headerSize);
    if (m_header.size() < headerSize)
        return false;
    // The sector shift at 0x1E must be 9 (512-byte sectors) or 12 (4096-byte sectors).
    const quint16 shift = le16(m_header, 0x1E);
    if (shift != 9 && shift != 12)
        return false;
    m_sectorSize = 1 << shift;
    if (!readFat())
        return false;
    QByteArray data;
    quint32 number = le32(m_header, 0x30);
    for (qsizetype guard = 0; number < endOfChain; ++guard) {
        // The directory chain can hold no more sectors than the table has entries, which stops a
        // looping chain.
        if (guard > m_fat.size() || number >= quint32(m_fat.size()) || !sector(number, data))
            return false;
        for (int at = 0; at + directoryEntrySize <= m_sectorSize; at += directoryEntrySize) {
            // The name length counts bytes including the closing zero, so "Workbook" is 18 bytes,
            // giving 18 / 2 - 1 = 8 characters.
            const int nameBytes = std::min<int>(le16(data, at + 0x40), 64);
            Entry entry;
            entry.type = static_cast<quint8>(data.at(at + 0x42));
            if (nameBytes < 2 || entry.type == 0) // an unused entry
                continue;
            entry.name = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(data.constData() + at), nameBytes / 2 - 1);
            entry.start = le32(data, at + 0x74);
            // The high 32 bits of the size count only in files with 4096-byte sectors.
            entry.size
                = le32(data, at + 0x78) | (m_sectorSize == 512 ? 0 : quint64(le32(data, at + 0x7C)) << 32);
            m_entries << entry;
        }
        number = m_fat.at(number);
    }
    return true;
}

QStringList CompoundFile::names() const
{
    QStringList names;
    for (const Entry& entry : m_entries)
        names << entry.name;
    return names;
}

QByteArray CompoundFile::stream(const QString& name)
{
    // Only stream entries (type 2) match, ignoring case; the first match wins.
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
        [&](const Entry& e) { return e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (found == m_entries.cend())
        return {};
    return found->size < miniStreamCutoff ? miniChain(found->start, found->size)
                                          : chain(found->start, found->size);
}

} // namespace workbookparts
