// quimbrel-importwizardbench [ROWS] [FOLDER]: walks the import wizard through a generated sheet of ROWS
// customers (100,000 by default) and prints how long each page takes to show, the preview included,
// then how long the write takes. With FOLDER, a picture of each page is saved there; run it on a
// display with a Chinese font to look at them, e.g.
// xvfb-run -a -s "-screen 0 1280x800x24" build/bench/quimbrel-importwizardbench 2000 /tmp/pictures
#include "archive.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "ui/transfer/importpreviewpage.h"
#include "ui/transfer/importwizard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringBuilder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// A sheet as offices keep them: mixed date spellings, grouped amounts, a bad date now and then and
// some customers listed twice.
bool writeSheet(const QString& path, int rows)
{
    static const QStringList surnames {
        u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s, u"杨"_s, u"赵"_s, u"黄"_s};
    static const QStringList given {u"伟"_s, u"芳"_s, u"娜"_s, u"敏"_s, u"静"_s, u"强"_s, u"磊"_s, u"洋"_s};
    QString text = u"合同编号,用户名称,地址,手机,购买日期,成交金额,备注\n"_s;
    for (int i = 1; i <= rows; ++i) {
        const int n = i % 1500 == 0 ? i - 7 : i; // a customer listed again
        QString date = QDate(2015, 1, 1).addDays(n % 3000).toString(n % 2 ? u"yyyy/M/d"_s : u"yyyy-MM-dd"_s);
        if (i % 1000 == 0)
            date = u"2024-02-30"_s;
        text += u"HT%1,%2%3%4,江苏省南京市鼓楼区中山北路%5号,13%6,%7,\"%8\",第%9行\n"_s
                    .arg(n, 7, 10, QChar(u'0'))
                    .arg(surnames[n % 8], given[(n / 8) % 8], given[(n / 64) % 8])
                    .arg(n % 500)
                    .arg(n, 9, 10, QChar(u'0'))
                    .arg(date)
                    .arg(QLocale(QLocale::English).toString(1000.0 + n % 90000, 'f', 2))
                    .arg(i + 1);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
}

void picture(QWidget& window, const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(name);
    std::printf("%s %s\n", window.grab().save(path) ? "wrote" : "could not write", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir home;
    qputenv("QUIMBREL_HOME", QFile::encodeName(home.path()));
    QString error;
    const QString file = home.filePath(u"Service.db"_s);
    const QString sheet = home.filePath(u"客户.csv"_s);
    if (!writeArchive({file, 100, 0}, &error) || !writeSheet(sheet, rows)) {
        std::fprintf(stderr, "could not prepare: %s\n", qPrintable(error));
        return 1;
    }
    AppIni ini(home.filePath(u"config.ini"_s));
    ConsolePrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.sqliteFile = file;
    if (!database.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    ImportWizard wizard(database);
    wizard.resize(1000, 680);
    wizard.show();
    QTest::qWait(200);
    wizard.edtXlsFileName->setText(sheet);
    picture(wizard, folder, u"import-1.png"_s);
    static const char* const pages[]
        = {"sheet read and shown", "mapping proposed", "preview checked and shown"};
    for (int step = 1; step <= 3; ++step) {
        QElapsedTimer timer;
        timer.start();
        wizard.Button4->click();
        wizard.grab(); // painted, as the operator sees it
        std::printf("%-28s %7lld ms\n", pages[step - 1], timer.elapsed());
        if (wizard.step() != step) {
            std::fprintf(stderr, "the wizard stayed on page %d\n", wizard.step() + 1);
            return 1;
        }
        picture(wizard, folder, u"import-%1.png"_s.arg(step + 1));
    }
    QElapsedTimer timer;
    timer.start();
    wizard.Button4->click();
    std::printf("%-28s %7lld ms\n", "written", timer.elapsed());
    return wizard.archiveChanged() ? 0 : 1;
}
