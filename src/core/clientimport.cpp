// Every sheet row checked before anything is written, and the rows that name a customer the archive
// (or an earlier row) already has.

#include "core/clientimport.h"

#include "core/database.h"

#include <QSqlQuery>
#include <QStringBuilder>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

// The plan keeps a reference to the database, so the Database must outlive it and every later
// lookup uses its connection.
ImportPlan::ImportPlan(Database& database, QList<ImportField> fields)
    : m_database(database)
    , m_fields(std::move(fields))
{
}

namespace
{

// Finds the first mapped column whose field matches, ignoring letter case; -1 when the mapping
// does not fill that field. The result indexes m_columns, not m_fields.
qsizetype columnOf(const QList<ImportField>& columns, const QString& field)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Keys per lookup query: each batch binds at most this many named parameters, :k0 up to :k499.
constexpr int lookupBatch = 500;

} // namespace

// Pairs fields with mapping entries only up to the shorter of the two lists. An empty entry leaves
// its field out of the preview.
bool ImportPlan::build(const SheetData& sheet, const ImportMapping& mapping, const WorkbookProgress& progress)
{
    m_error.clear();
    m_columns.clear();
    m_rows.clear();
    // Parallel to m_columns: preview column c reads sheet column sheetColumn[c].
    QList<qsizetype> sheetColumn;
    for (qsizetype i = 0; i < m_fields.size() && i < mapping.size(); ++i) {
        if (mapping[i].isEmpty())
            continue;
        const qsizetype at = sheet.titles.indexOf(mapping[i]);
        if (at < 0) {
            m_error
                = u"表中没有“%1”这一列，请重新选择“%2”对应的 Excel 列"_s.arg(mapping[i], m_fields[i].caption);
            return false;
        }
        m_columns << m_fields[i];
        sheetColumn << at;
    }
    // These four indexes are -1 for a field left unmapped; rowKey treats -1 as empty text.
    m_codeColumn = int(columnOf(m_columns, u"F_code"_s));
    m_nameColumn = int(columnOf(m_columns, u"F_name"_s));
    m_phoneColumn = int(columnOf(m_columns, u"F_phone"_s));
    m_mobileColumn = int(columnOf(m_columns, u"F_handphone"_s));
    if (m_nameColumn < 0) {
        m_error = u"请为“用户名称”指定对应的 Excel 列：每位客户都要有名称"_s;
        return false;
    }
    const qsizetype total = sheet.rows.size();
    m_rows.reserve(total);
    for (qsizetype r = 0; r < total; ++r) {
        const int width = sheet.rows.width(r);
        // A row is left out only when every cell up to its width is empty. m_rows indexes
        // therefore drift from sheet indexes, and sourceRow keeps the sheet's numbering.
        bool blank = true;
        for (int c = 0; blank && c < width; ++c)
            blank = sheet.rows.cell(r, c).isEmpty();
        if (blank)
            continue;
        ImportRow row;
        // Without a recorded source row the number is r + 2, so r = 0 becomes 2.
        row.sourceRow = r < sheet.sourceRows.size() ? sheet.sourceRows[r] : int(r) + 2;
        row.texts.resize(m_columns.size());
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            const qsizetype at = sheetColumn[c];
            const WorkbookCell cell = sheet.rows.cell(r, int(at));
            row.texts[c] = importText(m_columns[c], cell);
            checkCell(row, int(c));
            // This check runs after checkCell, so an error cell's message replaces whatever
            // checkCell set for that column.
            if (cell.kind == WorkbookCell::Kind::Error)
                setProblem(row, int(c), u"单元格是错误值 %1"_s.arg(cell.text));
        }
        m_rows << std::move(row);
        // Reports every 2000 sheet rows, blank ones included, starting at r = 0. A false answer
        // cancels and leaves m_error empty.
        if (progress && r % 2000 == 0 && !progress(r, total))
            return false;
    }
    QList<int> all(m_rows.size());
    std::iota(all.begin(), all.end(), 0);
    // Archive matches must come first: findDuplicates marks a repeat only on rows with no
    // existingId.
    if (!findExisting(all))
        return false;
    findDuplicates(all);
    // The closing call reports completion; a false answer here also counts as a cancel.
    return !progress || progress(total, total);
}

