#pragma once

#include <QMainWindow>

class QLabel;
class QTimer;
class TdmData;

// The main window: caption, menus, status bar with the clock, and the closing question. The client
// list and the commands live in their own classes and are attached here.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(TdmData& dm, QWidget* parent = nullptr);

    // Called when the operator is known: fills the caption and the status bar.
    void prepareShow();
    // Closing asks first; this closes without asking (the connection tool hands over).
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tick();

    TdmData& m_dm;
    QLabel* m_panels[5];
    QTimer* m_clock;
    bool m_forceClose = false;
};
