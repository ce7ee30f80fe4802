#include "app/adminrun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

// A full disk, for real: the archive on a small file system mounted in a namespace of the test's own
// (no privileges needed), filled up to a little room for SQLite's shared memory, then to the last byte.
// The import, the export and the check each say "磁盘空间不足", without SQLite's English, and never
// take the archive for a damaged one.
TEST(AdminFaults, AFullDiskIsNamedOnImportExportAndOpening)
{
    QTemporaryDir home;
    const RunResult demo = runAdmin(
        home.path(), {u"demo-data"_s, u"--customers"_s, u"3000"_s, u"--records-per-customer"_s, u"0"_s});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    QFile sheet(home.filePath(u"新客户.csv"_s));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("\xEF\xBB\xBF用户名称,手机,地址\r\n");
    for (int i = 0; i < 3000; ++i)
        sheet.write(u"新客户%1,1390000%2,上海市浦东新区某某路%1号\r\n"_s.arg(i)
                        .arg(i, 4, 10, QLatin1Char('0'))
                        .toUtf8());
    sheet.close();
    const QString small = home.filePath(u"small"_s);
    ASSERT_TRUE(QDir().mkpath(small));

    const QString script = uR"(mount -t tmpfs -o size=32m none "$1" || exit 1
mkdir "$1/data" && cp "$2" "$1/data/Service.db" || exit 1
fill() {
  rm -f "$1/fill"
  avail=$(df --output=avail -B1 "$1" | tail -1)
  head -c $((avail - $2)) /dev/zero > "$1/fill" 2>/dev/null
}
export QUIMBREL_HOME="$1"
fill "$1" 98304
"$3" import "$4" 2>&1; echo "== import $?"
"$3" export clients "$1/clients.csv" 2>&1; echo "== export $?"
fill "$1" 0
"$3" check 2>&1; echo "== check $?")"_s;
    QProcess p;
    p.start(u"unshare"_s,
        {u"-rm"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, small, home.filePath(u"data/Service.db"_s),
            QString::fromUtf8(QUIMBREL_ADMIN_EXE), sheet.fileName()});
    if (!p.waitForStarted(10000))
        GTEST_SKIP() << "unshare is not installed";
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (!out.contains(u"== check"_s))
        GTEST_SKIP() << "no file system of its own can be mounted here: "
                     << p.readAllStandardError().toStdString();

    // Each command's output ends with a line "== command status".
    const QRegularExpression end(u"^== (\\w+) (\\d+)$"_s, QRegularExpression::MultilineOption);
    qsizetype from = 0;
    QStringList commands;
    for (auto it = end.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString command = m.captured(1);
        const QString text = out.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        commands << command;
        EXPECT_EQ(m.captured(2), u"1"_s) << command.toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(u"磁盘空间不足"_s)) << command.toStdString() << ": " << text.toStdString();
        for (const QString& wrong :
            {u"database or disk is full"_s, u"disk I/O error"_s, u"不是有效的数据库"_s})
            EXPECT_FALSE(text.contains(wrong)) << command.toStdString() << ": " << text.toStdString();
    }
    EXPECT_EQ(commands, (QStringList {u"import"_s, u"export"_s, u"check"_s})) << out.toStdString();
}

} // namespace
