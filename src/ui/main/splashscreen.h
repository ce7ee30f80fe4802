#pragma once

#include <QWidget>

class QLabel;

// Borderless start-up window that shows what start-up is doing.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    // Changes the progress text and paints it at once.
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};
