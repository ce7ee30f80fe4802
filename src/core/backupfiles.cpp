#include "core/backupfiles.h"

#include "schema/schemaupgrade.h"
#include "schema/tables.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringBuilder>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QtEndian>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace BackupFiles
{

SqliteFile::~SqliteFile()
{
    close();
}

bool SqliteFile::open(const QString& path, Mode mode)
{
    close();
    // Each open first closes any previous handle; ReadOnly and ReadWrite never create a file, and
    // only Create may.
    int flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == Mode::Create)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        return false; // the handle stays for errorText(), closed with the object
    // A locked database is retried for up to five seconds before SQLITE_BUSY comes back. Extended
    // codes are kept, and describeSqliteFailure masks them back to primary codes.
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_extended_result_codes(m_db, 1);
    return true;
}

bool SqliteFile::close()
{
    if (!m_db)
        return true;
    // close_v2 defers the real close until outstanding statements are finalized; the handle is
    // forgotten either way.
    const int rc = sqlite3_close_v2(m_db);
    m_db = nullptr;
    return rc == SQLITE_OK;
}

QString SqliteFile::errorText() const
{
    // Without a handle, this and errorCode report out of memory, which is the case in which
    // sqlite3_open_v2 leaves no handle.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : u"out of memory"_s;
}

int SqliteFile::errorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM;
}

