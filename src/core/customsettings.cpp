/*
 * Converts the custom settings to and from the ordered KeyValue texts and stores them.
 * readCustomSettings takes up to 15 rows in F_ID order and adds the workstation's input method and
 * numbering switch. saveCustomSettings checks the caption widths, then rewrites the rows and a log
 * entry in one transaction, then updates the login state and display formats, and last writes
 * config.ini. Because the database write comes first, a config.ini failure leaves the rows saved.
 */
#include "core/customsettings.h"

#include "core/appini.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "schema/tables.h"

#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// Positions of the three decimal-place entries and the unused entry in the 15-value list; the
// captions occupy positions 0 to 10.
constexpr int QuantityEntry = 11;
constexpr int PriceEntry = 12;
constexpr int MoneyEntry = 13;
constexpr int UnusedEntry = 14;
constexpr int DefaultDecimals = 2;

int decimalsFrom(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Text that is not a whole number, including empty text, gives 2. " 12 " gives 8 and "-1"
    // gives 0.
    return ok ? std::clamp(n, 0, CustomSettings::MaxDecimals) : DefaultDecimals;
}

// Inside the transaction: the n-th KeyValue row (in F_ID order) takes the n-th text; missing rows are added.
bool writeValues(Database& database, const QStringList& values, QString* why)
{
    QSqlQuery q;
    if (!database.run(q, u"select F_ID from KeyValue order by F_ID"_s, {}, why))
        return false;
    QList<qint64> ids;
    // Only as many ids are read as there are values; rows beyond that are left untouched.
    while (ids.size() < values.size() && q.next())
        ids << q.value(0).toLongLong();
    // finish releases the select's result before the same query object runs the updates.
    q.finish();
    for (int n = 0; n < values.size(); ++n) {
        const bool ok = n < ids.size()
            ? database.run(q, u"update KeyValue set F_Value = :value where F_ID = :id"_s,
                {{u"value"_s, values[n]}, {u"id"_s, ids[n]}}, why)
            : database.run(
                q, u"insert into KeyValue (F_Value) values (:value)"_s, {{u"value"_s, values[n]}}, why);
        if (!ok)
            return false;
    }
    // The log row is inserted inside the same transaction, so a failure here also rolls back the
    // value changes.
    return database.writeLogInTransaction(u"更改自定义设置！"_s, why);
}

} // namespace

QStringList CustomSettings::values() const
{
    QStringList out;
    for (const QString& caption : captions)
        out << caption;
    for (const int places : {quantityDecimals, priceDecimals, moneyDecimals})
        out << QString::number(std::clamp(places, 0, MaxDecimals));
    out << unusedValue;
    return out;
}

CustomSettings CustomSettings::fromValues(const QStringList& values)
{
    // Positions past the end read as empty. A database with fewer than 15 rows gives empty
    // captions and 2 decimal places.
    auto entry = [&](int n) { return n < values.size() ? values[n] : QString(); };
    CustomSettings s;
    for (int n = 0; n < CaptionCount; ++n)
        s.captions[n] = entry(n);
    s.quantityDecimals = decimalsFrom(entry(QuantityEntry));
    s.priceDecimals = decimalsFrom(entry(PriceEntry));
    s.moneyDecimals = decimalsFrom(entry(MoneyEntry));
    s.unusedValue = entry(UnusedEntry);
    return s;
}

int customCaptionWidth()
{
    const TableDef* table = findTable(u"KeyValue");
    // Gives 0 when KeyValue has no F_Value column, and saveCustomSettings then refuses any
    // non-empty caption.
    for (const ColumnDef& c : table->columns) {
        if (c.name == u"F_Value")
            return c.width;
    }
    return 0;
}

bool readCustomSettings(Database& database, CustomSettings& settings)
{
    QSqlQuery q;
    if (!database.openQuery(q, u"select F_Value from KeyValue order by F_ID"_s))
        return false;
    QStringList values;
    // Rows past the fifteenth are ignored.
    while (values.size() < CustomSettings::ValueCount && q.next())
        values << q.value(0).toString();
    settings = CustomSettings::fromValues(values);
    settings.imeName = database.display().imeName;
    settings.autoNumbering = database.ini().autoNumbering();
    return true;
}

CustomSaveOutcome saveCustomSettings(Database& database, const CustomSettings& settings)
{
    const int width = customCaptionWidth();
    for (const QString& caption : settings.captions) {
        // With a width of 40, a 41-character caption is refused; the message shows only its first
        // 20 characters and an ellipsis.
        if (caption.size() > width) {
            database.prompter().showMessage(
                u"自定义项目名称“%1”太长，最多 %2 个字符。"_s.arg(caption.left(20) + u"…"_s).arg(width),
                MessKind::Warning);
            return CustomSaveOutcome::Refused;
        }
    }
    const QStringList values = settings.values();
    {
        DbTransaction transaction(database);
        QString why;
        if (!transaction.started() || !writeValues(database, values, &why) || !transaction.commit()) {
            // When writeValues gave no reason, the failure came from starting or committing the
            // transaction, so the transaction's own error is used.
            if (why.isEmpty())
                why = transaction.error();
            qWarning("custom settings not saved: %s", qPrintable(why));
            database.prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
            return CustomSaveOutcome::Failed;
        }
    }

    database.login().customValues = values;
    database.login().autoNumbering = settings.autoNumbering;
    // Rereading the written texts gives the clamped decimals actually stored, so the formats match
    // what the next read returns.
    const CustomSettings stored = CustomSettings::fromValues(values);
    DisplayState& display = database.display();
    display.amountFormat = makeNumberFormat(stored.quantityDecimals, 1);
    display.priceFormat = makeNumberFormat(stored.priceDecimals, 2);
    display.moneyFormat = makeNumberFormat(stored.moneyDecimals, 3);
    display.imeName = settings.imeName;

    AppIni& ini = database.ini();
    // setImeName is tried first, and setAutoNumbering is not attempted if it fails.
    if (!ini.setImeName(settings.imeName) || !ini.setAutoNumbering(settings.autoNumbering)) {
        database.prompter().showMessage(
            u"自定义项目已保存，但本机设置未能写入：\n"_s + ini.lastError(), MessKind::Error);
        return CustomSaveOutcome::SettingsFileFailed;
    }
    return CustomSaveOutcome::Saved;
}
