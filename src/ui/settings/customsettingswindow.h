#pragma once

#include "core/customsettings.h"

#include <QDialog>
#include <array>

class ClientListView;
class Database;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "自定义设置": the names of the customer's eleven custom fields, the decimal places of quantities,
// prices and amounts, the Chinese input method, automatic customer numbering, and the one-off
// renumbering of every customer so that the numbering can take over. The window shows the settings as
// they stand when it is built; 确定 saves them all, 关闭 leaves them (asking first when something was
// changed). The renumbering runs at once, whatever the window is closed with.
class CustomSettingsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CustomSettingsWindow(Database& database, QWidget* parent = nullptr);

    // The settings as the window's controls hold them.
    CustomSettings currentInput() const;
    // 确定: saves, tells the operator and closes. Gives false (the window stays) when nothing or not
    // everything could be saved.
    bool save();
    // 重新生成合同编号: asks, then renumbers every customer under a progress bar with 取消.
    void renumber();

    void reject() override;

Q_SIGNALS:
    // The customers have new codes: lists of them must be read again.
    void clientsRenumbered();
    // After each batch of the renumbering, before 取消 is looked at.
    void renumberingProgressed(qint64 done, qint64 total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildNote();
    QWidget* buildDecimalsPage();
    QWidget* buildCaptionsPage();
    void showSettings(const CustomSettings& settings);
    void refillInputMethods();

    Database& m_database;
    CustomSettings m_read; // as the window found them
    QSpinBox* m_quantityPlaces;
    QSpinBox* m_pricePlaces;
    QSpinBox* m_moneyPlaces;
    QComboBox* m_imeName;
    QCheckBox* m_autoNumbering;
    QPushButton* m_renumber;
    std::array<QLineEdit*, CustomSettings::CaptionCount> m_captions {};
};

// Command Action106: shows the window modally. The customer list is read again after a renumbering,
// and takes the new names and formats after a save.
void runCustomSettings(Database& database, ClientListView& clientList);
