/*
 * Reads and locks a versioned row, supplies the parameters for its version-guarded update, and
 * turns a detected change into text and a question for the operator. lockRow runs first inside the
 * transaction; a missing row or a different version in its RowChange leads to describeChange, then
 * to askAboutChange or reportDeleted.
 */
#include "core/rowchange.h"

#include "core/clock.h"
#include "core/prompts.h"

#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

bool lockRow(Database& database, const QString& table, qint64 id, const QString& extraColumns,
    QSqlQuery& query, RowChange& change, QString* error)
{
    // Version, writer and time always come first, so the extra columns start at index 3.
    const QString columns = u"F_version, F_changedBy, F_changedAt"_s
        % (extraColumns.isEmpty() ? QString() : u", "_s % extraColumns);
    if (!database.run(query,
            u"select "_s % columns % u" from "_s % table % u" where F_ID = :id"_s
                % database.dialect().lockRowsClause(),
            {{u"id"_s, id}}, error))
        return false;
    // Reset before reading, so a vanished row reports exists false with version 0 and an empty
    // writer and time.
    change = RowChange();
    change.exists = query.next();
    if (change.exists) {
        change.version = query.value(0).toInt();
        change.by = query.value(1).toString().trimmed();
        change.at = SqlDialect::readDateTime(query.value(2));
    }
    return true;
}

SqlParams versionParams(Database& database, int version)
{
    return {{u"version"_s, version}, {u"changedBy"_s, database.login().currentOperator},
        {u"changedAt"_s, database.clock().now()}};
}

QString describeChange(const QString& subject, const RowChange& change)
{
    if (!change.exists)
        return subject % u"已被其他用户删除"_s;
    const QString who = change.by.isEmpty() ? u"其他用户"_s : change.by;
    // Either way exactly one space comes before the closing 修改, whether or not a time is known.
    const QString when = change.at.isValid() ? u" 于 "_s % change.at.toString(u"yyyy-MM-dd hh:mm:ss"_s) % u' '
                                             : QString(u' ');
    return subject % u"已被 "_s % who % when % u"修改"_s;
}

ChangeAnswer askAboutChange(Prompter& prompter, const QStringList& descriptions)
{
    const QString text = descriptions.join(u"；\n"_s)
        % u"。\n\n您的输入尚未保存，请选择：\n"
          "重新载入 —— 不保存，显示最新内容，您的输入另行列出以便复制；\n"
          "覆盖 —— 以您的输入保存，替换上述修改；\n"
          "取消 —— 不保存，继续编辑。"_s;
    // The answer index follows the button order; any other index keeps the input.
    switch (prompter.chooseAnswer(text, {u"重新载入"_s, u"覆盖"_s, u"取消"_s})) {
    case 0:
        return ChangeAnswer::Reload;
    case 1:
        return ChangeAnswer::Overwrite;
    default:
        return ChangeAnswer::Keep;
    }
}

void reportDeleted(Prompter& prompter, const RowChange& change, const QString& subject)
{
    prompter.showMessage(
        describeChange(subject, change) % u"，无法保存。您的输入仍保留在窗口中。"_s, MessKind::Warning);
}
