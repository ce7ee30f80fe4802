#pragma once

// Why a file could not be written or read, told in the operator's words: a full disk, a file or folder
// without write permission, a read-only file, a damaged file. Shared by the archive's connection, the
// import and the exports, so that one piece of code words these faults.

#include <QString>

class QSqlDatabase;
class QSqlError;

enum class StorageFault {
    None, // nothing of the kind found: the caller's own words stand
    DiskFull, // 磁盘空间不足
    NoPermission, // 没有写入权限 (a folder, or a file of another owner)
    ReadOnly, // 文件只读 (its write permission removed, marked unchangeable, or on a read-only disk)
    Damaged, // 已损坏
    DiskError, // reading or writing the disk failed otherwise
};

struct StorageProblem {
    StorageFault fault = StorageFault::None;
    QString where; // the file or folder at fault
};

// What stands in the way of writing `path` (a file that exists or is to be made), looked at on the disk:
// the file read-only or not writable, its folder (or the nearest folder above that exists) not writable,
// a disk with less than a megabyte free. `error`, an errno of the failed write when known, names the
// fault first (ENOSPC, EDQUOT, EROFS, EACCES, EPERM).
StorageProblem writeProblem(const QString& path, int error = 0);

// The fault behind an SQLite result code (extended or primary) on the database file `file`: a full
// disk, a refused write (the file or its folder looked at), a damaged file, an error of the disk (a full
// disk when little space is left).
StorageProblem sqliteProblem(int code, const QString& file);
// The same for a failed statement of a QSQLITE connection: the code from the error, or, where the driver
// gives none (a failed commit), from the error's text or the connection.
StorageProblem sqliteProblem(QSqlDatabase& db, const QSqlError& error, const QString& file);

// The problem as one Chinese sentence naming the file or folder, e.g. "磁盘空间不足：……"; empty for None.
QString describeStorageProblem(const StorageProblem& problem);

// Why writing `path` failed, for the line after a message's own sentence: the fault in the operator's
// words where one is found, else the system's words (`systemText`, often English) in brackets.
QString writeFailureText(const QString& path, int error, const QString& systemText);

// Identifies a file by its device and inode, taken with stat() (the file itself is never opened), so
// that a file deleted or replaced under an open connection is noticed.
class FileIdentity
{
public:
    enum class State { Same, Missing, Replaced };

    // Takes the identity of the file at `path` now; false when it cannot be taken.
    bool record(const QString& path);
    void clear() { m_path.clear(); }
    bool isRecorded() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    // Whether the file at the path is still the one recorded.
    State check() const;

private:
    QString m_path;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};
