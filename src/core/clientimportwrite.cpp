// The checked rows written in one transaction, and the refused ones saved for the operator.

#include "core/clientimport.h"
#include "core/clientimportindex.h"
#include "core/clientimportrebuild.h"
#include "core/clientimportstage.h"
#include "core/clientsave.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/nativehandles.h"
#include "core/rowchange.h"
#include "core/storagefaults.h"
#include "core/tableexport.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace
{

// What a new customer holds in a field the import does not fill: what the client editor writes.
QVariant defaultValue(const ColumnDef& column)
{
    switch (column.kind) {
    case ColumnKind::Double:
    case ColumnKind::Long:
        return 0;
    case ColumnKind::Bool:
        return false;
    case ColumnKind::Date:
        return noDate();
    default:
        return QString(u""_s);
    }
}

bool isBookkeeping(const ColumnDef& c)
{
    return c.kind == ColumnKind::Key || c.name == u"F_version" || c.name == u"F_changedBy"
        || c.name == u"F_changedAt";
}

QString refusedReason(const ImportPlan& plan, const ImportRow& row)
{
    QStringList reasons;
    for (qsizetype c = 0; c < row.problems.size(); ++c) {
        if (!row.problems[c].isEmpty())
            reasons << plan.columns()[c].caption % u"："_s % row.problems[c];
    }
    return reasons.join(u"；"_s);
}

// The rows to write, in sheet order, after the duplicate action: each the row whose values are
// written and, for an update, the customer it changes.
struct Pending {
    int row;
    qint64 updateId;
};

// The code after an automatic code: its number counted up, keeping its width.
QString followingCode(const QString& code)
{
    const QString next = QString::number(code.toLongLong() + 1);
    return next.rightJustified(code.size(), u'0');
}

// New customers and the changes to existing ones are gathered in temporary tables and moved into
// t_client by one statement each (on SQLite that is much faster than a statement per row, even one
// prepared once). Meanwhile the search index's per-row triggers are set aside and the
// index brought up to date for all the written rows at once (see clientimportindex.h). A write large
// for the table makes its indexes anew after it (see clientimportrebuild.h); without them to keep, new
// customers go straight into t_client as they are gathered.
class ImportWriter
{
public:
    ImportWriter(Database& database, const ImportPlan& plan)
        : m_database(database)
        , m_plan(plan)
        , m_inserts(database, u"quimbrel_import"_s)
        , m_straight(database, u"t_client"_s)
        , m_updates(database, u"quimbrel_update"_s)
    {
    }

    // Ready for that many new customers and customers changed.
    bool prepare(qsizetype adding, qsizetype changing, QString* why);
    // Adds a new customer (written by finish()).
    bool add(const ImportRow& row, QString* why);
    // Notes a change of an existing customer (made by finish()).
    void update(const ImportRow& row, qint64 id);
    // Writes what is still gathered and brings the indexes up to date. goOn is told each step done of
    // how many there are; when it answers false the writing stops, cancelled() is set and why is empty.
    bool finish(QString* why, const std::function<bool(int done, int steps)>& goOn);
    bool cancelled() const { return m_cancelled; }

private:
    bool prepareInserts(qsizetype adding, QString* why);
    bool writeInserts(QString* why);
    bool writeUpdates(QString* why);
    // The search index's triggers for the write set aside, when the database has them as the program
    // makes them; the statements that bring the index up to date and restore the triggers are kept.
    bool setIndexAside(BulkWrite write, const QString& rows, QString* why);
    bool runAll(const QStringList& statements, QString* why);
    bool stepDone(QString* why);
    bool refreshLookupStatistics(QString* why);

    Database& m_database;
    const ImportPlan& m_plan;
    ImportStage m_inserts;
    ImportStage m_straight; // t_client itself, when the new customers go straight in
    bool m_goStraight = false;
    ImportStage m_updates;
    BulkIndexStatements m_index;
    QStringList m_names; // the columns a new customer is written with
    QList<int> m_insertSource; // per insert column: the plan column, or -1 for the default
    QList<QVariant> m_insertDefault;
    QList<QVariant> m_row; // the values of the row being gathered
    int m_added = 0;
    QString m_nextCode; // the next automatic code, for rows without one
    int m_codeAt = 0; // the insert column of F_code
    QList<int> m_updateSource; // the plan columns an update may change (all but the code)
    // Per customer changed: F_ID, how many sheet rows change it, then per changeable column its new
    // value or NULL to keep it (later rows of the sheet over earlier ones).
    QList<QList<QVariant>> m_changes;
    QHash<qint64, qsizetype> m_changeOf;
    IndexRebuild m_rebuild;
    std::function<bool(int, int)> m_goOn;
    int m_steps = 0;
    int m_stepsDone = 0;
    bool m_cancelled = false;
};

bool ImportWriter::prepare(qsizetype adding, qsizetype changing, QString* why)
{
    for (const ColumnDef& c : findTable(u"t_client")->columns) {
        if (isBookkeeping(c))
            continue;
        if (c.name == u"F_code")
            m_codeAt = int(m_names.size());
        m_names << c.name.toString();
        qsizetype source = -1;
        for (qsizetype i = 0; i < m_plan.columns().size(); ++i) {
            if (m_plan.columns()[i].field.compare(c.name, Qt::CaseInsensitive) == 0)
                source = i;
        }
        m_insertSource << int(source);
        m_insertDefault << m_database.dialect().bindable(
            c.name == u"F_empName" ? QVariant(m_database.login().currentOperator) : defaultValue(c));
    }
    for (qsizetype i = 0; i < m_plan.columns().size(); ++i) {
        if (m_plan.columns()[i].field.compare(u"F_code"_s, Qt::CaseInsensitive) != 0)
            m_updateSource << int(i);
    }
    if (m_database.login().autoNumbering) {
        const NextClientCode next = nextClientCodeFor(m_database);
        if (!next.ok) {
            *why = next.error;
            return false;
        }
        m_nextCode = next.code;
    }
    return m_rebuild.dropIfItPays(m_database, u"t_client"_s, adding + changing, why)
        && prepareInserts(adding, why);
}

// Without indexes to keep, the new customers go into t_client as they come, after every customer there
// is (the transaction keeps other writers out), with the search index's triggers set aside; otherwise
// into a temporary table first.
bool ImportWriter::prepareInserts(qsizetype adding, QString* why)
{
    if (adding == 0)
        return true;
    m_goStraight = !m_rebuild.dropped().isEmpty();
    if (!m_goStraight)
        return m_inserts.create(QStringList {u"0 as F_seq"_s} + m_names, why);
    QSqlQuery q(m_database.connection());
    if (!m_database.run(q, u"select coalesce(max(F_ID), 0) from t_client"_s, {}, why) || !q.next())
        return false;
    const QString rows = u"F_ID > "_s % QString::number(q.value(0).toLongLong());
    q.finish();
    return setIndexAside(BulkWrite::Insert, rows, why) && m_straight.open(m_names, why);
}

bool ImportWriter::add(const ImportRow& row, QString* why)
{
    m_row.clear();
    ++m_added;
    if (!m_goStraight)
        m_row << m_added; // the order of the temporary table
    const qsizetype first = m_row.size();
    for (qsizetype i = 0; i < m_insertSource.size(); ++i) {
        const int source = m_insertSource[i];
        m_row << (source >= 0 ? m_database.dialect().bindable(m_plan.value(row, source))
                              : m_insertDefault[i]);
    }
    // A customer without a code gets the next automatic one when numbering is on.
    QVariant& code = m_row[first + m_codeAt];
    if (!m_nextCode.isEmpty() && code.toString().trimmed().isEmpty()) {
        code = m_nextCode;
        m_nextCode = followingCode(m_nextCode);
    }
    return (m_goStraight ? m_straight : m_inserts).append(m_row, why);
}

// An update changes the fields whose cells are not empty, never the code the customer's records are
// filed under. A customer that several rows change takes each row's cells in sheet order, and its
// version counts every change, as if the rows were saved one after the other.
void ImportWriter::update(const ImportRow& row, qint64 id)
{
    qsizetype at = m_changeOf.value(id, -1);
    if (at < 0) {
        at = m_changes.size();
        m_changeOf.insert(id, at);
        m_changes.append(QList<QVariant> {id, 0});
        m_changes[at].resize(2 + m_updateSource.size());
    }
    QList<QVariant>& change = m_changes[at];
    change[1] = change[1].toInt() + 1;
    for (qsizetype i = 0; i < m_updateSource.size(); ++i) {
        const int c = m_updateSource[i];
        if (!row.texts[c].trimmed().isEmpty())
            change[2 + i] = m_database.dialect().bindable(m_plan.value(row, c));
    }
}

bool ImportWriter::finish(QString* why, const std::function<bool(int, int)>& goOn)
{
    m_goOn = goOn;
    const bool rebuilding = !m_rebuild.dropped().isEmpty();
    m_steps = int(m_added > 0) + int(!m_changes.isEmpty()) + int(m_rebuild.dropped().size());
    return (m_added == 0 || (writeInserts(why) && stepDone(why)))
        && (m_changes.isEmpty() || (writeUpdates(why) && stepDone(why)))
        && m_rebuild.create(m_database, why, [&] { return stepDone(why); }) && !m_cancelled
        && (!rebuilding || refreshLookupStatistics(why));
}

// PostgreSQL takes the table's new size from the indexes made anew but keeps its old picture of the
// values (none in a new archive): the next import's look-ups by code and by name would then read the
// whole table for each batch of keys. A picture of those two columns costs little.
bool ImportWriter::refreshLookupStatistics(QString* why)
{
    QSqlQuery q(m_database.connection());
    return !postgresHandle(m_database.connection())
        || m_database.run(q, u"ANALYZE t_client (F_code, F_name)"_s, {}, why);
}

bool ImportWriter::stepDone(QString* why)
{
    ++m_stepsDone;
    if (m_goOn && !m_goOn(m_stepsDone, m_steps)) {
        m_cancelled = true;
        why->clear();
    }
    return !m_cancelled;
}

// The new customers in sheet order, after every customer there is (the transaction keeps other writers
// out).
bool ImportWriter::writeInserts(QString* why)
{
    if (m_goStraight)
        return m_straight.flush(why) && runAll(m_index.after, why) && runAll(m_index.restore, why);
    QSqlQuery q(m_database.connection());
    if (!m_inserts.flush(why) || !m_database.run(q, u"select coalesce(max(F_ID), 0) from t_client"_s, {}, why)
        || !q.next())
        return false;
    const QString rows = u"F_ID > "_s % QString::number(q.value(0).toLongLong());
    q.finish();
    const QString names = m_names.join(u',');
    return setIndexAside(BulkWrite::Insert, rows, why)
        && m_database.run(q,
            u"insert into t_client ("_s % names % u") select "_s % names % u" from "_s % m_inserts.name()
                % u" order by F_seq"_s,
            {}, why)
        && runAll(m_index.after, why) && runAll(m_index.restore, why) && m_inserts.drop(why);
}

bool ImportWriter::writeUpdates(QString* why)
{
    QStringList columns {u"F_ID"_s, u"0 as F_times"_s};
    for (const int c : std::as_const(m_updateSource))
        columns << m_plan.columns()[c].field;
    if (!m_updates.create(columns, why))
        return false;
    for (const QList<QVariant>& change : std::as_const(m_changes)) {
        if (!m_updates.append(change, why))
            return false;
    }
    if (!m_updates.flush(why))
        return false;
    const QString staged = m_updates.name();
    QStringList sets;
    for (const int c : std::as_const(m_updateSource)) {
        const QString& field = m_plan.columns()[c].field;
        sets << field % u" = coalesce("_s % staged % u'.' % field % u", t_client."_s % field % u')';
    }
    sets << u"F_version = t_client.F_version + "_s % staged % u".F_times"_s << u"F_changedBy = :changedBy"_s
         << u"F_changedAt = :changedAt"_s;
    const SqlParams params {{u"changedBy"_s, m_database.login().currentOperator},
        {u"changedAt"_s, m_database.dialect().bindable(m_database.clock().now())}};
    QSqlQuery q(m_database.connection());
    return setIndexAside(BulkWrite::Update, u"F_ID in (select F_ID from "_s % staged % u')', why)
        && runAll(m_index.before, why)
        && m_database.run(q,
            u"update t_client set "_s % sets.join(u", "_s) % u" from "_s % staged
                % u" where t_client.F_ID = "_s % staged % u".F_ID"_s,
            params, why)
        && runAll(m_index.after, why) && runAll(m_index.restore, why) && m_updates.drop(why);
}

bool ImportWriter::setIndexAside(BulkWrite write, const QString& rows, QString* why)
{
    return setSearchIndexAside(m_database, write, rows, &m_index, why);
}

bool ImportWriter::runAll(const QStringList& statements, QString* why)
{
    return runStatements(m_database, statements, why);
}

} // namespace

