#include "ui/main/mainwindow.h"

#include "core/appini.h"
#include "core/clock.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "core/tdmdata.h"
#include "ui/shared/forms.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStringBuilder>
#include <QTimer>

using namespace Qt::StringLiterals;

TFrmMain::TFrmMain(TdmData& dm, QWidget* parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_clock(new QTimer(this))
{
    setObjectName(u"FrmMain"_s);
    setWindowTitle(Product::title());
    DispFormPos(this, 2);

    QMenu* system = menuBar()->addMenu(u"系统(&S)"_s);
    QAction* quit = system->addAction(u"退出系统"_s);
    quit->setObjectName(u"actExit"_s);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    setCentralWidget(new QWidget(this));

    static const int widths[5] = {70, 120, 160, 170, 0};
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(u"StatusPanel%1"_s.arg(i));
        if (widths[i] > 0) {
            m_panels[i]->setMinimumWidth(widths[i]);
            statusBar()->addWidget(m_panels[i]);
        } else {
            m_panels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            statusBar()->addWidget(m_panels[i], 1);
        }
    }
    m_panels[0]->setText(u" 当前用户"_s);
    m_panels[4]->setText(Product::title() % u"  "_s);

    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TFrmMain::tick);
}

void TFrmMain::prepareShow()
{
    setWindowTitle(Product::title() % u' ' % Product::version());
    m_panels[1]->setText(u' ' % m_dm.login().CurOper);
    m_dm.display().BackupMode = m_dm.ini().ibak();
    tick();
    m_clock->start();
}

void TFrmMain::tick()
{
    m_panels[3]->setText(u' ' % m_dm.clock().now().toString(u"yyyy-MM-dd hh:mm:ss"_s));
}

void TFrmMain::closeWithoutAsking()
{
    m_forceClose = true;
    close();
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    if (m_forceClose
        || m_dm.prompter().ShowMess(u"真的要退出“"_s % Product::title() % u"”软件吗？"_s, MessKind::Question)
            == 1) {
        m_clock->stop();
        event->accept();
        return;
    }
    event->ignore();
}

void TFrmMain::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
