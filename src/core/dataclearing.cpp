/*
 * Empties the chosen tables inside one DbTransaction. Each delete goes through Database::run, and
 * the first error ends the work; leaving early skips commit(), so the transaction's destructor
 * rolls back any table already emptied in this call.
 */
#include "core/dataclearing.h"

#include "core/database.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace
{
// The fixed order of the deletes. Each pass of the loop in clearData walks this array, not the
// caller's list, so a list given as {Codes, Clients} still deletes from t_client first and t_code
// last.
constexpr ClearableData clearingOrder[] = {ClearableData::Clients, ClearableData::FollowUps,
    ClearableData::Repairs, ClearableData::Complaints, ClearableData::Codes};
} // namespace

QString clearableTable(ClearableData data)
{
    switch (data) {
    case ClearableData::Clients:
        return u"t_client"_s;
    case ClearableData::FollowUps:
        return u"t_HFrec"_s;
    case ClearableData::Repairs:
        return u"t_WXrec"_s;
    case ClearableData::Complaints:
        return u"t_TSrec"_s;
    case ClearableData::Codes:
        return u"t_code"_s;
    }
    return {};
}

bool clearData(Database& database, const QList<ClearableData>& chosen, QString* error)
{
    // Nothing chosen succeeds without opening a transaction.
    if (chosen.isEmpty())
        return true;
    DbTransaction transaction(database);
    if (!transaction.started()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    QSqlQuery query;
    for (const ClearableData data : clearingOrder) {
        if (!chosen.contains(data))
            continue;
        QString why;
        // The delete has no where clause, so every row of the table goes.
        if (!database.run(query, u"delete from "_s + clearableTable(data), {}, &why)) {
            if (error)
                *error = why;
            return false;
        }
    }
    // A failed commit's reason comes from the transaction, which keeps the first error of its
    // begin, a statement or the commit.
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}
