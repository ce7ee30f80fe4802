#pragma once

#include <QDate>
#include <QString>
#include <array>

class Database;

// One customer (t_client row) as the client editor reads and writes it. Texts are kept as typed;
// saveClient trims the fields that are stored trimmed. A date that is null or before 1901-08-14
// means "no date" and is written as 1900-08-14.
struct ClientRecord {
    qint64 id = 0; // F_ID of a loaded customer; 0 for a new one
    QString code;
    QString name;
    QString buyAddress;
    QString phone;
    QString handPhone;
    QString type;
    QString JScode;
    QString xinghao;
    double amount = 0;
    double price = 0;
    double totalPrice = 0;
    QString addGoodA;
    double addAmountA = 0;
    QString addGoodB;
    double addAmountB = 0;
    QString postcode;
    QString XSshang;
    double shoukuan = 0;
    double ERfukuan = 0;
    double HTweikuan = 0;
    QDate buyDate;
    QString setupDept;
    QDate setupDate;
    QDate setupDate1;
    QString ZXemp;
    QString ZXphone;
    QString KPcode;
    QString Maker;
    QString KDcode;
    QString YQSGemp;
    QString ERSGemp;
    QString SQTSemp;
    QString ZJemp;
    QString XMjingLi;
    QDate YQdate;
    QDate EQdate;
    QDate TSdate;
    QString memo1; // as typed
    std::array<QString, 5> ZF; // as typed
    std::array<double, 3> SZ {0, 0, 0};
    std::array<QDate, 3> RQ;
    bool WH = false;
    int WHdate = 0;
    QDate WHbeginDate;
    QDate WHendDate;
    bool IFshoukuan = false;
    bool useFlag = false;
    QDate awokeDate;
    QString empName; // as stored; a save writes the current operator
    QString area; // as stored; kept by an update, empty for a new customer
    int areaID = 0;
    int version = 0; // F_version as read: a change is written only over this version

    bool operator==(const ClientRecord&) const = default;
};

// Reads a customer by F_ID. Gives false (after the data module reported a failure, or when there is
// no such customer).
bool loadClient(Database& database, qint64 id, ClientRecord& record);

// The next customer code: the greatest code's last eight characters counted up by one.
inline constexpr int ClientCodeDigits = 8;
struct NextClientCode {
    bool ok = false;
    QString code;
    QString error;
};
NextClientCode nextClientCodeFor(Database& database);

// A maintenance period typed as a number, in whole days (halves to the even day).
int wholeDays(double period);
// The first maintenance date moved on by whole periods until it lies after today; invalid when the
// period is not positive (the next date is then left as it is).
QDate nextMaintenanceDate(const QDate& first, int periodDays, const QDate& today);

enum class ClientSaveOutcome {
    Saved,
    DuplicateCode, // refused: focus the code box
    ReceiptDeclined, // the operator declined a duplicate receipt number: focus the receipt box
    PhoneDeclined,
    MobileDeclined,
    NoNextCode, // a replacement code could not be formed; reported, nothing written
    Failed, // the transaction failed and was rolled back; reported
    // Another workstation changed or deleted the customer since it was read; reported, nothing
    // written, and the operator kept the input (取消) or there is nothing left to save over.
    ChangedElsewhere,
    ReloadWanted, // as ChangedElsewhere, but the operator asked to see the customer as it is now
};

struct ClientSaveResult {
    ClientSaveOutcome outcome = ClientSaveOutcome::Failed;
    // The code checked and, when saved, written (trimmed); the next code when a duplicate was replaced.
    QString code;
    bool codeReplaced = false;
    int version = 0; // a changed customer's version once saved
};

// Checks and saves a customer: editId is the F_ID of the customer being changed, 0 for a new one
// (a copy included). In order: the duplicate code check (refused, or replaced by the next code while
// automatic numbering is on), the questions about a receipt number, telephone or mobile number that
// another customer has, then one transaction with the duplicate code check once more under the code
// lock (see lockClientCodes), the insert or update, the move of a changed customer's repair,
// follow-up and complaint records to its new code, and the log row. A code that another workstation
// took in the meantime is replaced there by the next code while numbering is on (the operator is
// told after the save); otherwise the transaction rolls back and the operator is offered the next
// code, and the save runs again in a new transaction when accepted. A change is written only over
// the version the record was read at: when another workstation changed the customer since, the
// operator is told who and when, and chooses to reload, overwrite or go on editing. No question is
// asked while the transaction is open. Every message and question goes through the data module's
// prompter.
ClientSaveResult saveClient(Database& database, const ClientRecord& record, qint64 editId);

// Inside a DbTransaction, before a customer code is checked or handed out: keeps every other
// transaction that does the same waiting until this one ends, so that no two customers are given one
// code. Gives false with the reason when the statement failed.
bool lockClientCodes(Database& database, QString* error);
