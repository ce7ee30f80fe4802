#pragma once

#include <QString>
#include <QUrl>
#include <array>

class Database;

// The user company's details: the single row of SysInfo. Its name heads every printed report.
struct CompanyInfo {
    enum Field {
        Name, // F_Code
        Address, // F_Name
        Manager, // F_Manager
        Phone, // F_Phone
        MobilePhone, // F_HandPhone
        Homepage, // F_Homepage
        Email, // F_Email
        BackupFolder, // F_BakPath
        LegalRepresentative, // F_Enroler
        Profile, // F_Mem
        FieldCount
    };
    std::array<QString, FieldCount> values;

    QString& operator[](Field f) { return values[f]; }
    const QString& operator[](Field f) const { return values[f]; }

    // The SysInfo column of a field.
    static QString column(Field f);
    // The field's label as the window shows it, without the colon ("公司名称").
    static QString label(Field f);
    // The most characters the column holds.
    static int maxLength(Field f);
};

// Reads the company row (the first, should there be more). A failure is reported through the
// prompter and gives false; a table without a row gives empty details.
bool loadCompanyInfo(Database& database, CompanyInfo& info);

// A field that cannot be saved as it stands, and why (in Chinese). field is FieldCount when all is
// well.
struct CompanyInfoProblem {
    CompanyInfo::Field field = CompanyInfo::FieldCount;
    QString message;
    bool ok() const { return field == CompanyInfo::FieldCount; }
};
// Checks the trimmed texts before a save: every text within its column, an e-mail address that
// passes isEmailAddress, telephone numbers that look like telephone numbers, and a backup folder
// given as a full path. Empty texts pass.
CompanyInfoProblem checkCompanyInfo(const CompanyInfo& info);

// Writes the details (trimmed) in one transaction, creating the row should the table have none,
// and makes the login state's company name (the reports' heading) follow at once. Gives false with
// the reason; nothing is written then. The backup folder is stored as given: creating it is the
// caller's business.
bool saveCompanyInfo(Database& database, const CompanyInfo& info, QString* error);

// The address check: only ASCII letters, digits, '-', '.', '_' and one '@' with something before
// it, no "..", and a domain of at least four characters that holds a dot with a label of two or
// more characters after its last dot, and neither starts nor ends with a dot.
bool isEmailAddress(const QString& text);

// A telephone number as people write them: digits with blanks, '-', '+', '/', brackets, commas
// and "转" for an extension; at least three digits.
bool isTelephoneNumber(const QString& text);

// The page a typed homepage opens: "http://" put in front of a text without a scheme; only http
// and https pages are opened (an invalid URL otherwise, and for an empty text).
QUrl homepageUrl(const QString& typed);

// A new message to the address, or an invalid URL when the address fails the check.
QUrl mailUrl(const QString& typed);
