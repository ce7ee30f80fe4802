#include "core/clientrenumbering.h"

#include "core/clientsave.h"
#include "core/database.h"
#include "core/rowchange.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <array>

using namespace Qt::StringLiterals;

namespace
{

constexpr int CodeDigits = 8;

// The new code of the customer whose key is the expression, in SQL (see renumberedClientCode).
QString newCodeExpression(const SqlDialect& dialect, const QString& id)
{
    const QString digits = u"cast("_s % id % u" as varchar(20))"_s;
    return u"(case when "_s % id % u" > 99999999 then "_s % digits % u" else "_s
        % dialect.rightText(u"'0000000' || "_s % digits, CodeDigits) % u" end)"_s;
}

struct TableSpan {
    QString table;
    qint64 rows = 0;
    qint64 firstId = 0;
    qint64 lastId = 0;
};

// One run of the renumbering inside its transaction: the tables' sizes, then the records and last the
// customers, batch by batch. The records go first, while the customers still hold their old codes, and
// each record is visited once, so a record never follows a code that another customer has only just
// been given.
class Renumbering
{
public:
    Renumbering(Database& database, const RenumberProgress& progress, int batchSize, RenumberResult& result)
        : m_database(database)
        , m_progress(progress)
        , m_batchSize(qMax(1, batchSize))
        , m_result(result)
        , m_stamp(versionParams(database, 0))
    {
        m_stamp.remove(u"version"_s);
    }

    // False when a statement failed (the reason is in the result) or the operator cancelled.
    bool run()
    {
        // The customers first: once they are locked, a record saved for one of them is either in
        // the tables measured next or waits for this run to end.
        std::array<TableSpan, 4> spans {TableSpan {u"t_client"_s}, TableSpan {u"t_WXrec"_s},
            TableSpan {u"t_HFrec"_s}, TableSpan {u"t_TSrec"_s}};
        qint64 total = 0;
        for (TableSpan& span : spans) {
            if (!measure(span))
                return false;
            total += span.rows;
        }
        m_total = total;
        if (!report())
            return false;
        for (int i = 1; i < 4; ++i) {
            if (!walk(spans[i], recordStatement(spans[i].table), m_result.records))
                return false;
        }
        return walk(spans[0], clientStatement(), m_result.clients);
    }

private:
    bool report()
    {
        if (m_progress && !m_progress(m_done, m_total)) {
            m_result.outcome = RenumberResult::Outcome::Cancelled;
            return false;
        }
        return true;
    }

    // Counts a table's rows and finds its greatest key. The customers are locked against other
    // workstations' saves until the transaction ends (the write transaction does that on SQLite).
    bool measure(TableSpan& span)
    {
        const QString rows = span.table == u"t_client"_s
            ? u"(select F_ID from t_client"_s % m_database.dialect().lockRowsClause() % u") locked"_s
            : span.table;
        QSqlQuery q;
        if (!m_database.run(q, u"select count(*), min(F_ID), max(F_ID) from "_s % rows, {}, &m_result.error))
            return false;
        if (q.next()) {
            span.rows = q.value(0).toLongLong();
            span.firstId = q.value(1).toLongLong();
            span.lastId = q.value(2).toLongLong();
        }
        return true;
    }

    // Runs the statement over the table's keys batch by batch, each batch the keys after :low up to
    // :high, adding the rows it changed to changed.
    bool walk(const TableSpan& span, const QString& statement, qint64& changed)
    {
        qint64 low = span.firstId - 1;
        qint64 left = span.rows;
        while (left > 0) {
            QSqlQuery q;
            if (!m_database.run(q,
                    u"select F_ID from "_s % span.table
                        % u" where F_ID > :low order by F_ID limit 1 offset "_s
                        % QString::number(m_batchSize - 1),
                    {{u"low"_s, low}}, &m_result.error))
                return false;
            const bool more = q.next();
            const qint64 high = more ? q.value(0).toLongLong() : span.lastId;
            const qint64 rows = more ? qMin<qint64>(m_batchSize, left) : left;
            q.finish();
            SqlParams params = m_stamp;
            params.insert(u"low"_s, low);
            params.insert(u"high"_s, high);
            if (!m_database.run(q, statement, params, &m_result.error))
                return false;
            changed += qMax(0, q.numRowsAffected());
            left -= rows;
            m_done += rows;
            low = high;
            if (!report())
                return false;
            if (!more)
                break;
        }
        return true;
    }

    QString recordStatement(const QString& table) const
    {
        const QString newCode = newCodeExpression(m_database.dialect(), u"c.F_ID"_s);
        return u"update "_s % table % u" set F_cltcode = "_s % newCode % u", F_version = "_s % table
            % u".F_version + 1, F_changedBy = :changedBy, F_changedAt = :changedAt from t_client c where "_s
            % table % u".F_ID > :low and "_s % table % u".F_ID <= :high and "_s % table
            % u".F_cltcode <> '' and c.F_code = "_s % table % u".F_cltcode and (c.F_ID = "_s % table
            % u".F_mainID or not exists (select 1 from t_client o where o.F_code = c.F_code and o.F_ID <> "
              u"c.F_ID))"
              " and "_s
            % table % u".F_cltcode <> "_s % newCode;
    }

    QString clientStatement() const
    {
        const QString newCode = newCodeExpression(m_database.dialect(), u"F_ID"_s);
        return u"update t_client set F_code = "_s % newCode % u", "_s % versionAssignments()
            % u" where F_ID > :low and F_ID <= :high and (F_code is null or F_code <> "_s % newCode % u')';
    }

    Database& m_database;
    const RenumberProgress& m_progress;
    const int m_batchSize;
    RenumberResult& m_result;
    SqlParams m_stamp; // who changes the rows, and when
    qint64 m_done = 0;
    qint64 m_total = 0;
};

} // namespace

QString renumberedClientCode(qint64 id)
{
    return QString::number(id).rightJustified(CodeDigits, u'0');
}

RenumberResult renumberClients(Database& database, const RenumberProgress& progress, int batchSize)
{
    RenumberResult result;
    DbTransaction transaction(database);
    if (!transaction.started()) {
        result.error = transaction.error();
        return result;
    }
    // No customer saved meanwhile may take a code that this run hands out.
    if (!lockClientCodes(database, &result.error))
        return result;
    Renumbering work(database, progress, batchSize, result);
    if (!work.run())
        return result; // cancelled or failed: the transaction rolls back
    if (!database.writeLogInTransaction(u"重新生成户口编号！"_s, &result.error))
        return result;
    if (!transaction.commit()) {
        result.error = transaction.error();
        return result;
    }
    result.outcome = RenumberResult::Outcome::Done;
    return result;
}
