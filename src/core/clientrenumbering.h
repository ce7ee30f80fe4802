#pragma once

#include <QString>
#include <functional>

class Database;

// The code a customer gets from the renumbering: its F_ID in decimal, left-padded with zeros to eight
// digits. An F_ID of more than eight digits keeps all of them, so no two customers end up sharing a
// code.
QString renumberedClientCode(qint64 id);

// Told how far the renumbering has come (rows handled of all rows); gives false to cancel it.
using RenumberProgress = std::function<bool(qint64 done, qint64 total)>;

struct RenumberResult {
    enum class Outcome { Done, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    qint64 clients = 0; // customers whose code changed
    qint64 records = 0; // repair, follow-up and complaint records that followed their customer
    QString error; // the engine's reason when it failed
};

// Gives every customer the code renumberedClientCode(F_ID) and carries each customer's repair, follow-up
// and complaint records (F_cltcode) from its old code to its new one, all in one transaction that also
// holds the customers against other workstations' saves. Every row that changes gets a new row
// version. A record follows the customer whose F_ID it names (F_mainID) when that customer had the
// record's code, else the one customer that had it; a record of an empty code, or of a code that no
// customer or several others had, stays as it is.
//
// The work runs in batches of batchSize rows; progress is called before the first and after every
// batch. Cancelling, or any failure, rolls everything back: the archive stays exactly as it was.
// Failures are not reported here: the caller tells the operator.
RenumberResult renumberClients(Database& database, const RenumberProgress& progress, int batchSize = 5000);
