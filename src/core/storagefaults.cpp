/*
 * Turns a failed write or a failed SQLite call into a StorageProblem and words it for the
 * operator. writeProblem checks the errno for a full disk first, then looks on the disk at the
 * file, at its nearest existing folder and at the free space. The SQLite overloads map a result
 * code onto the same faults and hand refused writes to writeProblem; when the error carries no
 * number, they use the error's text and then the connection's last code. FileIdentity keeps a
 * file's device and inode so that check can later tell whether the file was deleted or replaced.
 */
#include "core/storagefaults.h"

#include "core/nativehandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStorageInfo>
#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Less than this left on a disk: a failed write there is taken for a full disk (SQLite's shared memory
// file alone needs 32 KB, a page of the log 4 KB).
constexpr qint64 lowSpace = 1024 * 1024;

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The folder of `path`, or the nearest one above it that exists.
QString existingFolderOf(const QString& path)
{
    // Starts from the path's folder, never the path itself, and climbs until a folder exists or
    // the root is reached; e.g. /data/new/x.db with /data/new missing gives /data.
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

bool lowOnSpace(const QString& folder)
{
    const QStorageInfo storage(folder);
    // A negative byte count, as for space that cannot be read, is not taken as low.
    return storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < lowSpace;
}

// A file that may not be written: read-only when nobody may write it, it is marked unchangeable or its
// disk is read-only; without permission when only others may.
StorageProblem fileRefusal(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat info {
    };
    // Only a file that exists and that access refuses is judged here; a missing or writable file
    // leaves the verdict to the folder. errno below is the one access set, read before any other
    // call.
    if (::stat(name.constData(), &info) != 0 || ::access(name.constData(), W_OK) == 0)
        return {};
    // EACCES while some write bit is set means someone may write, just not this user:
    // NoPermission. No write bits at all, or another errno such as EROFS or EPERM, gives ReadOnly.
    const bool othersMay = errno == EACCES && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return {othersMay ? StorageFault::NoPermission : StorageFault::ReadOnly, file};
}

StorageProblem folderRefusal(const QString& folder)
{
    // Making or replacing a file needs both write and search rights on the folder; EROFS is
    // ReadOnly, any other refusal NoPermission.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return {};
    return {errno == EROFS ? StorageFault::ReadOnly : StorageFault::NoPermission, folder};
}

// SQLite's wording of a primary result code, to recognise a failure the driver reports by text only.
int codeFromText(const QString& text)
{
    // Returns the first code in this order whose SQLite wording appears in the text, ignoring
    // letter case; SQLITE_OK when none appears.
    for (const int code : {SQLITE_FULL, SQLITE_READONLY, SQLITE_CANTOPEN, SQLITE_PERM, SQLITE_CORRUPT,
             SQLITE_NOTADB, SQLITE_IOERR}) {
        if (text.contains(QString::fromUtf8(sqlite3_errstr(code)), Qt::CaseInsensitive))
            return code;
    }
    return SQLITE_OK;
}

} // namespace

StorageProblem writeProblem(const QString& path, int error)
{
    // The order of checks decides the verdict. Full-disk errnos come first, then the file, the
    // folder, EROFS and low space, and only then EACCES or EPERM. E.g. EACCES on a writable file
    // in a writable folder with 500 KB free reports DiskFull; error 0 with nothing found gives
    // None.
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString folder = existingFolderOf(file);
    if (error == ENOSPC || error == EDQUOT)
        return {StorageFault::DiskFull, folder};
    if (StorageProblem p = fileRefusal(file); p.fault != StorageFault::None)
        return p;
    if (StorageProblem p = folderRefusal(folder); p.fault != StorageFault::None)
        return p;
    if (error == EROFS)
        return {StorageFault::ReadOnly, file};
    if (lowOnSpace(folder))
        return {StorageFault::DiskFull, folder};
    if (error == EACCES || error == EPERM)
        return {StorageFault::NoPermission, file};
    return {};
}

StorageProblem sqliteProblem(int code, const QString& file)
{
    // Only the low eight bits, the primary code, are compared, so an extended code such as
    // SQLITE_IOERR_WRITE falls under SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return {StorageFault::DiskFull, existingFolderOf(file)};
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        // No errno is passed, so only the state of the disk decides, and the result may be None.
        return writeProblem(file);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {StorageFault::Damaged, file};
    case SQLITE_IOERR: {
        const QString folder = existingFolderOf(file);
        return lowOnSpace(folder) ? StorageProblem {StorageFault::DiskFull, folder}
                                  : StorageProblem {StorageFault::DiskError, file};
    }
    default:
        return {};
    }
}

StorageProblem sqliteProblem(QSqlDatabase& db, const QSqlError& error, const QString& file)
{
    bool number = false;
    // A numeric "0" parses as SQLITE_OK and, like a text with no known wording, falls through to
    // the connection's last extended code; a null handle leaves SQLITE_OK, which maps to None.
    int code = error.nativeErrorCode().toInt(&number);
    if (!number)
        code = codeFromText(error.databaseText());
    if (code == SQLITE_OK) {
        sqlite3* handle = sqliteHandle(db);
        code = handle ? sqlite3_extended_errcode(handle) : SQLITE_OK;
    }
    return sqliteProblem(code, file);
}

QString describeStorageProblem(const StorageProblem& problem)
{
    const QString where = nativePath(problem.where);
    switch (problem.fault) {
    case StorageFault::None:
        return {};
    case StorageFault::DiskFull:
        return u"磁盘空间不足：%1 所在的磁盘已满，请腾出空间后再试。"_s.arg(where);
    case StorageFault::NoPermission:
        return u"没有写入权限：程序不能写入 %1，请检查它的权限。"_s.arg(where);
    case StorageFault::ReadOnly:
        return u"文件只读：%1 不能写入，请检查它的只读属性或所在磁盘。"_s.arg(where);
    case StorageFault::Damaged:
        return u"文件已损坏：%1，请从备份恢复。"_s.arg(where);
    case StorageFault::DiskError:
        return u"读写磁盘出错：%1 所在的磁盘不能正常读写，请检查磁盘。"_s.arg(where);
    }
    return {};
}

QString writeFailureText(const QString& path, int error, const QString& systemText)
{
    const QString reason = describeStorageProblem(writeProblem(path, error));
    // E.g. no fault found and systemText "Permission denied" gives "（Permission denied）", in
    // full-width brackets.
    return reason.isEmpty() ? u"（"_s + systemText + u"）"_s : reason;
}

bool FileIdentity::record(const QString& path)
{
    struct stat info {
    };
    // A failed stat clears the path, so isRecorded turns false and check reports Same.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        m_path.clear();
        return false;
    }
    m_path = path;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return true;
}

FileIdentity::State FileIdentity::check() const
{
    // Nothing recorded reports Same, so an unrecorded file never raises a fault.
    if (m_path.isEmpty())
        return State::Same;
    struct stat info {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Same;
    // Device and inode must both match; a file deleted and made anew under the same name has a
    // different inode in most cases and is then Replaced.
    return info.st_dev == m_device && info.st_ino == m_inode ? State::Same : State::Replaced;
}
