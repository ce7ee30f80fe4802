#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The OLE2 compound file that holds an .xls workbook (and an encrypted .xlsx): its directory and
// the streams in it. Only the workbook*.cpp files include this.

namespace workbookparts
{

class CompoundFile
{
public:
    // False when the file's header, allocation table or directory cannot be followed.
    bool read(const QString& path);
    QStringList names() const;
    // A stream's bytes; empty when it is missing or its chain of sectors is broken.
    QByteArray stream(const QString& name);

private:
    struct Entry {
        QString name;
        int type = 0; // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };

    bool sector(quint32 number, QByteArray& out);
    bool readFat();
    bool readMiniFat();
    // The sectors of a chain joined, cut to size.
    QByteArray chain(quint32 start, quint64 size);
    QByteArray miniChain(quint32 start, quint64 size);

    QFile m_file;
    int m_sectorSize = 512;
    QByteArray m_header;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_miniStream;
    QList<Entry> m_entries;
};

} // namespace workbookparts
