#pragma once

#include "core/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Prompter;
class QSqlQuery;

// A versioned row (see versionedTables()) as it stands in the database: whether it is still there,
// its version and who changed it last and when. A save compares the version with the one it read.
struct RowChange {
    bool exists = false; // false: another workstation deleted the row
    int version = 0;
    QString by; // empty when unknown
    QDateTime at; // invalid when unknown
};

// Inside a DbTransaction (which holds the write lock from its start): reads the row of one of the versioned
// tables (a name of the program's own, not a value) by F_ID: its version and last writer, followed by the
// extra columns (a column list; they come from index 3 on), and keeps the row from other writers until the
// transaction ends. The query stays on the row when it exists. Gives false with the reason when the
// statement failed.
bool lockRow(Database& database, const QString& table, qint64 id, const QString& extraColumns,
    QSqlQuery& query, RowChange& change, QString* error);

// What every update of a versioned row sets besides its own fields; the statement ends with
// "where F_ID = :ID and F_version = :version" so that it writes only over the version read.
inline QString versionAssignments()
{
    return QStringLiteral("F_version = F_version + 1, F_changedBy = :changedBy, F_changedAt = :changedAt");
}
// The values of those placeholders: the version read and the operator and time of this change.
SqlParams versionParams(Database& database, int version);

// "该客户资料已被 张三 于 2024-03-05 09:30:15 修改" or "…已被其他用户删除": subject names the row.
QString describeChange(const QString& subject, const RowChange& change);

enum class ChangeAnswer {
    Reload, // 重新载入: show the rows as they are now, the typed input kept in sight
    Overwrite, // 覆盖: save again over the current versions
    Keep, // 取消: nothing saved, the input stays for more editing
};
// Tells the operator which rows changed elsewhere since they were read (by whom and when), and asks
// what to do with the input that was not saved.
ChangeAnswer askAboutChange(Prompter& prompter, const QStringList& descriptions);
// A row deleted elsewhere cannot be saved over: the operator is told, and the input stays.
void reportDeleted(Prompter& prompter, const RowChange& change, const QString& subject);
