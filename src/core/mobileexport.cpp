/*
 * Writes the mobile numbers returned by a customer query to a text file, one number per line
 * ending in CRLF, encoded as GBK or UTF-8. mobileExportPath checks the typed name and builds the
 * .txt path. exportMobileNumbers runs the statement, first counting its rows when progress is
 * reported, and writes through a QSaveFile, so the target is replaced only on commit. A cancel,
 * read or encoding error discards the partial file.
 */
#include "core/mobileexport.h"

#include "core/database.h"
#include "core/tableexport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <cerrno>

using namespace Qt::StringLiterals;

SqlStatement allMobileNumbersStatement()
{
    return {u"select F_handphone from t_client order by F_ID"_s, {}};
}

// Blank names, names made only of dots, and names containing a refused character or a control
// character below 0x20 set the error and give an empty path; otherwise .txt is appended to the
// trimmed name.
QString mobileExportPath(const QString& folder, const QString& typedName, QString* error)
{
    const QString name = typedName.trimmed();
    if (name.isEmpty()) {
        *error = u"生成的文件名字不能为空！"_s;
        return {};
    }
    static const QString refused = u"/\\:*?\"<>|"_s;
    const bool onlyDots = name.count(u'.') == name.size();
    bool bad = onlyDots;
    for (const QChar c : name)
        bad = bad || refused.contains(c) || c.unicode() < 0x20;
    if (bad) {
        *error = u"文件名“%1”不能用作文件名：不能含有 / \\ : * ? \" < > | 等字符。"_s.arg(name);
        return {};
    }
    return QDir(folder).filePath(name + u".txt"_s);
}

namespace
{

// Counts the statement's rows by wrapping it as a subquery with the same bound values; gives -1
// when that query fails.
qint64 countRows(Database& database, const SqlStatement& statement)
{
    QSqlQuery q(database.connection());
    q.setForwardOnly(true);
    if (!database.run(q, u"select count(*) from ("_s + statement.sql + u") counted"_s, statement.params)
        || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

MobileExportResult exportMobileNumbers(Database& database, const SqlStatement& statement, const QString& file,
    MobileFileEncoding encoding, const MobileExportProgress& progress)
{
    MobileExportResult result;
    // Counted only when progress is reported; a failed count reaches the callback as a total of
    // -1.
    const qint64 total = progress ? countRows(database, statement) : -1;
    QSqlQuery q(database.connection());
    q.setForwardOnly(true);
    QString error;
    if (!database.run(q, statement.sql, statement.params, &error)) {
        result.error = u"读取客户手机号码失败：%1"_s.arg(error);
        return result;
    }
    // The column is found by name, so the statement has to select F_handphone.
    const int column = q.record().indexOf(u"F_handphone"_s);
    if (column < 0) {
        result.error = u"客户列表中没有手机号码一栏。"_s;
        return result;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        result.error = cannotWriteExport(file, errno);
        return result;
    }
    QStringEncoder encoder(encoding == MobileFileEncoding::Gbk ? "GBK" : "UTF-8");
    QByteArray chunk;
    int writeError = 0;
    // Keeps the errno of the first failed write for the error message.
    auto flush = [&] {
        const bool ok = out.write(chunk) == chunk.size();
        if (!ok && writeError == 0)
            writeError = errno;
        chunk.clear();
        return ok;
    };
    bool writeOk = true;
    if (progress && !progress(0, total)) {
        result.cancelled = true;
        out.cancelWriting();
        return result;
    }
    while (q.next()) {
        const QString number = q.value(column).toString();
        ++result.rows;
        // Blank numbers count as rows read but are not written; result.written counts the lines in
        // the file.
        if (!number.trimmed().isEmpty()) {
            chunk += encoder.encode(number);
            chunk += "\r\n";
            ++result.written;
        }
        // Writes the buffer out once it passes 64 KiB.
        if (chunk.size() > (1 << 16))
            writeOk = writeOk && flush();
        // Progress every 1000 rows read; a false answer cancels and drops the file.
        if (progress && result.rows % 1000 == 0 && !progress(result.rows, total)) {
            result.cancelled = true;
            out.cancelWriting();
            return result;
        }
    }
    writeOk = writeOk && flush();
    if (q.lastError().isValid()) {
        out.cancelWriting();
        result.error = u"读取客户手机号码失败：%1"_s.arg(q.lastError().text());
        return result;
    }
    // Under GBK, one character the encoder cannot represent in any number fails the whole export.
    if (encoder.hasError()) {
        out.cancelWriting();
        result.error = u"有的手机号码含有 GBK 编码中没有的字符，请改用 UTF-8 编码导出。"_s;
        return result;
    }
    if (!writeOk || !out.commit()) {
        result.error = cannotWriteExport(file, writeError != 0 ? writeError : errno);
        return result;
    }
    // The last call reports the rows read as both done and total, which also holds when the count
    // failed.
    if (progress)
        progress(result.rows, result.rows);
    result.ok = true;
    return result;
}
