// The archive's file copied whole into a backup, and the copy read back from the disk and compared.
//
// The archive is read only through SQLite (SqliteFileReader): this process holds SQLite's locks on it,
// and a descriptor of our own, once closed, would drop them. The backup file is ours alone and is
// written and read back past the page cache where the file system lets it.
#include "core/backupfiles.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace BackupFiles
{

namespace
{

constexpr qint64 bytesPerStep = qint64(8) << 20; // between two looks at the progress
// What writing and reading past the page cache asks of offsets, lengths and buffers.
constexpr qint64 directAlignment = 4096;

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// A buffer of one step, aligned for writing and reading past the page cache.
std::unique_ptr<char, decltype(&std::free)> stepBuffer()
{
    return {
        static_cast<char*>(std::aligned_alloc(size_t(directAlignment), size_t(bytesPerStep))), &std::free};
}

// Why a file could not be written or read, for the operator: in the words of SQLite's failure of the same
// kind.
QString describeFileFailure(int code)
{
    const int kind = code == ENOSPC || code == EDQUOT      ? SQLITE_FULL
        : code == EACCES || code == EPERM || code == EROFS ? SQLITE_PERM
                                                           : SQLITE_IOERR;
    return describeSqliteFailure(kind, QString::fromLocal8Bit(std::strerror(code)));
}

QString unreadableArchive()
{
    return u"读写磁盘出错（无法读取数据库文件）。"_s;
}

// A descriptor of the backup file (never of the archive), past the page cache where the file system
// allows it and the length suits it.
class BackupDescriptor
{
public:
    BackupDescriptor(const QString& path, int flags, qint64 length)
    {
        const QByteArray name = QFile::encodeName(path);
        if (length % directAlignment == 0)
            m_fd = ::open(name.constData(), flags | O_CLOEXEC | O_DIRECT);
        if (m_fd < 0)
            m_fd = ::open(name.constData(), flags | O_CLOEXEC);
    }
    ~BackupDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BackupDescriptor(const BackupDescriptor&) = delete;
    BackupDescriptor& operator=(const BackupDescriptor&) = delete;
    int fd() const { return m_fd; }
    // Goes on through the page cache: some file systems accept O_DIRECT when opening and refuse it when
    // writing.
    bool dropDirect() const
    {
        const int flags = ::fcntl(m_fd, F_GETFL);
        return flags >= 0 && (flags & O_DIRECT) && ::fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) == 0;
    }

private:
    int m_fd = -1;
};

// Writes `size` bytes at `at`; false with errno.
bool writeAll(const BackupDescriptor& out, const char* buffer, size_t size, qint64 at)
{
    for (size_t written = 0; written < size;) {
        const ssize_t w = ::pwrite(out.fd(), buffer + written, size - written, at + qint64(written));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EINVAL && out.dropDirect())
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        written += size_t(w);
    }
    return true;
}

// Reads `size` bytes at `at` (fewer only at the end); the bytes read, -1 with errno.
ssize_t readAll(const BackupDescriptor& in, char* buffer, size_t size, qint64 at)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t r = ::pread(in.fd(), buffer + got, size - got, at + qint64(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno == EINVAL && in.dropDirect())
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += size_t(r);
    }
    return ssize_t(got);
}

} // namespace

bool copyDatabaseFile(const QString& from, const QString& to, qint64 length, const BackupProgress& progress,
    QString* error, bool* cancelled)
{
    SqliteFileReader in;
    if (!in.open(from))
        return fail(error, u"无法打开数据库：%1"_s.arg(in.errorText()));
    const BackupDescriptor out(to, O_WRONLY | O_TRUNC, length);
    if (out.fd() < 0)
        return fail(error, describeFileFailure(errno));
    const auto buffer = stepBuffer();
    for (qint64 done = 0; done < length;) {
        const qint64 n = in.read(buffer.get(), qMin(bytesPerStep, length - done), done);
        if (n < 0)
            return fail(error, unreadableArchive());
        if (n == 0)
            return fail(error, u"数据库文件比它自己记录的短，无法备份。"_s);
        if (!writeAll(out, buffer.get(), size_t(n), done))
            return fail(error, describeFileFailure(errno));
        done += n;
        if (progress && !progress(done, length)) {
            *cancelled = true;
            return false;
        }
    }
    return true;
}

bool sameDatabaseBytes(const QString& original, const QString& copy, qint64 length,
    const BackupProgress& progress, QString* error, bool* cancelled)
{
    SqliteFileReader first;
    if (!first.open(original))
        return fail(error, u"无法打开数据库：%1"_s.arg(first.errorText()));
    const BackupDescriptor second(copy, O_RDONLY, length);
    if (second.fd() < 0)
        return fail(error, describeFileFailure(errno));
    const auto a = stepBuffer();
    const auto b = stepBuffer();
    for (qint64 done = 0; done < length;) {
        const qint64 n = first.read(a.get(), qMin(bytesPerStep, length - done), done);
        if (n < 0)
            return fail(error, unreadableArchive());
        const ssize_t m = n > 0 ? readAll(second, b.get(), size_t(n), done) : 0;
        if (m < 0)
            return fail(error, describeFileFailure(errno));
        if (n == 0 || m != n || std::memcmp(a.get(), b.get(), size_t(n)) != 0)
            return fail(error, u"备份文件写入磁盘后读回的内容与数据库不同，可能是磁盘出了故障。"_s);
        done += n;
        if (progress && !progress(done, length)) {
            *cancelled = true;
            return false;
        }
    }
    return true;
}

} // namespace BackupFiles
