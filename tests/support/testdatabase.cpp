/*
 * Provides the databases and fixture for tests that run on SQLite and on PostgreSQL. TestServer
 * reads the shared server from environment variables, and each of its admin operations opens a
 * throwaway connection to the database "postgres". ScratchDatabase makes either an SQLite file in
 * its temporary folder or a uniquely named PostgreSQL database that its destructor drops.
 * EngineTest builds a scratch database, a settings file, a fixed clock and an open Database in
 * SetUp, and tears them down in the reverse order. A missing PostgreSQL server skips the test
 * unless the environment requires it.
 */
#include "support/testdatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace
{

bool pgRequired()
{
    // Only the exact value 1 turns a missing PostgreSQL server into a failure.
    return qEnvironmentVariableIntValue("QUIMBREL_TEST_PG_REQUIRED") == 1;
}

// f runs only when the connection opened, and its result is returned; a failed open reports its
// error and gives false.
template <typename F> bool withAdminConnection(const TestServer& server, QString* error, F&& f)
{
    const QString name = u"test-admin-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setDatabaseName(u"postgres"_s);
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            ok = f(db, error);
            db.close();
        }
    }
    // Called after the scope so that no QSqlDatabase copy of this connection is still alive.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

TestServer TestServer::fromEnvironment()
{
    TestServer s;
    s.host = qEnvironmentVariable("QUIMBREL_TEST_PGHOST");
    // Unset port means 5432; a set but non-numeric value gives 0.
    s.port = qEnvironmentVariableIsSet("QUIMBREL_TEST_PGPORT")
        ? qEnvironmentVariableIntValue("QUIMBREL_TEST_PGPORT")
        : 5432;
    s.user = qEnvironmentVariable("QUIMBREL_TEST_PGUSER");
    return s;
}

QString TestServer::createDatabase(QString* error) const
{
    // Id128 gives 32 hex digits without braces or dashes; the first 16 keep the name short and a
    // valid unquoted identifier, e.g. qbtest_ followed by 16 hex digits.
    const QString name = u"qbtest_"_s % QUuid::createUuid().toString(QUuid::Id128).left(16);
    const bool ok = withAdminConnection(*this, error, [&](QSqlDatabase& db, QString* err) {
        QSqlQuery q(db);
        // template0 makes the new database empty whatever template1 holds.
        if (q.exec(u"CREATE DATABASE "_s % name % u" TEMPLATE template0 ENCODING 'UTF8'"_s))
            return true;
        if (err)
            *err = q.lastError().text();
        return false;
    });
    return ok ? name : QString();
}

void TestServer::dropDatabase(const QString& name) const
{
    // Errors are ignored; WITH (FORCE) ends any connection still open to the database before it
    // goes.
    withAdminConnection(*this, nullptr, [&](QSqlDatabase& db, QString*) {
        QSqlQuery q(db);
        return q.exec(u"DROP DATABASE IF EXISTS "_s % name % u" WITH (FORCE)"_s);
    });
}

