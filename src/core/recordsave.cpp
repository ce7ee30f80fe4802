#include "core/recordsave.h"

#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// The name under which the values hold the customer code (the editors spell it in two ways).
QString codeParameter(const SqlParams& params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.key().compare(u"cltCode"_s, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return {};
}

// Inside the write transaction: reads and locks the record's customer (see saveRecord) and gives its
// code in current; found stays false when there is none.
bool lockCustomer(Database& database, const RecordSave& save, const QString& code, bool& found,
    QString& current, QString* why)
{
    const QString lock = database.dialect().lockRowsClause();
    QSqlQuery q;
    if (!database.run(q, u"select F_code from t_client where F_ID = :id"_s % lock,
            {{u"id"_s, save.params.value(u"mainID"_s)}}, why))
        return false;
    found = q.next();
    if (!found && save.id > 0 && !code.isEmpty()) {
        if (!database.run(q,
                u"select F_code from t_client where F_code = :code order by F_ID limit 1"_s % lock,
                {{u"code"_s, code}}, why))
            return false;
        found = q.next();
    }
    if (found)
        current = q.value(0).toString();
    return true;
}

// Whether a customer has the code (compared as the database compares text).
bool someoneHas(Database& database, const QString& code, bool& has, QString* why)
{
    has = false;
    if (code.isEmpty())
        return true;
    QSqlQuery q;
    if (!database.run(q, u"select F_ID from t_client where F_code = :code"_s, {{u"code"_s, code}}, why))
        return false;
    has = q.next();
    return true;
}

// Inside the write transaction, with the customer locked: the insert, or the update over the
// version read, then the log row.
RecordSaveOutcome writeRecord(
    Database& database, const RecordSave& save, const SqlParams& values, RecordSaveResult& result)
{
    QSqlQuery query;
    if (save.id > 0) {
        if (!lockRow(database, save.table, save.id, {}, query, result.change, &result.error))
            return RecordSaveOutcome::Failed;
        if (!result.change.exists)
            return RecordSaveOutcome::Gone;
        if (result.change.version != save.version)
            return RecordSaveOutcome::Changed;
        SqlParams params = values;
        params.insert(versionParams(database, save.version));
        params.insert(u"ID"_s, save.id);
        if (!database.run(query, save.updateStatement, params, &result.error))
            return RecordSaveOutcome::Failed;
        if (query.numRowsAffected() != 1) // cannot happen under the lock; never count a blind write
            return RecordSaveOutcome::Changed;
    } else {
        // The new row's key from the insert itself: a greatest key read afterwards could be another
        // workstation's row on a server.
        if (!database.run(query, save.insertStatement.trimmed() % u" returning F_ID"_s, values, &result.error)
            || !query.next())
            return RecordSaveOutcome::Failed;
        result.id = query.value(0).toLongLong();
        query.finish(); // a statement still stepping would keep SQLite from committing
    }
    if (!database.writeLogInTransaction(save.log, &result.error))
        return RecordSaveOutcome::Failed;
    return RecordSaveOutcome::Saved;
}

} // namespace

RecordSaveResult saveRecord(Database& database, const RecordSave& save)
{
    RecordSaveResult result;
    result.id = save.id;
    DbTransaction transaction(database);
    if (!transaction.started()) {
        result.error = transaction.error();
        return result;
    }
    // The customer is locked before the record, in the order of the customer's delete and code
    // change, so that neither waits for the other in a circle.
    SqlParams values = save.params;
    const QString codeName = codeParameter(values);
    result.code = values.value(codeName).toString();
    bool found = false;
    QString current;
    if (!lockCustomer(database, save, result.code, found, current, &result.error))
        return result;
    if (!found) {
        result.outcome = RecordSaveOutcome::CustomerGone;
        return result;
    }
    bool held = true;
    if (result.code != current && !someoneHas(database, result.code, held, &result.error))
        return result;
    if (!held && !codeName.isEmpty()) {
        result.code = current;
        values.insert(codeName, current);
    }
    result.outcome = writeRecord(database, save, values, result);
    if (result.outcome == RecordSaveOutcome::Saved && !transaction.commit()) {
        result.error = transaction.error();
        result.outcome = RecordSaveOutcome::Failed;
    }
    return result;
}

QString recordCustomerGoneMessage()
{
    return DbMessages::saveFailed() % u"\n该客户已被其他用户删除，记录没有保存。"_s;
}
