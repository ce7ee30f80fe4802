/*
 * Builds the SQL for the main window's customer list from a filter and deletes customers.
 * clientSearchFields and clientCategoryKinds give the choices by index, and
 * buildClientListStatement turns the chosen ones into conditions joined with "and". A search asks
 * the dialect for one plan per database field, counts its matches with countSearchHits and lets
 * each plan choose its condition from that count. restrictToOperator wraps any statement, and
 * deleteClientWithRecords removes a customer and its records inside one transaction.
 */
#include "core/clientlist.h"

#include "core/prompts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <algorithm>

using namespace Qt::StringLiterals;

// The order is the contract with the caller: ClientListFilter::searchField indexes this list.
QList<ClientSearchField> clientSearchFields(bool seeAllClients)
{
    QList<ClientSearchField> fields {
        {u"用户名称"_s, {u"F_name"_s}, false},
        {u"合同编号"_s, {u"F_code"_s}, true},
        {u"地    址"_s, {u"F_buyAddress"_s}, false},
        {u"固定电话"_s, {u"F_phone"_s}, false},
        {u"手    机"_s, {u"F_handphone"_s}, false},
        {u"机身编码"_s, {u"F_JScode"_s}, true},
        {u"赠品名称"_s, {u"F_AddGoodA"_s, u"F_AddGoodB"_s}, true},
        {u"邮    编"_s, {u"F_postcode"_s}, true},
        {u"销 售 商"_s, {u"F_XSshang"_s}, false},
        {u"装修联系人"_s, {u"F_ZXemp"_s}, true},
        {u"装修联系电话"_s, {u"F_ZXphone"_s}, true},
        {u"票 据 号"_s, {u"F_kpcode"_s}, false},
        {u"施工项目"_s, {u"F_kdcode"_s}, true},
        {u"备    注"_s, {u"F_memo1"_s}, false},
    };
    // Appended last, so the other fields keep the same index whether or not the operator sees all
    // customers.
    if (seeAllClients)
        fields << ClientSearchField {u"业 务 员"_s, {u"F_maker"_s}, true};
    return fields;
}

SqlStatement restrictToOperator(const SqlStatement& statement, const QString& oper)
{
    // The statement becomes a derived table named own. Its parameter name differs from the "oper"
    // used by buildClientListStatement, so both values stay bound.
    SqlStatement restricted {
        u"select * from ("_s % statement.sql % u") own where F_empName = :ownOperator"_s, statement.params};
    restricted.params.insert(u"ownOperator"_s, oper);
    return restricted;
}

QList<ClientCategoryKind> clientCategoryKinds()
{
    // Names in use by customers that are not stopped, or the dictionary's values.
    auto inUse = [](const QString& field) {
        SqlStatement s;
        // The field name is spliced into the text, so it must be one of the fixed column names
        // passed below. Stopped customers and empty values are left out.
        s.sql = u"select distinct "_s % field % u" as F_name from t_client where F_useFlag = false and "_s
            % field % u" <> '' order by 1"_s;
        return s;
    };
    auto dictionary = [](const QStringList& keys) {
        SqlStatement s;
        QStringList conditions;
        // Each key gets its own numbered parameter. The keys YQSGemp and ERSGemp give "F_type =
        // :k0 or F_type = :k1", with k0 and k1 bound to them.
        for (int i = 0; i < keys.size(); ++i) {
            conditions << u"F_type = :k"_s % QString::number(i);
            s.params.insert(u"k"_s % QString::number(i), keys[i]);
        }
        s.sql = u"select distinct F_name from t_code where F_name <> '' and ("_s % conditions.join(u" or "_s)
            % u") order by 1"_s;
        return s;
    };
    return {
        {u"类    型"_s, inUse(u"F_type"_s), {u"F_type"_s}},
        {u"主机型号"_s, inUse(u"F_xinghao"_s), {u"F_xinghao"_s}},
        {u"赠品名称"_s, dictionary({u"addgood"_s}), {u"F_AddGoodA"_s, u"F_AddGoodB"_s}},
        {u"技术支持"_s, inUse(u"F_setupDept"_s), {u"F_setupDept"_s}},
        {u"施工人员"_s, dictionary({u"YQSGemp"_s, u"ERSGemp"_s}), {u"F_YQSGemp"_s, u"F_ERSGemp"_s}},
        {u"调试人员"_s, inUse(u"F_SQTSemp"_s), {u"F_SQTSemp"_s}},
        {u"质检人员"_s, inUse(u"F_ZJemp"_s), {u"F_ZJemp"_s}},
        {u"项目经理"_s, inUse(u"F_XMjingli"_s), {u"F_XMjingli"_s}},
    };
}

int countSearchHits(Database& database, const QList<SearchPlan>& plans, const SqlParams& values)
{
    // Starts at -1 so that an empty plan list also gives -1.
    int hits = -1;
    for (const SearchPlan& plan : plans) {
        QSqlQuery q;
        q.setForwardOnly(true);
        // One plan without a count query, or one failed count, makes the whole total unknown.
        if (plan.hitCount.isEmpty() || !database.run(q, plan.hitCount, values) || !q.next())
            return -1;
        // The first plan turns -1 into 0. Plans counting 3 and 4 give 7.
        hits = std::max(hits, 0) + q.value(0).toInt();
    }
    return hits;
}

