/*
 * Gives one test a PostgreSQL cluster of its own in a temporary folder. The constructor picks the
 * newest installed server programs, runs initdb and starts the server; any failure stops setup and
 * leaves its reason in m_problem. Every external program goes through run(), which switches to the
 * postgres system user when the test runs as root. exec() opens a throwaway connection for one
 * statement, and addPasswordUser() needs the server stopped and started again around its edit of
 * pg_hba.conf. The destructor stops the server only if it is running.
 */
#include "support/testcluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QUuid>
#include <QVersionNumber>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// The newest installed server's programs, as scripts/test picks them.
QString serverPrograms()
{
    // Keeps the highest version folder that has bin/pg_ctl: with folders 15 and 16 both complete,
    // the result is .../16/bin. It stays empty when none qualifies.
    QString best;
    QVersionNumber newest;
    const QDir root(u"/usr/lib/postgresql"_s);
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(root.filePath(version % u"/bin/pg_ctl"_s)) && number > newest) {
            newest = number;
            best = root.filePath(version % u"/bin"_s);
        }
    }
    return best;
}

} // namespace

// QTemporaryDir replaces the XXXXXX with a unique suffix; an effective uid of 0 means root.
TestCluster::TestCluster()
    : m_dir(QDir::tempPath() % u"/qbpg-XXXXXX"_s)
    , m_bin(serverPrograms())
    , m_asPostgres(geteuid() == 0)
{
    // Without server programs nothing else runs and m_running stays false, so the destructor does
    // nothing.
    if (m_bin.isEmpty()) {
        m_problem = u"no PostgreSQL server programs under /usr/lib/postgresql"_s;
        return;
    }
    // initdb refuses to run as root: the cluster then belongs to the postgres system user.
    if (m_asPostgres && !run(u"chown"_s, {u"postgres:"_s, m_dir.path()}))
        return;
    // The superuser name and trust authentication match what target() connects with; -N skips
    // syncing the new files to disk.
    if (!run(m_bin % u"/initdb"_s,
            {u"-D"_s, m_dir.filePath(u"data"_s), u"-U"_s, u"quimbrel"_s, u"--auth=trust"_s, u"-E"_s,
                u"UTF8"_s, u"--locale=C.UTF-8"_s, u"-N"_s}))
        return;
    start();
}

TestCluster::~TestCluster()
{
    // Immediate mode does not wait for a clean shutdown; the folder is removed afterwards by
    // m_dir.
    if (m_running)
        run(m_bin % u"/pg_ctl"_s, {u"-D"_s, m_dir.filePath(u"data"_s), u"-m"_s, u"immediate"_s, u"stop"_s});
}

ConnectionTarget TestCluster::target() const
{
    ConnectionTarget t;
    t.engine = ConnectionTarget::Engine::Postgres;
    // The port only names the socket file inside that folder; no TCP port is used.
    t.pgHost = m_dir.path(); // a folder: libpq connects through the socket in it
    t.pgPort = 5432;
    t.pgUser = u"quimbrel"_s;
    t.pgDatabase = u"postgres"_s;
    return t;
}

bool TestCluster::stop()
{
    // m_running stays true only if pg_ctl fails; -w makes it wait until the server is down.
    m_running = !run(
        m_bin % u"/pg_ctl"_s, {u"-D"_s, m_dir.filePath(u"data"_s), u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s});
    return !m_running;
}

bool TestCluster::start()
{
    // -k puts the socket in the cluster folder, an empty listen_addresses turns TCP off, and the
    // server's output goes to server.log.
    m_running = run(m_bin % u"/pg_ctl"_s,
        {u"-D"_s, m_dir.filePath(u"data"_s), u"-l"_s, m_dir.filePath(u"server.log"_s), u"-w"_s, u"-o"_s,
            u"-k "_s % m_dir.path() % u" -c listen_addresses='' -c fsync=off"_s, u"start"_s});
    return m_running;
}

bool TestCluster::run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    // When root, every program except chown runs as postgres through runuser; chown must stay root
    // to hand the folder over.
    if (m_asPostgres && program != u"chown"_s)
        p.start(u"runuser"_s, QStringList {u"-u"_s, u"postgres"_s, u"--"_s, program} + arguments);
    else
        p.start(program, arguments);
    // Success needs the program to finish within 60 seconds, exit normally and return 0.
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    // The reason holds the full command line followed by its error and normal output.
    m_problem = program % u' ' % arguments.join(u' ') % u": "_s
        % QString::fromLocal8Bit(p.readAllStandardError())
        % QString::fromLocal8Bit(p.readAllStandardOutput());
    return false;
}

bool TestCluster::exec(const QString& sql)
{
    // A unique connection name keeps this connection apart from any other; the inner scope
    // destroys db and q before removeDatabase is called.
    const QString name = u"testcluster-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        configurePostgres(db, target());
        QSqlQuery q(db);
        // Short-circuit: the statement runs only on an open connection, and the error text comes
        // from whichever step failed.
        ok = db.open() && q.exec(sql);
        if (!ok)
            m_problem = sql % u": "_s % (db.isOpen() ? q.lastError().text() : db.lastError().text());
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool TestCluster::addPasswordUser(const QString& user, const QString& password)
{
    // The role is created while the server runs; the stop must succeed before pg_hba.conf is
    // rewritten.
    if (!exec(u"create role \"%1\" login password '%2'"_s.arg(user, password)) || !stop())
        return false;
    // The first matching line of pg_hba.conf decides: this one goes before the "trust" lines.
    QFile hba(m_dir.filePath(u"data/pg_hba.conf"_s));
    if (!hba.open(QIODevice::ReadOnly)) {
        m_problem = hba.errorString();
        return false;
    }
    const QByteArray old = hba.readAll();
    hba.close();
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_problem = hba.errorString();
        return false;
    }
    // The new line is prepended to the old contents, so it matches before the existing rules for
    // that user.
    hba.write("local all " + user.toUtf8() + " scram-sha-256\n" + old);
    hba.close();
    // A restart rather than a reload: the new rule is in force once the server is back.
    return start();
}
