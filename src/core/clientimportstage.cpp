// Rows gathered in a temporary table: through SQLite's own interface or PostgreSQL's COPY.

#include "core/clientimportstage.h"

#include "core/database.h"
#include "core/nativehandles.h"
#include "core/sqlitebulkinsert.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace
{

// A COPY is sent when this much text is gathered, so that a large import never holds it all.
constexpr qsizetype copyPiece = 4 * 1024 * 1024;
// SQLite's page cache while rows go in, in kibibytes as its pragma takes it (negative).
constexpr int bulkCache = -64 * 1024;

// The column's name in a select list: "F_name", or "F_seq" of "0 as F_seq".
QString columnName(const QString& expression)
{
    const qsizetype as = expression.lastIndexOf(u" as "_s, -1, Qt::CaseInsensitive);
    return as < 0 ? expression.trimmed() : expression.mid(as + 4).trimmed();
}

// One value in COPY's text form: \N for NULL; backslash, tab and line ends escaped.
void appendCopyValue(QByteArray& out, const QVariant& v)
{
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out += v.toBool() ? 't' : 'f';
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        out += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double:
        out += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    default:
        break;
    }
    const QByteArray text = v.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

QString serverError(pg_conn* server)
{
    return QString::fromUtf8(PQerrorMessage(server)).trimmed();
}

} // namespace

ImportStage::ImportStage(Database& database, QString name)
    : m_database(database)
    , m_name(std::move(name))
{
}

ImportStage::~ImportStage()
{
    if (m_cacheWas != 0) {
        QSqlQuery q(m_database.connection());
        m_database.run(q, u"PRAGMA cache_size = "_s % QString::number(m_cacheWas), {});
    }
}

bool ImportStage::create(const QStringList& columns, QString* why)
{
    QSqlQuery q(m_database.connection());
    QStringList names;
    for (const QString& c : columns)
        names << columnName(c);
    // Made inside the caller's transaction and dropped before its end: there is none before.
    return m_database.run(q,
               u"create temp table "_s % m_name % u" as select "_s % columns.join(u',')
                   % u" from t_client where 1 = 0"_s,
               {}, why)
        && open(names, why);
}

bool ImportStage::open(const QStringList& columns, QString* why)
{
    m_columns = columns;
    if ((m_server = postgresHandle(m_database.connection())))
        return true;
    // A larger page cache while many rows go in: every index of the table takes them in a different
    // order, and with the small default cache its pages go back and forth to the file.
    QSqlQuery q(m_database.connection());
    if (m_cacheWas == 0 && m_database.run(q, u"PRAGMA cache_size"_s, {}) && q.next()) {
        m_cacheWas = q.value(0).toInt();
        m_database.run(q, u"PRAGMA cache_size = "_s % QString::number(bulkCache), {});
    }
    m_sqlite = std::make_unique<SqliteBulkInsert>(m_database.connection());
    return m_sqlite->prepare(m_name, m_columns, why);
}

bool ImportStage::append(const QList<QVariant>& values, QString* why)
{
    if (m_sqlite)
        return m_sqlite->insert(values, 0, why);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_copy += '\t';
        appendCopyValue(m_copy, values[i]);
    }
    m_copy += '\n';
    return m_copy.size() < copyPiece || copyOut(why);
}

bool ImportStage::flush(QString* why)
{
    return m_sqlite || m_copy.isEmpty() || copyOut(why);
}

// One COPY of the gathered text. The connection must be idle inside the transaction: no statement of
// Qt's may still be reading.
bool ImportStage::copyOut(QString* why)
{
    if (PQtransactionStatus(m_server) != PQTRANS_INTRANS) {
        *why = u"数据库连接正忙，无法成批写入"_s;
        return false;
    }
    const QByteArray sql
        = (u"COPY "_s % m_name % u" ("_s % m_columns.join(u',') % u") FROM STDIN"_s).toUtf8();
    PGresult* started = PQexec(m_server, sql.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying) {
        *why = serverError(m_server);
        return false;
    }
    bool sent = PQputCopyData(m_server, m_copy.constData(), int(m_copy.size())) == 1;
    m_copy.clear();
    sent = PQputCopyEnd(m_server, sent ? nullptr : "import cancelled") == 1 && sent;
    bool ok = sent;
    while (PGresult* r = PQgetResult(m_server)) {
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (!ok)
        *why = serverError(m_server);
    return ok;
}

bool ImportStage::drop(QString* why)
{
    m_sqlite.reset();
    QSqlQuery q(m_database.connection());
    return m_database.run(q, u"drop table "_s % m_name, {}, why);
}
