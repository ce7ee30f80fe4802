#include "core/sqlitebulkinsert.h"

#include "core/nativehandles.h"
#include "core/storagefaults.h"

#include <QDate>
#include <QSqlDriver>
#include <QStringBuilder>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

SqliteBulkInsert::SqliteBulkInsert(QSqlDatabase& db)
{
    m_handle = sqliteHandle(db);
}

SqliteBulkInsert::~SqliteBulkInsert()
{
    sqlite3_finalize(m_statement);
}

// The last failure: a full disk or a read-only archive in the operator's words, else in SQLite's.
QString SqliteBulkInsert::failureText() const
{
    const StorageProblem problem = sqliteProblem(
        sqlite3_extended_errcode(m_handle), QString::fromUtf8(sqlite3_db_filename(m_handle, "main")));
    return problem.fault == StorageFault::None ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                                               : describeStorageProblem(problem);
}

bool SqliteBulkInsert::prepare(const QString& table, const QStringList& columns, QString* why)
{
    if (!m_handle) {
        *why = u"数据库连接不是 SQLite"_s;
        return false;
    }
    const QString sql = u"insert into "_s % table % u" ("_s % columns.join(u',') % u") values ("_s
        % QStringList(columns.size(), u"?"_s).join(u',') % u')';
    if (sqlite3_prepare16_v2(m_handle, sql.utf16(), -1, &m_statement, nullptr) != SQLITE_OK) {
        *why = failureText();
        return false;
    }
    m_columns = int(columns.size());
    m_utf8.resize(m_columns);
    return true;
}

// The archive keeps its texts in UTF-8: handed over in UTF-16 (as Qt's driver does), each would be
// converted by SQLite, which costs more than converting it here. A text that is not valid UTF-16 (a
// lone surrogate) still goes as UTF-16, so that it is stored as Qt's driver stores it.
int SqliteBulkInsert::bindText(int column, const QString& text)
{
    if (!text.isValidUtf16())
        return sqlite3_bind_text16(
            m_statement, column + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    // Kept until the next row, so SQLite need not copy it.
    QByteArray& utf8 = m_utf8[column];
    utf8 = text.toUtf8();
    return sqlite3_bind_text(m_statement, column + 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

bool SqliteBulkInsert::insert(const QList<QVariant>& values, qsizetype first, QString* why)
{
    for (int i = 0; i < m_columns; ++i) {
        const QVariant& v = values[first + i];
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_statement, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(m_statement, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_statement, i + 1, v.toDouble());
                break;
            case QMetaType::QString:
                rc = bindText(i, *static_cast<const QString*>(v.constData()));
                break;
            default:
                // Dates and the rest as Qt's driver writes them: their text.
                rc = bindText(i, v.toString());
                break;
            }
        }
        if (rc != SQLITE_OK) {
            *why = failureText();
            sqlite3_reset(m_statement);
            return false;
        }
    }
    const int rc = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE) {
        *why = failureText();
        return false;
    }
    return true;
}
