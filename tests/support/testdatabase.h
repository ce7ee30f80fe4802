#pragma once

#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "support/scriptedprompter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

enum class TestEngine { Sqlite, Postgres };

// The PostgreSQL server of the test run (started by scripts/test), from QUIMBREL_TEST_PGHOST,
// QUIMBREL_TEST_PGPORT and QUIMBREL_TEST_PGUSER. Empty host: no server.
struct TestServer {
    QString host;
    int port = 5432;
    QString user;
    static TestServer fromEnvironment();
    bool available() const { return !host.isEmpty(); }
    // Creates an empty database with a unique name; gives its name, or empty with the reason.
    QString createDatabase(QString* error) const;
    void dropDatabase(const QString& name) const;
    // Ends every connection to the database, as a server restart does.
    bool dropConnections(const QString& database) const;
    // Whether the database accepts new connections; refused, it is as if the server were away.
    bool allowConnections(const QString& database, bool allow) const;
};

// A connection target for a fresh, empty database of the engine; the database goes when the
// object does.
class ScratchDatabase
{
public:
    explicit ScratchDatabase(TestEngine engine);
    ~ScratchDatabase();
    // Empty text when it is ready; otherwise why not (the caller skips or fails).
    const QString& problem() const { return m_problem; }
    const ConnectionTarget& target() const { return m_target; }
    const QString& folder() const;
    // Points the settings at this database (driver and connection keys).
    void configure(AppIni& ini) const;

private:
    TestEngine m_engine;
    QTemporaryDir m_dir;
    QString m_pgName;
    ConnectionTarget m_target;
    QString m_problem;
    QString m_folder;
};

// Fixture for tests that run against both engines: a temporary home folder with config.ini, a
// scripted prompter, a settable clock and an open data module on a new database.
class EngineTest : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows of a statement, each row its columns as text (dates as yyyy-MM-dd hh:mm:ss).
    QList<QStringList> rows(const QString& sql, const SqlParams& params = {});

    std::unique_ptr<ScratchDatabase> scratch;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<AppIni> ini;
    ScriptedPrompter prompter;
    Clock clock;
    std::unique_ptr<Database> database;
};

std::string engineName(const ::testing::TestParamInfo<TestEngine>& info);

#define INSTANTIATE_FOR_ENGINES(Suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Engines, Suite, ::testing::Values(TestEngine::Sqlite, TestEngine::Postgres), engineName)