bool SqliteFile::exec(const QString& sql)
{
    return m_db && sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

qint64 SqliteFile::queryInt(const QString& sql, bool* ok)
{
    if (ok)
        *ok = false;
    sqlite3_stmt* statement = nullptr;
    if (!m_db || sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return 0;
    qint64 value = 0;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    // A statement that returns no row gives 0 with ok true; only a prepare or step error leaves ok
    // false. Only the first column of the first row is read.
    if (ok)
        *ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    return value;
}

bool SqliteFileReader::open(const QString& path)
{
    m_file = nullptr;
    m_size = 0;
    sqlite3_int64 size = 0;
    // The file pointer is SQLite's own handle on the main database, so reads go through the
    // connection that holds SQLite's locks. xFileSize gives the length at open time, which is then
    // fixed in m_size.
    if (!m_connection.open(path, SqliteFile::Mode::ReadOnly)
        || sqlite3_file_control(m_connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &m_file)
            != SQLITE_OK
        || !m_file || !m_file->pMethods || m_file->pMethods->xFileSize(m_file, &size) != SQLITE_OK) {
        m_file = nullptr;
        return false;
    }
    m_size = size;
    return true;
}

qint64 SqliteFileReader::read(char* buffer, qint64 length, qint64 offset)
{
    if (!m_file)
        return -1;
    // n is clamped to what remains before m_size and to int, which xRead takes; for example size
    // 100, offset 96 and length 8 give 4. Reading at or past the end returns 0.
    const qint64 n = qBound(qint64(0), qMin(length, m_size - offset), qint64(INT_MAX));
    if (n == 0)
        return 0;
    const int rc = m_file->pMethods->xRead(m_file, buffer, int(n), offset);
    // A file that shrank meanwhile reads short: what it had is not what it said it had.
    return rc == SQLITE_OK ? n : -1;
}

QString describeSqliteFailure(int code, const QString& sqliteText)
{
    // Masking with 0xff turns an extended code into its primary one, so any SQLITE_IOERR subcode
    // still gets the disk-error text.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return u"磁盘空间不足（%1）。"_s.arg(sqliteText);
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return u"无法写入（%1），请检查文件夹的权限。"_s.arg(sqliteText);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"数据库正被其他程序占用（%1），请稍后再试。"_s.arg(sqliteText);
    case SQLITE_IOERR:
        return u"读写磁盘出错（%1）。"_s.arg(sqliteText);
    default:
        return u"数据库文件读写出错（%1）。"_s.arg(sqliteText);
    }
}

namespace
{

// This machine's name as it may stand in a file name.
QString machineTag()
{
    QString host = QSysInfo::machineHostName();
    for (QChar& c : host) {
        // Anything other than an ASCII letter, digit or '-' becomes '_', so the tag adds no dots
        // to the temporary file's dot-separated name; an empty host name becomes localhost.
        if (!(c.isLetterOrNumber() || c == u'-') || c.unicode() > 127)
            c = u'_';
    }
    return host.isEmpty() ? u"localhost"_s : host;
}

// Whether the process is gone: a process of another user still counts as running.
bool processEnded(qint64 pid)
{
    // Signal 0 only probes. Only ESRCH proves the process has ended: EPERM, for another user's
    // process, counts as alive, and a pid of 0 or less never counts as ended.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void removeWithSidecars(const QString& path)
{
    // SQLite's journal beside it, if a failure left one.
    for (const QString& suffix : {u"-journal"_s, u"-wal"_s, u"-shm"_s})
        QFile::remove(path % suffix);
    QFile::remove(path);
}

} // namespace

QStringList removeStaleTemporaries(const QString& folder)
{
    // .<target>.<machine>.<process>.XXXXXX.tmp: owned by that process of that machine while it runs.
    static const QRegularExpression ours(
        u"^\\..+\\."_s % QRegularExpression::escape(machineTag()) % u"\\.(\\d+)\\.[A-Za-z0-9]{6}\\.tmp$"_s);
    // .<target>.XXXXXX.tmp, as earlier versions named them: nobody's once an hour has passed unchanged.
    static const QRegularExpression unowned(
        u"^\\.(dp\\d{8}.*|restore-working-copy)\\.back\\.[A-Za-z0-9]{6}\\.tmp$"_s);
    const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QStringList removed;
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList({u".*.tmp"_s}, QDir::Files | QDir::Hidden)) {
        // The owned pattern matches only names carrying this machine's tag and captures the pid; a
        // file from another machine falls through to the unowned test.
        const QRegularExpressionMatch match = ours.match(file.fileName());
        // An owned file is stale as soon as its process has ended; an unowned file of the older
        // naming becomes stale only after an hour without change. Any other *.tmp file is left
        // alone.
        const bool stale = match.hasMatch()
            ? processEnded(match.captured(1).toLongLong())
            : unowned.match(file.fileName()).hasMatch() && file.lastModified().toUTC() < anHourAgo;
        if (stale) {
            removeWithSidecars(file.absoluteFilePath());
            removed << file.absoluteFilePath();
        }
    }
    return removed;
}

TemporaryFile::TemporaryFile(const QString& target)
    : m_target(QFileInfo(target).absoluteFilePath())
{
    const QFileInfo info(m_target);
    // The file is created beside the target so that replaceTarget's rename stays in one folder;
    // the machine and pid in the name let removeStaleTemporaries decide later whether the owner is
    // gone.
    QTemporaryFile file(info.absolutePath() % u"/."_s % info.fileName() % u'.' % machineTag() % u'.'
        % QString::number(QCoreApplication::applicationPid()) % u".XXXXXX.tmp"_s);
    // Auto-remove is off because the file must outlive this QTemporaryFile: TemporaryFile's own
    // destructor removes it unless replaceTarget has renamed it. An empty m_path marks a failed
    // creation.
    file.setAutoRemove(false);
    if (!file.open()) {
        m_error = u"无法在文件夹 %1 中写入备份文件：%2"_s.arg(
            QDir::toNativeSeparators(info.absolutePath()), file.errorString());
        return;
    }
    m_path = file.fileName();
    file.close();
}

TemporaryFile::~TemporaryFile()
{
    remove();
}

void TemporaryFile::remove()
{
    if (m_path.isEmpty())
        return;
    removeWithSidecars(m_path);
    m_path.clear();
}

bool syncFile(const QString& path)
{
    // Also used on folders: a directory opened read-only and fsynced has its entries flushed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool TemporaryFile::replaceTarget()
{
    if (m_path.isEmpty())
        return false;
    // fsync comes before the rename, so the target name never points at data not yet on disk.
    if (!syncFile(m_path)) {
        m_error = u"无法把备份文件写入磁盘：%1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_error = u"无法把备份文件改名为 %1：%2"_s.arg(
            QDir::toNativeSeparators(m_target), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Cleared at once so the destructor no longer removes the file, which now carries the target's
    // name.
    m_path.clear();
    // The rename itself is durable only once the folder is flushed.
    syncFile(QFileInfo(m_target).absolutePath());
    return true;
}

bool countRows(SqliteFile& file, QMap<QString, qint64>& counts, QString* error)
{
    for (const TableDef& table : schemaTables()) {
        bool ok = false;
        // Every schema table must be countable; the first failure stops with its name and SQLite's
        // message, and counts taken before it stay in the map.
        const qint64 n = file.queryInt(u"select count(*) from "_s % table.name.toString(), &ok);
        if (!ok) {
            if (error)
                *error = u"无法读取数据表 %1：%2"_s.arg(table.name.toString(), file.errorText());
            return false;
        }
        counts.insert(table.name.toString(), n);
    }
    return true;
}

QString contentProblems(SqliteFile& db, BackupCheck depth)
{
    const QByteArray pragma
        = depth == BackupCheck::Full ? "PRAGMA integrity_check(20)" : "PRAGMA quick_check(20)";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), pragma.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return u"无法检查文件（%1）"_s.arg(db.errorText());
    QStringList problems;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString line
            = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (line != u"ok"_s)
            problems << line;
    }
    sqlite3_finalize(statement);
    // A step error, including an interrupt from the progress handler, is added as SQLite's
    // message.
    if (rc != SQLITE_DONE)
        problems << db.errorText();
    return problems.mid(0, 5).join(u'\n');
}

qint64 availableMemory()
{
    QFile info(u"/proc/meminfo"_s);
    if (!info.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = info.readLine(); !line.isEmpty(); line = info.readLine()) {
        // /proc/meminfo gives kB, hence the factor 1024; a missing file or a missing MemAvailable
        // line gives 0.
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

void readIntoCache(const QString& path, const std::atomic_bool* stop)
{
    SqliteFileReader file;
    // A file larger than half the available memory is not read ahead, so a 0 from availableMemory
    // turns read-ahead off for every non-empty file.
    if (!file.open(path) || file.size() > availableMemory() / 2)
        return;
    constexpr qint64 chunk = 8 << 20;
    std::unique_ptr<char[]> buffer(new char[chunk]);
    for (qint64 at = 0, n = 1; n > 0 && !(stop && stop->load()); at += n)
        n = file.read(buffer.get(), chunk, at);
}

namespace
{

// The file's own header: a database file of SQLite, and, where the header tells its length, whole.
QString headerProblem(const QString& file)
{
    const QString name = QDir::toNativeSeparators(file);
    SqliteFileReader f;
    if (!f.open(file))
        return u"无法读取备份文件 %1：%2"_s.arg(name, f.errorText());
    if (f.size() == 0)
        return u"备份文件 %1 是空文件，不是有效的备份。"_s.arg(name);
    QByteArray header(100, '\0');
    // A short read leaves the header under 100 bytes, which fails the check below.
    header.resize(qMax(qint64(0), f.read(header.data(), header.size(), 0)));
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return u"文件 %1 不是本系统的备份文件（不是数据库文件）。"_s.arg(name);
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    // In SQLite's file format the page size is at offset 16 (1 meaning 65536), the change counter
    // at 24, the page count at 28, and the version-valid-for number at 92.
    const quint32 pageSize
        = qFromBigEndian<quint16>(bytes + 16) == 1 ? 65536 : qFromBigEndian<quint16>(bytes + 16);
    const quint32 changeCounter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pageCount = qFromBigEndian<quint32>(bytes + 28);
    const quint32 validFor = qFromBigEndian<quint32>(bytes + 92);
    // The page count is trusted only when its valid-for number matches the change counter; then a
    // file shorter than pages times page size is truncated, for example 10 pages of 4096 need
    // 40960 bytes.
    if (validFor == changeCounter && pageCount > 0 && f.size() < qint64(pageCount) * pageSize)
        return u"备份文件 %1 不完整（文件被截断），不能使用。"_s.arg(name);
    return {};
}

QStringList columnNames(SqliteFile& db, const QString& table)
{
    QStringList names;
    sqlite3_stmt* statement = nullptr;
    // table comes from schemaTables, not from the file being checked.
    const QByteArray sql = "PRAGMA table_info(" + table.toUtf8() + ")";
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return names;
    // table_info gives each column's name in column 1; names are lowercased to match the
    // lowercased schema names.
    while (sqlite3_step(statement) == SQLITE_ROW)
        names
            << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))).toLower();
    sqlite3_finalize(statement);
    return names;
}

// The program's tables and, at this program's version, their columns.
QString structureProblem(SqliteFile& db, const QString& name, int version)
{
    QStringList tables;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(
            db.handle(), "select name from sqlite_master where type = 'table'", -1, &statement, nullptr)
        != SQLITE_OK)
        return u"备份文件 %1 已损坏：%2"_s.arg(name, db.errorText());
    while (sqlite3_step(statement) == SQLITE_ROW)
        tables
            << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))).toLower();
    sqlite3_finalize(statement);

    QStringList missing;
    // Names are compared in lower case on both sides, and every missing table is listed, not only
    // the first.
    for (const TableDef& table : schemaTables()) {
        if (!tables.contains(table.name.toString().toLower()))
            missing << table.name.toString();
    }
    if (!missing.isEmpty())
        return u"备份文件 %1 缺少数据表：%2，不是完整的备份。"_s.arg(name, missing.join(u"、"_s));
    if (version != CurrentSchemaVersion)
        return {}; // an older file gains its later columns when it is brought up to date
    for (const TableDef& table : schemaTables()) {
        const QStringList columns = columnNames(db, table.name.toString());
        QStringList lacking;
        for (const ColumnDef& column : table.columns) {
            if (!columns.contains(column.name.toString().toLower()))
                lacking << column.name.toString();
        }
        if (!lacking.isEmpty())
            return u"备份文件 %1 的数据表 %2 缺少字段：%3。"_s.arg(
                name, table.name.toString(), lacking.join(u"、"_s));
    }
    return {};
}

} // namespace

} // namespace BackupFiles

