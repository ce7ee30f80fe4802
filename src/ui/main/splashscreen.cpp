/*
 * A fixed-size, borderless splash window that paints its own background: a vertical blue gradient,
 * the product title and trimmed version centred near the top, and a thin translucent frame. A
 * single label near the bottom carries the start-up progress text. setText repaints that label at
 * once and runs pending non-input events, so the text shows even while start-up keeps the event
 * loop busy.
 */
#include "ui/main/splashscreen.h"

#include "core/startup.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

using namespace Qt::StringLiterals;

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_text(new QLabel(this))
{
    setObjectName(u"frmSplash"_s);
    setFixedSize(470, 294);
    m_text->setObjectName(u"Label1"_s);
    QFont f = m_text->font();
    f.setPixelSize(14);
    m_text->setFont(f);
    m_text->setStyleSheet(u"color: black;"_s);
    m_text->setGeometry(16, 256, 438, 24);
    m_text->setText(u"系统正在启动，请稍候 ....."_s);
    // Centres the window in the primary screen's available area. With no primary screen it stays
    // where Qt places it.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void SplashScreen::setText(const QString& text)
{
    m_text->setText(text);
    m_text->repaint();
    // User input events stay queued. Only painting and other pending events run here, so clicks
    // during start-up are not handled mid-step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString SplashScreen::text() const
{
    return m_text->text();
}

void SplashScreen::paintEvent(QPaintEvent*)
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
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
