#pragma once

#include "core/clientlist.h"

#include <QString>
#include <functional>

class Database;

// The customers' mobile numbers written to a text file, one per line: for a text message service
// or a phone's address book. No widgets here.

enum class MobileFileEncoding { Utf8, Gbk };

struct MobileExportResult {
    bool ok = false;
    bool cancelled = false;
    qint64 rows = 0; // rows read
    qint64 written = 0; // numbers written
    QString error; // why nothing was written, in Chinese
};

// Called with the rows read so far and the total (-1 while unknown); false cancels.
using MobileExportProgress = std::function<bool(qint64 done, qint64 total)>;

// The statement of every customer's mobile number, in use or not, in the archive's order.
SqlStatement allMobileNumbersStatement();

// The file for a name as the operator typed it: <folder>/<trimmed name>.txt. Empty with the reason
// when the name is empty or is not a plain file name (a folder separator, a character the file
// system refuses, a name of dots).
QString mobileExportPath(const QString& folder, const QString& typedName, QString* error);

// Runs the statement (which must give a column F_handphone) and writes each number that is not
// blank, exactly as stored, ending every line with CR LF, in the chosen encoding. The file is written
// whole or not at all: a failure or a cancel leaves an existing file as it was.
MobileExportResult exportMobileNumbers(Database& database, const SqlStatement& statement, const QString& file,
    MobileFileEncoding encoding, const MobileExportProgress& progress = {});
