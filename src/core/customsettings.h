#pragma once

#include <QString>
#include <QStringList>
#include <array>

class Database;

// The custom settings of an installation: the names of t_client's eleven custom fields and the decimal
// places of quantities, prices and amounts (the 15 KeyValue rows, taken in F_ID order), and, for this
// workstation, the Chinese input method and automatic customer numbering (config.ini).
struct CustomSettings {
    static constexpr int CaptionCount = 11; // F_ZF1–F_ZF5, F_SZ1–F_SZ3, F_RQ1–F_RQ3
    static constexpr int ValueCount = 15;
    static constexpr int MaxDecimals = 8;

    std::array<QString, CaptionCount> captions; // as typed
    int quantityDecimals = 2;
    int priceDecimals = 2;
    int moneyDecimals = 2;
    QString unusedValue; // the fifteenth row: not used, written back as it was read
    QString imeName;
    bool autoNumbering = false;

    bool operator==(const CustomSettings&) const = default;

    // The 15 KeyValue texts (decimal places brought into 0–8).
    QStringList values() const;
    // Settings from the KeyValue texts (missing ones empty). Decimal places that are not a whole
    // number give the shipped 2; whole numbers are brought into 0–8.
    static CustomSettings fromValues(const QStringList& values);
};

// The longest name the database keeps (the width of KeyValue.F_Value).
int customCaptionWidth();

// Reads the settings as they stand: the KeyValue rows from the database (another workstation may
// have changed them since the login), the rest from config.ini. Gives false after a failure, which
// is reported.
bool readCustomSettings(Database& database, CustomSettings& settings);

enum class CustomSaveOutcome {
    Saved,
    Refused, // a name too long for the database; told, nothing written
    Failed, // the database refused the write; told, rolled back, nothing changed
    SettingsFileFailed, // the database part is saved; config.ini could not be written; told
};

// Writes the 15 KeyValue rows in one transaction (a missing row is added), and then the input method
// and the numbering switch to config.ini. Once the rows are written, the login state's names and
// switch and the three display formats follow, so what opens next shows them.
CustomSaveOutcome saveCustomSettings(Database& database, const CustomSettings& settings);
