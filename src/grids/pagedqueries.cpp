#include "grids/pagedqueries.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

bool runStatement(QSqlDatabase& db, const SqlDialect& dialect, QSqlQuery& query, const QString& sql,
    const SqlParams& params, QString* error)
{
    query = QSqlQuery(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query.bindValue(u':' % it.key(), dialect.bindable(it.value()));
        ok = query.exec();
    }
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

StatementRunner connectionRunner(QSqlDatabase& db, const SqlDialect& dialect)
{
    return [&db, &dialect](QSqlQuery& query, const QString& sql, const SqlParams& params, QString* error) {
        return runStatement(db, dialect, query, sql, params, error);
    };
}

StatementRunner databaseRunner(Database& database)
{
    return [&database](QSqlQuery& query, const QString& sql, const SqlParams& params, QString* error) {
        query = QSqlQuery();
        query.setForwardOnly(true);
        return database.run(query, sql, params, error);
    };
}

bool readFields(const StatementRunner& run, PagedStatement& statement, QString* error)
{
    QSqlQuery query;
    if (!run(query, statement.fieldsStatement(), statement.params, error))
        return false;
    const QSqlRecord record = query.record();
    statement.fields.clear();
    statement.boolFields.clear();
    for (int i = 0; i < record.count(); ++i) {
        statement.fields << record.fieldName(i);
        statement.boolFields << (record.field(i).metaType().id() == QMetaType::Bool);
    }
    return true;
}

bool readPage(const StatementRunner& run, const PagedStatement& statement, int page, int pageSize, Rows& rows,
    QString* error)
{
    SqlParams params = statement.params;
    params.insert(u"qb_limit"_s, pageSize);
    params.insert(u"qb_offset"_s, qint64(page) * pageSize);
    QSqlQuery query;
    if (!run(query, statement.pageStatement(), params, error))
        return false;
    const int n = query.record().count();
    rows.clear();
    rows.reserve(pageSize);
    while (query.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << query.value(i);
        rows << std::move(row);
    }
    return true;
}

std::optional<int> readCount(const StatementRunner& run, const PagedStatement& statement, QString* error)
{
    QSqlQuery query;
    if (!run(query, statement.countStatement(), statement.params, error) || !query.next())
        return std::nullopt;
    return query.value(0).toInt();
}

bool readSums(const StatementRunner& run, const PagedStatement& statement, const QStringList& sumFields,
    QHash<QString, double>& sums, QString* error)
{
    QSqlQuery query;
    if (!run(query, statement.sumStatement(sumFields), statement.params, error) || !query.next())
        return false;
    for (int i = 0; i < sumFields.size(); ++i)
        sums.insert(sumFields[i].toLower(), query.value(i).toDouble());
    return true;
}
