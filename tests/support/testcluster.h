#pragma once

#include "core/database.h"

#include <QTemporaryDir>

// A PostgreSQL server of one test's own, which the test may stop and start again (the server of the test
// run serves the other tests meanwhile). It listens on a socket in its own folder only, so it never
// competes for a port. Set up the way scripts/test sets up the shared one.
class TestCluster
{
public:
    TestCluster();
    ~TestCluster();
    TestCluster(const TestCluster&) = delete;
    TestCluster& operator=(const TestCluster&) = delete;

    // Empty text when the server runs; otherwise why not (the caller skips or fails).
    const QString& problem() const { return m_problem; }
    // A connection target for the server's database.
    ConnectionTarget target() const;

    bool stop();
    bool start();

    // Runs a statement as the server's superuser in its database "postgres"; false with problem() set.
    bool exec(const QString& sql);
    // Adds a login role that must give its password (the others keep logging in without one).
    bool addPasswordUser(const QString& user, const QString& password);

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_problem;
    bool m_asPostgres = false;
    bool m_running = false;
};