namespace
{

// Why the import wrote nothing. The reason is Chinese where the program knows it (a full disk, a read-only
// archive, its file replaced); the engine's own words stand on a line of their own.
QString importFailure(const QString& reason, const QString& near = {})
{
    const bool chinese = std::any_of(reason.cbegin(), reason.cend(),
        [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
    return u"导入失败%1，没有导入任何客户。\n%2"_s.arg(near, chinese ? reason : u"数据库的回答："_s % reason);
}

// The rows to write under the duplicate action, counting every row in the summary. Under "update", a
// later row of the sheet with the same key as an earlier one is written over it: its values replace
// the earlier row's.
QList<Pending> classifyRows(const ImportPlan& plan, DuplicateAction action, ImportSummary& summary)
{
    const QList<ImportRow>& rows = plan.rows();
    QList<Pending> pending;
    QHash<int, qsizetype> pendingOfRow;
    for (int r = 0; r < rows.size(); ++r) {
        const ImportRow& row = rows[r];
        if (row.hasProblem()) {
            ++summary.refused;
            summary.refusedRows.append({row.sourceRow, refusedReason(plan, row), row.texts});
            continue;
        }
        if (row.isDuplicate() && action == DuplicateAction::Skip) {
            ++summary.skipped;
            continue;
        }
        if (row.isDuplicate() && action == DuplicateAction::Update) {
            if (row.existingId > 0) {
                pending.append({r, row.existingId});
                ++summary.updated;
                continue;
            }
            const qsizetype earlier = pendingOfRow.value(row.duplicateOfRow, -1);
            if (earlier >= 0) {
                pending[earlier].row = r;
                pendingOfRow.insert(r, earlier);
                ++summary.skipped; // folded into the earlier row
                continue;
            }
        }
        pendingOfRow.insert(r, pending.size());
        pending.append({r, 0});
        ++summary.added;
    }
    return pending;
}

} // namespace

ImportSummary summarizeImport(const ImportPlan& plan, DuplicateAction action)
{
    ImportSummary summary;
    classifyRows(plan, action, summary);
    summary.ok = true;
    return summary;
}

ImportSummary writeImport(
    Database& database, const ImportPlan& plan, DuplicateAction action, const WorkbookProgress& progress)
{
    ImportSummary summary;
    const QList<ImportRow>& rows = plan.rows();
    const QList<Pending> pending = classifyRows(plan, action, summary);

    // The writer outlives the transaction: its statements are freed after the rollback or commit.
    ImportWriter writer(database, plan);
    DbTransaction transaction(database);
    QString why;
    const qsizetype adding
        = std::count_if(pending.begin(), pending.end(), [](const Pending& p) { return p.updateId == 0; });
    if (!transaction.started() || !writer.prepare(adding, pending.size() - adding, &why)) {
        summary = ImportSummary {};
        summary.error = importFailure(why.isEmpty() ? transaction.error() : why);
        return summary;
    }
    // Gathering the rows counts as the first half of the work, the steps of writing them as the second.
    const qsizetype total = pending.size();
    for (qsizetype i = 0; i < total; ++i) {
        const ImportRow& row = rows[pending[i].row];
        if (pending[i].updateId > 0)
            writer.update(row, pending[i].updateId);
        else if (!writer.add(row, &why)) {
            summary = ImportSummary {};
            summary.error = importFailure(why, u"（表中第 %1 行附近）"_s.arg(row.sourceRow));
            return summary;
        }
        if (progress && i % 1000 == 0 && !progress(i, 2 * total)) {
            summary = ImportSummary {};
            summary.cancelled = true;
            return summary;
        }
    }
    const QString log = u"导入客户资料：增加 %1 位，更新 %2 位"_s.arg(summary.added).arg(summary.updated);
    const auto written = [&](int done, int steps) { return !progress || progress(steps + done, 2 * steps); };
    if (!writer.finish(&why, written) || !database.writeLogInTransaction(log, &why)
        || !transaction.commit()) {
        if (writer.cancelled()) {
            summary = ImportSummary {};
            summary.cancelled = true;
            return summary;
        }
        summary = ImportSummary {};
        summary.error = importFailure(why.isEmpty() ? transaction.error() : why);
        return summary;
    }
    if (progress)
        progress(2 * total, 2 * total);
    summary.ok = true;
    return summary;
}

bool saveRefusedRows(
    const ImportPlan& plan, const ImportSummary& summary, const QString& path, QString* error)
{
    QStringList head {u"行号"_s, u"原因"_s};
    for (const ImportField& f : plan.columns())
        head << csvQuoted(f.caption);
    QString text = head.join(u',') % u"\r\n"_s;
    for (const ImportSummary::Refused& r : summary.refusedRows) {
        QStringList line {QString::number(r.sourceRow), csvQuoted(r.reason)};
        for (const QString& t : r.texts)
            line << csvQuoted(t);
        text += line.join(u',') % u"\r\n"_s;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("\xEF\xBB\xBF") < 0 || f.write(text.toUtf8()) < 0
        || !f.commit()) {
        *error = u"无法保存文件 %1。\n%2"_s.arg(
            QDir::toNativeSeparators(path), writeFailureText(path, errno, f.errorString()));
        return false;
    }
    return true;
}
