/*
 * A frameless splash widget of fixed size, centered on the primary screen. It paints the product
 * title and version over a gradient and shows a start-up status line in its label, which setText
 * updates while start-up work runs.
 */
#include "ui/main/splash.h"

#include "core/startup.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

using namespace Qt::StringLiterals;

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , Label1(new QLabel(this))
{
    setObjectName(u"frmSplash"_s);
    setFixedSize(470, 294);
    Label1->setObjectName(u"Label1"_s);
    QFont f = Label1->font();
    f.setPixelSize(14);
    Label1->setFont(f);
    Label1->setStyleSheet(u"color: black;"_s);
    Label1->setGeometry(16, 256, 438, 24);
    Label1->setText(u"系统正在启动，请稍候 ....."_s);
    // Centered within the screen's available area. Without a primary screen the widget keeps its
    // default position.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmSplash::setText(const QString& text)
{
    Label1->setText(text);
    // The repaint and event processing make the new text show at once, even while start-up work
    // blocks the event loop. User input is held back meanwhile.
    Label1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TfrmSplash::text() const
{
    return Label1->text();
}

void TfrmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xe8, 0xf1, 0xfb));
    g.setColorAt(1, QColor(0xb9, 0xd3, 0xf0));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x1f, 0x4e, 0x8c));
    QFont title = font();
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 70, width(), 50), Qt::AlignCenter, Product::title());
    QFont ver = font();
    ver.setPixelSize(16);
    p.setFont(ver);
    p.drawText(QRect(0, 125, width(), 30), Qt::AlignCenter, Product::version().trimmed());
    p.setPen(QColor(0x1f, 0x4e, 0x8c, 120));
    // Shrunk by one pixel so the border's right and bottom lines fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
