/*
 * Starts the desktop program. It shows a splash screen, makes sure the data folder exists,
 * connects to the database while reporting progress on the splash, and builds the main window. A
 * login dialog must be passed before that window is shown and the event loop runs. The process
 * exits with 1 when the folder cannot be created or the connection fails, and with 0 when the
 * login is not completed.
 */
#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/processsetup.h"
#include "core/startup.h"
#include "ui/main/mainwindow.h"
#include "ui/main/splashscreen.h"
#include "ui/operators/logindialog.h"
#include "ui/shared/widgetprompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quimbrel"_s);
    QApplication::setOrganizationName(u"Quimbrel"_s);

    WidgetPrompter prompter;
    auto splash = std::make_unique<SplashScreen>();
    splash->setWindowTitle(Product::title() + u"(网络版)"_s);
    splash->show();
    // The repaint and processEvents draw the splash before the blocking startup work begins.
    splash->repaint();
    QApplication::processEvents();

    const QString home = homeFolder();
    // Checked before mkpath, so only a folder created by this run gets its permissions restricted.
    const bool newHome = !QFileInfo::exists(home);
    if (!QDir().mkpath(home)) {
        splash.reset();
        prompter.showMessage(
            u"无法创建程序的数据文件夹：%1\n请检查文件夹的写入权限，或用环境变量 QUIMBREL_HOME 指定其他文件夹。"_s
                .arg(QDir::toNativeSeparators(home)),
            MessKind::Error);
        return 1;
    }

    if (newHome)
        makeOwnerOnly(home); // the archive is the operator's alone
    Clock clock;
    AppIni ini(configPath(home));
    Database database(ini, prompter, clock);
    // Empty progress text closes the splash; any other text shows it, creating a new one if it was
    // closed earlier.
    const bool connected = connectAtStartup(database, ini, home, [&](const QString& text) {
        if (text.isEmpty()) {
            splash.reset();
            return;
        }
        if (!splash) {
            splash = std::make_unique<SplashScreen>();
            splash->show();
        }
        splash->setText(text);
    });
    if (!connected)
        return 1;
    database.checkFileInBackground();

    if (splash)
        splash->setText(u"连接成功，正在登录 ....."_s);
    MainWindow mainWindow(database);
    if (splash) {
        splash->setText(u"连接成功，正在登录 ..."_s);
        QThread::msleep(20);
        splash->setText(u"连接成功，正在登录 ....."_s);
        splash.reset();
    }

    // A login that is not completed ends the program with 0, without showing the main window.
    if (!showLogin(database, &mainWindow.commands(), 0))
        return 0;
    mainWindow.prepareShow();
    mainWindow.show();
    return app.exec();
}