bool TestServer::dropConnections(const QString& database) const
{
    return withAdminConnection(*this, nullptr, [&](QSqlDatabase& db, QString*) {
        QSqlQuery q(db);
        q.prepare(u"select pg_terminate_backend(pid) from pg_stat_activity where datname = ?"_s);
        q.addBindValue(database);
        if (!q.exec())
            return false;
        // The backends end a moment after being told to: wait until they are gone.
        QSqlQuery left(db);
        left.prepare(u"select count(*) from pg_stat_activity where datname = ?"_s);
        left.addBindValue(database);
        // Up to 100 checks 50 ms apart, about 5 seconds, before giving up with false.
        for (int i = 0; i < 100; ++i) {
            if (left.exec() && left.next() && left.value(0).toInt() == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    });
}

bool TestServer::allowConnections(const QString& database, bool allow) const
{
    return withAdminConnection(*this, nullptr, [&](QSqlDatabase& db, QString*) {
        QSqlQuery q(db);
        // A database name cannot be bound; the scratch databases' names are plain.
        return q.exec(
            u"ALTER DATABASE "_s % database % u" ALLOW_CONNECTIONS "_s % (allow ? u"true"_s : u"false"_s));
    });
}

ScratchDatabase::ScratchDatabase(TestEngine engine)
    : m_engine(engine)
{
    // Both engines expose the temporary folder; only SQLite stores its file there, under data/,
    // created on first open.
    m_folder = m_dir.path();
    if (engine == TestEngine::Sqlite) {
        m_target.engine = ConnectionTarget::Engine::Sqlite;
        m_target.sqliteFile = m_dir.filePath(u"data/Service.db"_s);
        m_target.createIfMissing = true;
        return;
    }
    const TestServer server = TestServer::fromEnvironment();
    // Without a host the target stays unset and problem() says why.
    if (!server.available()) {
        m_problem = u"no PostgreSQL test server (QUIMBREL_TEST_PGHOST is not set)"_s;
        return;
    }
    QString why;
    m_pgName = server.createDatabase(&why);
    if (m_pgName.isEmpty()) {
        m_problem = u"cannot create a PostgreSQL test database: "_s % why;
        return;
    }
    m_target.engine = ConnectionTarget::Engine::Postgres;
    m_target.pgHost = server.host;
    m_target.pgPort = server.port;
    m_target.pgUser = server.user;
    m_target.pgDatabase = m_pgName;
}

ScratchDatabase::~ScratchDatabase()
{
    // Drops only a database this object created; the server is read from the environment again.
    if (!m_pgName.isEmpty())
        TestServer::fromEnvironment().dropDatabase(m_pgName);
}

const QString& ScratchDatabase::folder() const
{
    return m_folder;
}

void ScratchDatabase::configure(AppIni& ini) const
{
    // For SQLite only the driver is set; for PostgreSQL the connection keys are copied from the
    // target.
    if (m_engine == TestEngine::Sqlite) {
        ini.setDriver(u"sqlite"_s);
        return;
    }
    ini.setDriver(u"postgresql"_s);
    ini.setPgHost(m_target.pgHost);
    ini.setPgPort(m_target.pgPort);
    ini.setPgUser(m_target.pgUser);
    ini.setPgDatabase(m_target.pgDatabase);
}

void EngineTest::SetUp()
{
    // A problem on PostgreSQL skips the test unless it is required; in every other case it fails.
    scratch = std::make_unique<ScratchDatabase>(GetParam());
    if (!scratch->problem().isEmpty()) {
        if (GetParam() == TestEngine::Postgres && !pgRequired())
            GTEST_SKIP() << scratch->problem().toStdString();
        FAIL() << scratch->problem().toStdString();
    }
    home = std::make_unique<QTemporaryDir>();
    ini = std::make_unique<AppIni>(home->filePath(u"config.ini"_s));
    // A fixed moment keeps time-dependent results the same on every run.
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15)));
    database = std::make_unique<Database>(*ini, prompter, clock);
    QString why;
    // ASSERT_TRUE ends SetUp on failure, so the operator is set only on an open database.
    ASSERT_TRUE(database->open(scratch->target(), &why)) << why.toStdString();
    database->login().currentOperator = u"admin"_s;
}

void EngineTest::TearDown()
{
    // The Database is released before the scratch database so its connection is closed before the
    // PostgreSQL database is dropped.
    database.reset();
    scratch.reset();
}

QList<QStringList> EngineTest::rows(const QString& sql, const SqlParams& params)
{
    QList<QStringList> result;
    // A default QSqlQuery, filled by Database::run on its own connection.
    QSqlQuery q;
    QString why;
    // A failed statement records a test failure and gives an empty list instead of aborting the
    // test.
    if (!database->run(q, sql, params, &why)) {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << ": " << why.toStdString();
        return result;
    }
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            // Date-times are formatted explicitly so both engines give the same text; every other
            // value uses QVariant::toString.
            row << (v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s)
                                                       : v.toString());
        }
        result << row;
    }
    return result;
}

std::string engineName(const ::testing::TestParamInfo<TestEngine>& info)
{
    // Suffix that names each instantiated test after its engine.
    return info.param == TestEngine::Sqlite ? "SQLite" : "PostgreSQL";
}
