#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// What quimbrel-admin printed and how it ended.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs quimbrel-admin on the home folder with the bytes given as its standard input (not a
// terminal). Without a display unless keepDisplay: commands find their own way to draw.
inline RunResult runAdmin(
    const QString& home, const QStringList& args, const QByteArray& input = {}, bool keepDisplay = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUIMBREL_HOME"), home);
    if (!keepDisplay) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(QUIMBREL_ADMIN_EXE), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
        QString::fromUtf8(p.readAllStandardError())};
}