void ImportPlan::checkCell(ImportRow& row, int column) const
{
    QString problem;
    importValue(m_columns[column], row.texts[column], &problem);
    // The empty-name problem applies only when importValue found nothing wrong. An empty problem
    // clears that column's earlier problem.
    if (problem.isEmpty() && column == m_nameColumn && row.texts[column].trimmed().isEmpty())
        problem = u"用户名称不能为空"_s;
    setProblem(row, column, problem);
}

void ImportPlan::setProblem(ImportRow& row, int column, const QString& problem) const
{
    // problems stays an empty list until some column has a problem. Once every entry is empty
    // again it is dropped, so hasProblem only has to test for emptiness.
    if (problem.isEmpty() && row.problems.isEmpty())
        return;
    row.problems.resize(m_columns.size());
    row.problems[column] = problem;
    if (std::all_of(row.problems.cbegin(), row.problems.cend(), [](const QString& p) { return p.isEmpty(); }))
        row.problems.clear();
}

QVariant ImportPlan::value(const ImportRow& row, int column) const
{
    QString problem;
    // The problem text is thrown away; a caller uses this only for rows that have none.
    return importValue(m_columns[column], row.texts[column], &problem);
}

// The key that makes two rows the same customer: the contract code, or else the name with the
// mobile (or else the landline) number. Empty when the row has neither.
QString ImportPlan::rowKey(const ImportRow& row) const
{
    // Trimming and lowercasing make "C001 " and "c001" the same key. With no code, name "Li" and
    // landline "123" give "n:li", 0x1f, "123".
    auto text = [&](int column) { return column < 0 ? QString() : row.texts[column].trimmed().toLower(); };
    const QString code = text(m_codeColumn);
    if (!code.isEmpty())
        return u"c:"_s % code;
    const QString name = text(m_nameColumn);
    QString phone = text(m_mobileColumn);
    if (phone.isEmpty())
        phone = text(m_phoneColumn);
    if (name.isEmpty() || phone.isEmpty())
        return {};
    return u"n:"_s % name % QChar(0x1f) % phone;
}

// Looks the rows' keys up among the customers in batches: by code, and by name then phone.
bool ImportPlan::findExisting(const QList<int>& rows)
{
    QHash<QString, QList<int>> byCode;
    QHash<QString, QList<int>> byName;
    for (const int r : rows) {
        ImportRow& row = m_rows[r];
        // Reset so that a lookup after an edit drops a match that no longer holds.
        row.existingId = 0;
        const QString key = rowKey(row);
        if (key.startsWith(u"c:"))
            byCode[key.mid(2)] << r;
        else if (key.startsWith(u"n:"))
            byName[row.texts[m_nameColumn].trimmed().toLower()] << r;
    }
    auto lookUp = [&](const QHash<QString, QList<int>>& wanted, const QString& sql,
                      const std::function<void(QSqlQuery&, const QList<int>&)>& found) {
        // Hash order decides how keys fall into batches. The %1 in the SQL becomes ":k0,:k1,...".
        const QStringList keys = wanted.keys();
        for (qsizetype start = 0; start < keys.size(); start += lookupBatch) {
            QStringList marks;
            SqlParams params;
            for (qsizetype i = start; i < qMin(start + lookupBatch, keys.size()); ++i) {
                marks << u":k"_s + QString::number(i - start);
                params.insert(u"k"_s + QString::number(i - start), keys[i]);
            }
            QSqlQuery q(m_database.connection());
            q.setForwardOnly(true);
            if (!m_database.openQuery(q, sql.arg(marks.join(u',')), params))
                return false;
            while (q.next())
                found(q, wanted.value(q.value(1).toString().trimmed().toLower()));
        }
        return true;
    };
    const bool codes = lookUp(byCode, u"select F_ID, F_code from t_client where F_code in (%1)"_s,
        [&](QSqlQuery& q, const QList<int>& hits) {
            for (const int r : hits) {
                ImportRow& row = m_rows[r];
                // The first customer found for a row wins.
                if (row.existingId == 0) {
                    row.existingId = q.value(0).toLongLong();
                    row.duplicateReason = u"合同编号 %1 已存在"_s.arg(row.texts[m_codeColumn].trimmed());
                }
            }
        });
    // Names are looked up only when the code lookup succeeded. Rows already matched by code are
    // skipped inside the callback.
    return codes
        && lookUp(byName, u"select F_ID, F_name, F_phone, F_handphone from t_client where F_name in (%1)"_s,
            [&](QSqlQuery& q, const QList<int>& hits) {
                const QString phone = q.value(2).toString().trimmed().toLower();
                const QString mobile = q.value(3).toString().trimmed().toLower();
                for (const int r : hits) {
                    ImportRow& row = m_rows[r];
                    const QString key = rowKey(row);
                    // The row's phone is the part of its key after the 0x1f separator; it may
                    // equal either the stored landline or the stored mobile.
                    const QString rowPhone = key.mid(key.indexOf(QChar(0x1f)) + 1);
                    if (row.existingId == 0 && (rowPhone == phone || rowPhone == mobile)) {
                        row.existingId = q.value(0).toLongLong();
                        row.duplicateReason = u"已有同名同电话的客户"_s;
                    }
                }
            });
}

