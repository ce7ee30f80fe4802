// The checked rows written in one transaction, and the refused ones saved for the operator.

#include "core/clientimport.h"
#include "core/clientsave.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/rowchange.h"
#include "core/tableexport.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <map>
#include <memory>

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

class ImportWriter
{
public:
    ImportWriter(Database& database, const ImportPlan& plan)
        : m_database(database)
        , m_plan(plan)
        , m_insert(database.connection())
    {
    }

    bool prepare(QString* why);
    bool write(const ImportRow& row, qint64 updateId, QString* why);

private:
    Database& m_database;
    const ImportPlan& m_plan;
    QSqlQuery* updateFor(const ImportRow& row, QList<int>& columns, QString* why);

    QSqlQuery m_insert;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_updates;
    QList<int> m_insertSource; // per insert placeholder: the plan column, or -1 for the default
    QList<QVariant> m_insertDefault;
    QString m_nextCode; // the next automatic code, for rows without one
    int m_codeAt = 0; // the insert placeholder of F_code
};

bool ImportWriter::prepare(QString* why)
{
    QStringList names;
    QStringList marks;
    for (const ColumnDef& c : findTable(u"t_client")->columns) {
        if (isBookkeeping(c))
            continue;
        if (c.name == u"F_code")
            m_codeAt = int(names.size());
        names << c.name.toString();
        marks << u"?"_s;
        qsizetype source = -1;
        for (qsizetype i = 0; i < m_plan.columns().size(); ++i) {
            if (m_plan.columns()[i].field.compare(c.name, Qt::CaseInsensitive) == 0)
                source = i;
        }
        m_insertSource << int(source);
        m_insertDefault << (c.name == u"F_empName" ? QVariant(m_database.login().currentOperator)
                                                   : defaultValue(c));
    }
    const QString insert
        = u"insert into t_client ("_s % names.join(u',') % u") values ("_s % marks.join(u',') % u')';
    if (!m_insert.prepare(insert)) {
        *why = m_insert.lastError().text();
        return false;
    }
    if (m_database.login().autoNumbering) {
        const NextClientCode next = nextClientCodeFor(m_database);
        if (!next.ok) {
            *why = next.error;
            return false;
        }
        m_nextCode = next.code;
    }
    return true;
}

// The code after an automatic code: its number counted up, keeping its width.
QString followingCode(const QString& code)
{
    const QString next = QString::number(code.toLongLong() + 1);
    return next.rightJustified(code.size(), u'0');
}

// An update changes the fields whose cells are not empty, never the code the customer's records
// are filed under. One prepared statement per set of fields.
QSqlQuery* ImportWriter::updateFor(const ImportRow& row, QList<int>& columns, QString* why)
{
    QString mask;
    for (qsizetype i = 0; i < row.texts.size(); ++i) {
        const bool used = !row.texts[i].trimmed().isEmpty()
            && m_plan.columns()[i].field.compare(u"F_code"_s, Qt::CaseInsensitive) != 0;
        mask += used ? u'1' : u'0';
        if (used)
            columns << int(i);
    }
    auto found = m_updates.find(mask);
    if (found != m_updates.end())
        return found->second.get();
    QStringList sets;
    for (const int c : columns)
        sets << m_plan.columns()[c].field % u" = ?"_s;
    sets << versionAssignments().replace(u":changedBy"_s, u"?"_s).replace(u":changedAt"_s, u"?"_s);
    auto q = std::make_unique<QSqlQuery>(m_database.connection());
    if (!q->prepare(u"update t_client set "_s % sets.join(u", "_s) % u" where F_ID = ?"_s)) {
        *why = q->lastError().text();
        return nullptr;
    }
    return m_updates.emplace(mask, std::move(q)).first->second.get();
}

bool ImportWriter::write(const ImportRow& row, qint64 updateId, QString* why)
{
    QSqlQuery* update = nullptr;
    if (updateId > 0) {
        QList<int> columns;
        update = updateFor(row, columns, why);
        if (!update)
            return false;
        int at = 0;
        for (const int c : columns)
            update->bindValue(at++, row.values[c]);
        update->bindValue(at++, m_database.login().currentOperator);
        update->bindValue(at++, m_database.clock().now());
        update->bindValue(at, updateId);
    }
    QSqlQuery& q = update ? *update : m_insert;
    if (!update) {
        for (qsizetype i = 0; i < m_insertSource.size(); ++i) {
            const int source = m_insertSource[i];
            q.bindValue(int(i), source >= 0 ? row.values[source] : m_insertDefault[i]);
        }
        // A customer without a code gets the next automatic one when numbering is on.
        if (!m_nextCode.isEmpty() && q.boundValue(m_codeAt).toString().trimmed().isEmpty()) {
            q.bindValue(m_codeAt, m_nextCode);
            m_nextCode = followingCode(m_nextCode);
        }
    }
    if (!q.exec()) {
        *why = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

namespace
{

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
    if (!transaction.started() || !writer.prepare(&why)) {
        const QString reason = why.isEmpty() ? database.connection().lastError().text() : why;
        summary = ImportSummary {};
        summary.error = u"导入失败：%1"_s.arg(reason);
        return summary;
    }
    const qsizetype total = pending.size();
    for (qsizetype i = 0; i < total; ++i) {
        const ImportRow& row = rows[pending[i].row];
        if (!writer.write(row, pending[i].updateId, &why)) {
            summary = ImportSummary {};
            summary.error = u"导入失败（表中第 %1 行）：%2。没有导入任何客户。"_s.arg(row.sourceRow).arg(why);
            return summary;
        }
        if (progress && i % 1000 == 0 && !progress(i, total)) {
            summary = ImportSummary {};
            summary.cancelled = true;
            return summary;
        }
    }
    const QString log = u"导入客户资料：增加 %1 位，更新 %2 位"_s.arg(summary.added).arg(summary.updated);
    if (!database.writeLogInTransaction(log, &why) || !transaction.commit()) {
        const QString reason = why.isEmpty() ? database.connection().lastError().text() : why;
        summary = ImportSummary {};
        summary.error = u"导入失败：%1。没有导入任何客户。"_s.arg(reason);
        return summary;
    }
    if (progress)
        progress(total, total);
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
        *error = u"无法保存文件 %1：%2"_s.arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}