using namespace BackupFiles;

BackupFileReport verifyBackupFile(const QString& file, BackupCheck depth)
{
    return checkBackupFile(file, depth, nullptr);
}

namespace BackupFiles
{

int stopRequested(void* flag)
{
    // A nonzero return from a progress handler makes SQLite interrupt the running statement.
    return static_cast<const std::atomic_bool*>(flag)->load() ? 1 : 0;
}

namespace
{

double threadCpuSeconds()
{
    rusage usage {};
    // RUSAGE_THREAD counts only the calling thread, so a StepClock gives a meaningful CPU figure
    // only when stopped on the thread that built it; user and system time are summed.
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

StepClock::StepClock()
    : m_cpuStart(threadCpuSeconds())
{
    m_wall.start();
}

BackupStepTime StepClock::stop(const QString& step) const
{
    // Both figures count from construction; stop is const, so each call gives the time elapsed so
    // far.
    return {step, double(m_wall.nsecsElapsed()) / 1e9, threadCpuSeconds() - m_cpuStart};
}

BackupFileReport checkBackupFile(const QString& file, BackupCheck depth, const std::atomic_bool* stop)
{
    BackupFileReport report;
    const QString name = QDir::toNativeSeparators(file);
    const QFileInfo info(file);
    if (!info.exists()) {
        report.error = u"找不到备份文件 %1。"_s.arg(name);
        return report;
    }
    if (!info.isFile()) {
        report.error = u"%1 不是文件。"_s.arg(name);
        return report;
    }
    // The header is read before SQLite opens the file, so an empty, foreign or truncated file is
    // refused with its own message.
    report.error = headerProblem(file);
    if (!report.error.isEmpty())
        return report;

    SqliteFile db;
    if (!db.open(file, SqliteFile::Mode::ReadOnly)) {
        report.error = u"无法打开备份文件 %1：%2"_s.arg(name, db.errorText());
        return report;
    }
    if (stop)
        sqlite3_progress_handler(db.handle(), 10000, stopRequested, const_cast<std::atomic_bool*>(stop));
    QString damage;
    if (depth != BackupCheck::Outline) {
        readIntoCache(file, stop);
        damage = contentProblems(db, depth);
    }
    if (stop && stop->load()) {
        report.error = cancelledText();
        return report;
    }
    if (!damage.isEmpty()) {
        report.error = u"备份文件 %1 已损坏，不能使用。\n检查结果：%2"_s.arg(name, damage);
        return report;
    }
    // SchemaInfo is looked for without regard to case before it is queried, so a foreign SQLite
    // file gets a clear message instead of a query error.
    const bool hasVersion
        = db.queryInt(
              u"select count(*) from sqlite_master where type = 'table' and lower(name) = 'schemainfo'"_s)
        > 0;
    if (!hasVersion) {
        report.error = u"文件 %1 不是本系统的备份文件（缺少版本信息）。"_s.arg(name);
        return report;
    }
    bool ok = false;
    report.schemaVersion = int(db.queryInt(u"select max(F_version) from SchemaInfo"_s, &ok));
    // max over an empty SchemaInfo is NULL, which reads as 0, so an empty table counts as damaged
    // version information.
    if (!ok || report.schemaVersion <= 0) {
        report.error = u"备份文件 %1 的版本信息已损坏。"_s.arg(name);
        return report;
    }
    // Only a newer file is refused; an older one passes here and is brought up to date by the
    // restore.
    if (report.schemaVersion > CurrentSchemaVersion) {
        report.error = u"备份文件 %1 的版本（%2）高于本程序所支持的版本（%3），请先升级程序。"_s.arg(name)
                           .arg(report.schemaVersion)
                           .arg(CurrentSchemaVersion);
        return report;
    }
    report.error = structureProblem(db, name, report.schemaVersion);
    if (report.error.isEmpty())
        report.error = foreignObjectsProblem(db, name, report.schemaVersion);
    if (!report.error.isEmpty())
        return report;
    QString why;
    if (depth != BackupCheck::Outline && !countRows(db, report.rowCounts, &why)) {
        // A failed count while the stop flag is set is a cancel, not damage; the partial counts
        // are cleared so a report with ok false carries no numbers.
        report.error = stop && stop->load() ? cancelledText() : u"备份文件 %1 已损坏：%2"_s.arg(name, why);
        report.rowCounts.clear();
        return report;
    }
    report.ok = true;
    return report;
}

// Maps one stage's progress onto a whole of parts*1000 steps; for example part 1 of 3 at 50 of 200
// reports 1250 of 3000. A zero total reports the stage's start, and an empty whole gives an empty
// callback.
BackupProgress stageProgress(const BackupProgress& whole, int part, int parts)
{
    if (!whole)
        return {};
    return [whole, part, parts](qint64 done, qint64 total) {
        constexpr qint64 scale = 1000;
        const qint64 share = total > 0 ? done * scale / total : 0;
        return whole(part * scale + share, parts * scale);
    };
}

QString cancelledText()
{
    return u"操作已取消，数据没有改动。"_s;
}

} // namespace BackupFiles