// Rows that repeat an earlier row's key.
void ImportPlan::findDuplicates(const QList<int>& rows)
{
    // Built over every row even when only some are rechecked, so "earliest" always means earliest
    // in the whole plan.
    QHash<QString, int> first;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QString key = rowKey(m_rows[r]);
        if (!key.isEmpty() && !first.contains(key))
            first.insert(key, r);
    }
    for (const int r : rows) {
        ImportRow& row = m_rows[r];
        row.duplicateOfRow = -1;
        const int earlier = first.value(rowKey(row), -1);
        // The first row with a key is never marked, only the rows after it. A row matched in the
        // archive keeps that reason.
        if (row.existingId == 0 && earlier >= 0 && earlier < r) {
            row.duplicateOfRow = earlier;
            row.duplicateReason = u"与表中第 %1 行重复"_s.arg(m_rows[earlier].sourceRow);
        }
        if (!row.isDuplicate())
            row.duplicateReason.clear();
    }
}

void ImportPlan::setText(int row, int column, const QString& text)
{
    setTexts({row}, column, text);
}

void ImportPlan::setTexts(const QList<int>& rows, int column, const QString& text)
{
    QList<int> changed;
    changed.reserve(rows.size());
    for (const int r : rows) {
        if (r < 0 || r >= m_rows.size())
            continue;
        m_rows[r].texts[column] = text;
        checkCell(m_rows[r], column);
        changed << r;
    }
    // Only key columns can change duplicate state. The lookup runs for the edited rows, but the
    // repeats are recomputed over all rows, because one edit can create or break a repeat
    // elsewhere.
    if (column == m_codeColumn || column == m_nameColumn || column == m_phoneColumn
        || column == m_mobileColumn) {
        findExisting(changed);
        QList<int> all(m_rows.size());
        std::iota(all.begin(), all.end(), 0);
        findDuplicates(all);
    }
}

void ImportPlan::removeRows(QList<int> rows)
{
    // Removing in descending order keeps the lower indexes valid. Dropping repeats stops an index
    // from removing a second, different row: {2,5,2} becomes {5,2}.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int r : rows) {
        if (r >= 0 && r < m_rows.size())
            m_rows.removeAt(r);
    }
    QList<int> all(m_rows.size());
    std::iota(all.begin(), all.end(), 0);
    // Indexes have shifted and a first occurrence may be gone, so the repeats are found again;
    // existingId is kept.
    findDuplicates(all);
}

ImportPlan::Counts ImportPlan::counts() const
{
    Counts c;
    for (const ImportRow& row : m_rows) {
        // A row with a problem counts as faulty even when it is also a duplicate, so each row is
        // counted once.
        if (row.hasProblem())
            ++c.faulty;
        else if (row.isDuplicate())
            ++c.duplicates;
        else
            ++c.good;
    }
    return c;
}
