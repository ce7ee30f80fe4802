#pragma once

#include "core/database.h"
#include "core/rowchange.h"

#include <QString>

// A repair (t_WXrec), follow-up visit (t_HFrec) or complaint (t_TSrec) as its editor saves it.
struct RecordSave {
    QString table;
    QString insertStatement;
    // Sets versionAssignments() too and ends with "Where F_ID = :ID and F_version = :version".
    QString updateStatement;
    // The statements' values except ID and version: among them mainID, the customer's F_ID, and the
    // customer code under the name cltCode in any letter case.
    SqlParams params;
    qint64 id = 0; // the record changed; 0 adds one
    int version = 0; // of the record as read: a change is written only over it
    QString log; // the log row's text
};

enum class RecordSaveOutcome {
    Saved,
    Changed, // another workstation changed the record since it was read (see change)
    Gone, // another workstation deleted the record
    CustomerGone, // the record's customer no longer exists
    Failed, // a statement failed (see error)
};

struct RecordSaveResult {
    RecordSaveOutcome outcome = RecordSaveOutcome::Failed;
    qint64 id = 0; // the record saved
    QString code; // the customer code written
    RowChange change; // of the record, when Changed or Gone
    QString error;
};

// Saves a record in one transaction with its log row, rolled back unless it is Saved. The record's
// customer is read first, with its row locked against the customer's delete and code change until
// the transaction ends: the one of F_mainID, or, for a record being changed whose F_mainID names no
// customer any more (customers cleared and imported again), the first one with the record's code.
// Without a customer nothing is written. A code that no customer has any longer (the customer's code
// was changed elsewhere since the editor read it) is written as the customer's code now, so that the
// record stays with its customer. A change is written only over the version read.
RecordSaveResult saveRecord(Database& database, const RecordSave& save);

// What the operator is told when the record's customer no longer exists.
QString recordCustomerGoneMessage();
