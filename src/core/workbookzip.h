#pragma once

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <memory>

// The zip container of an .xlsx: its central directory (with zip64 sizes), and each entry unpacked
// as it is read, so that a large sheet never sits in memory whole. Only the workbook*.cpp files
// include this.

namespace workbookparts
{

struct ZipEntry {
    quint64 localHeader = 0;
    quint64 packedSize = 0;
    quint64 size = 0;
    quint32 crc = 0;
    quint16 method = 0;
    quint16 flags = 0;
};

// Reads one entry, unpacking as it goes. A read fails (returns -1 and damaged() is true) when the
// data is cut short, cannot be unpacked, is longer than the directory says or fails its checksum.
class ZipEntryDevice : public QIODevice
{
public:
    ZipEntryDevice(const QString& path, const ZipEntry& entry, quint64 dataOffset);
    ~ZipEntryDevice() override;

    bool isSequential() const override { return true; }
    bool damaged() const { return m_damaged; }
    // The bytes unpacked so far, for the progress of a long sheet.
    quint64 unpacked() const { return m_produced; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool fillInput();
    qint64 fail();

    struct Inflater;
    QFile m_file;
    ZipEntry m_entry;
    std::unique_ptr<Inflater> m_inflater;
    QByteArray m_input;
    quint64 m_packedLeft = 0;
    quint64 m_produced = 0;
    quint32 m_crc = 0;
    bool m_finished = false;
    bool m_damaged = false;
};

class ZipArchive
{
public:
    // False with a Chinese reason when the file is no readable zip.
    bool open(const QString& path, QString* error);

    // Entry names are matched without regard to case or slash direction, as spreadsheet programs do.
    bool contains(const QString& name) const;
    // Null with a Chinese reason (missing, encrypted, packed in an unknown way, damaged).
    std::unique_ptr<ZipEntryDevice> openEntry(const QString& name, QString* error) const;

private:
    bool readDirectory(QFile& file);

    QString m_path;
    qint64 m_fileSize = 0;
    QHash<QString, ZipEntry> m_entries;
};

} // namespace workbookparts