namespace
{

// The condition of a search over one or more fields. The engine's count of matches (where it gives
// one) chooses the form: few are fetched and sorted, more are checked against the list in code order.
// A failed count leaves the plain condition, which is right in any case.
QString searchClause(
    const ClientSearchField& field, const QString& text, Database& database, SqlParams& params)
{
    QList<SearchPlan> plans;
    SqlParams values;
    // The plans share one value map, so each field gets its own parameter prefix (search0,
    // search1, …) to keep their values apart.
    for (int i = 0; i < field.fields.size(); ++i) {
        plans << database.dialect().searchPlan(
            field.fields[i], text, field.prefix, u"search"_s % QString::number(i), values);
    }
    // Every plan receives the same total, so all of them choose their form from the combined
    // count.
    const int hits = countSearchHits(database, plans, values);
    QStringList any;
    for (const SearchPlan& plan : std::as_const(plans))
        any << plan.conditionFor(hits);
    params.insert(values);
    // Several fields are ORed inside parentheses so the outer "and" join keeps its meaning.
    return any.size() == 1 ? any.first() : u'(' % any.join(u" or "_s) % u')';
}

} // namespace

SqlStatement buildClientListStatement(const ClientListFilter& filter, Database& database)
{
    SqlStatement s;
    QStringList where;
    if (!filter.seeAllClients) {
        where << u"F_empName = :oper"_s;
        s.params.insert(u"oper"_s, filter.curOper);
    }
    const QList<ClientSearchField> fields = clientSearchFields(filter.seeAllClients);
    // An index out of range, including -1, adds no search condition.
    if (filter.searchField >= 0 && filter.searchField < fields.size()) {
        // A chosen field takes part even with an empty text: customers without a value drop out.
        where << searchClause(fields[filter.searchField], filter.searchText.trimmed(), database, s.params);
    }
    if (!filter.includeStopped)
        where << u"F_useFlag = false"_s;
    if (!filter.includePaid)
        where << u"F_IFshoukuan = false"_s;
    if (!filter.allCategories) {
        const QList<ClientCategoryKind> kinds = clientCategoryKinds();
        // An index out of range adds no category condition, just as if all categories were chosen.
        if (filter.categoryKind >= 0 && filter.categoryKind < kinds.size()) {
            QStringList any;
            for (const QString& field : kinds[filter.categoryKind].fields)
                any << field % u" = :category"_s;
            where << (any.size() == 1 ? any.first() : u'(' % any.join(u" or "_s) % u')');
            // One parameter serves every ORed field.
            s.params.insert(u"category"_s, filter.category);
        }
    }
    s.sql = u"select * from t_client"_s;
    // With no conditions the list is the whole table.
    if (!where.isEmpty())
        s.sql += u" where "_s % where.join(u" and "_s);
    return s;
}

bool deleteClientWithRecords(Database& database, qint64 clientId, QString* error)
{
    // Records the reason only when the caller passed a place for it, and always returns false.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The code is read with the row locked, so the records deleted are those of the code the
    // customer has when it goes.
    DbTransaction tx(database);
    if (!tx.started())
        return fail(database.connection().lastError().text());
    QSqlQuery q;
    QString why;
    if (!database.run(q,
            u"select F_code from t_client where F_ID = :id"_s % database.dialect().lockRowsClause(),
            {{u"id"_s, clientId}}, &why))
        return fail(why);
    if (!q.next())
        return fail(u"该客户已不存在"_s);
    const QString code = q.value(0).toString();
    // A code of only spaces counts as empty, so the records are matched by F_mainID instead.
    bool byCode = !code.trimmed().isEmpty();
    if (byCode) {
        if (!database.run(q, u"select count(*) from t_client where F_code = :code and F_ID <> :id"_s,
                {{u"code"_s, code}, {u"id"_s, clientId}}, &why))
            return fail(why);
        // A count that returns no row also falls back to F_mainID.
        byCode = q.next() && q.value(0).toInt() == 0;
    }
    // The records of a code that other customers share stay with them.
    const QString condition = byCode ? u"F_cltcode = :key"_s : u"F_mainID = :key"_s;
    const QVariant key = byCode ? QVariant(code) : QVariant(clientId);
    // The records go before the customer row. A failure here returns before commit, so the
    // customer is not removed on its own.
    for (const QString& table : {u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s}) {
        if (!database.run(q, u"delete from "_s % table % u" where "_s % condition, {{u"key"_s, key}}, &why))
            return fail(why);
    }
    // The log row is written in the same transaction, so a failed log leaves the deletion
    // uncommitted.
    if (!database.run(q, u"delete from t_client where F_ID = :id"_s, {{u"id"_s, clientId}}, &why)
        || !database.writeLogInTransaction(u"删除客户资料！"_s, &why))
        return fail(why);
    if (!tx.commit())
        return fail(database.connection().lastError().text());
    return true;
}

bool removeEmptyClients(Database& database)
{
    // A customer imported without code and name may hold NULL there: it is just as empty.
    return database.execSql(
        u"delete from t_client where coalesce(F_code, '') = '' and coalesce(F_name, '') = ''"_s);
}
