// The fields an import may fill, the mapping of sheet columns to them, and the reading of one
// cell's text for its field.

#include "core/clientimport.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/startup.h"
#include "core/storagefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>
#include <cerrno>
#include <cmath>

using namespace Qt::StringLiterals;

// Clears fields, then reads the enabled cfg_import rows for t_client in F_ID order. Each row's
// S_Field is matched without letter case against t_client's column definitions; key columns and
// names with no column are passed over without a word. A match takes the column's own spelling,
// kind and width, with the row's two other texts trimmed. False only when the query cannot be
// opened.
bool loadImportFields(Database& database, QList<ImportField>& fields)
{
    fields.clear();
    QSqlQuery q(database.connection());
    if (!database.openQuery(q,
            u"select S_Field, F_FieldName, F_Field from cfg_import where F_tablename = 't_client' "
            "and F_iFlag = 1 order by F_ID"_s))
        return false;
    const TableDef* table = findTable(u"t_client");
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        for (const ColumnDef& c : table->columns) {
            if (c.kind == ColumnKind::Key || c.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            fields.append({c.name.toString(), q.value(1).toString().trimmed(),
                q.value(2).toString().trimmed(), c.kind, c.width});
            break;
        }
    }
    return true;
}

namespace
{

// Titles compare without blanks (full-width ones included) and letter case.
QString titleKey(const QString& title)
{
    QString key;
    for (const QChar c : title) {
        if (!c.isSpace())
            key += c.toLower();
    }
    return key;
}

// The key ignores the order of the titles, their blanks and their letter case: "Name, 电话" and "电话
// ,name" give the same key. The keys are sorted, joined with U+001F, hashed with SHA-1, and the
// first 16 hex digits are kept.
QString layoutKey(const QStringList& titles)
{
    QStringList keys;
    for (const QString& t : titles)
        keys << titleKey(t);
    keys.sort();
    return QString::fromLatin1(
        QCryptographicHash::hash(keys.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString mappingsFile()
{
    return QDir(homeFolder()).filePath(u"importmappings.json"_s);
}

// A missing or unreadable file, or text that is not a JSON object, gives an empty object, so no
// layout is remembered.
QJsonObject readMappings()
{
    QFile f(mappingsFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The sheet's title that matches, or empty.
QString findTitle(const QStringList& titles, const QString& wanted)
{
    const QString key = titleKey(wanted);
    // A wanted name of blanks only never matches, so a title made of blanks is never picked by it.
    if (key.isEmpty())
        return {};
    for (const QString& t : titles) {
        if (titleKey(t) == key)
            return t;
    }
    return {};
}

} // namespace

ImportMapping proposeMapping(const QList<ImportField>& fields, const QStringList& titles)
{
    ImportMapping mapping;
    // A remembered layout is used on its own: a field it does not name stays unmapped, with no
    // fallback to the defaults. Otherwise the default column is tried first, then the caption,
    // then the field name. The result holds one title per field, in the same order, empty where
    // none matched.
    const QJsonObject remembered = readMappings().value(layoutKey(titles)).toObject();
    for (const ImportField& f : fields) {
        QString title;
        if (!remembered.isEmpty())
            title = findTitle(titles, remembered.value(f.field).toString());
        else {
            title = findTitle(titles, f.defaultColumn);
            if (title.isEmpty())
                title = findTitle(titles, f.caption);
            if (title.isEmpty())
                title = findTitle(titles, f.field);
        }
        mapping << title;
    }
    return mapping;
}

bool rememberMapping(
    const QList<ImportField>& fields, const QStringList& titles, const ImportMapping& mapping, QString* error)
{
    QJsonObject all = readMappings();
    QJsonObject one;
    for (qsizetype i = 0; i < fields.size() && i < mapping.size(); ++i)
        one.insert(fields[i].field, mapping[i]);
    // Replaces whatever was remembered for the same layout and keeps the other layouts. QSaveFile
    // only replaces the file on commit, so a failed write leaves the old mappings in place.
    all.insert(layoutKey(titles), one);
    QSaveFile f(mappingsFile());
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(all).toJson()) < 0 || !f.commit()) {
        *error
            = u"无法保存字段对应关系。\n%1"_s.arg(writeFailureText(mappingsFile(), errno, f.errorString()));
        return false;
    }
    return true;
}

bool readMappingFile(const QString& path, const QList<ImportField>& fields, const QStringList& titles,
    ImportMapping& mapping, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = u"无法读取对应关系文件 %1：%2"_s.arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    // Every field starts unmapped; a field the file does not name keeps no column.
    mapping = ImportMapping(fields.size());
    int lineNo = 0;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // A line without '=' gives -1. The eq > 0 guard then skips the search, and the line is
        // reported with its whole text, since left(-1) returns the whole string. A line that
        // starts with '=' is reported in the same way.
        const qsizetype eq = line.indexOf(u'=');
        const QString left = line.left(eq).trimmed();
        const QString right = line.mid(eq + 1).trimmed();
        qsizetype field = -1;
        // When several fields match the left side, the last one wins.
        for (qsizetype i = 0; eq > 0 && i < fields.size(); ++i) {
            if (titleKey(fields[i].caption) == titleKey(left) || titleKey(fields[i].field) == titleKey(left))
                field = i;
        }
        if (field < 0) {
            *error = u"对应关系文件第 %1 行：没有可导入的字段“%2”"_s.arg(lineNo).arg(left);
            return false;
        }
        const QString title = findTitle(titles, right);
        // An empty right side is allowed and leaves the field explicitly unmapped.
        if (!right.isEmpty() && title.isEmpty()) {
            *error = u"对应关系文件第 %1 行：表中没有“%2”这一列"_s.arg(lineNo).arg(right);
            return false;
        }
        mapping[field] = title;
    }
    return true;
}

namespace
{

// Full-width digits and signs as their plain forms, blanks removed.
QString plainNumberText(const QString& text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Full-width forms U+FF01–U+FF5E move down by 0xFEE0 to ASCII; for example '１' (U+FF11)
        // becomes '1'. The full-width blank U+3000 counts as a space and is removed.
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(u - 0xFEE0);
        if (!c.isSpace())
            out += c;
    }
    return out;
}

bool readNumber(const QString& text, double* value)
{
    QString t = plainNumberText(text);
    for (const QString& money : {u"¥"_s, u"￥"_s, u"元"_s})
        t.remove(money);
    // Grouping commas are accepted only in whole groups of three: "1,234.5" reads as 1234.5, while
    // "12,34" is refused. The plain form also takes "5.", ".5" and exponents.
    static const QRegularExpression grouped(u"^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d+)?$"_s);
    static const QRegularExpression plain(u"^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"_s);
    if (grouped.match(t).hasMatch())
        t.remove(u',');
    else if (!plain.match(t).hasMatch())
        return false;
    bool ok = false;
    *value = t.toDouble(&ok);
    return ok && std::isfinite(*value);
}

QDate readDate(const QString& text)
{
    const QString t = text.trimmed();
    // Tried in order: the whole text as a typed date, then the part before a time (as in
    // "2024-07-09 13:45"), then a serial number.
    QDate date = parseTypedDate(t);
    if (date.isValid())
        return date;
    // A date with a time after it.
    static const QRegularExpression withTime(u"^(\\S+)\\s+\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"_s);
    const QRegularExpressionMatch m = withTime.match(t);
    if (m.hasMatch() && (date = parseTypedDate(m.captured(1))).isValid())
        return date;
    // A spreadsheet serial number.
    double serial = 0;
    // At most 7 digits before any fraction, so a typed date such as "20240709" (8 digits) is never
    // read as a serial number.
    static const QRegularExpression number(u"^\\d{1,7}(\\.\\d+)?$"_s);
    if (number.match(t).hasMatch() && readNumber(t, &serial) && serial >= 1 && serial <= 2958465)
        return serialToDateTime(serial).date();
    return {};
}

// Compared case-insensitively against the trimmed text, so "YES" and "Yes" both count.
const QStringList yesTexts {u"是"_s, u"y"_s, u"yes"_s, u"true"_s, u"1"_s, u"√"_s, u"✓"_s, u"对"_s, u"有"_s};
const QStringList noTexts {u"否"_s, u"n"_s, u"no"_s, u"false"_s, u"0"_s, u"×"_s, u"✗"_s, u"错"_s, u"无"_s};

} // namespace

QVariant importValue(const ImportField& field, const QString& text, QString* problem)
{
    // On failure the result is a null QVariant and problem holds the reason. On success problem is
    // left empty.
    problem->clear();
    const QString t = text.trimmed();
    switch (field.kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::Key:
        // The width is counted in UTF-16 units of the trimmed text, even for a Memo, which keeps
        // its untrimmed text.
        if (field.width > 0 && t.size() > field.width) {
            *problem = u"超过 %1 个字（现有 %2 个字）"_s.arg(field.width).arg(t.size());
            return {};
        }
        return field.kind == ColumnKind::Memo ? text : t;
    case ColumnKind::Double:
    case ColumnKind::Long: {
        if (t.isEmpty())
            return QVariant(QMetaType(field.kind == ColumnKind::Long ? QMetaType::Int : QMetaType::Double));
        double value = 0;
        if (!readNumber(t, &value)) {
            *problem = u"“%1”不是有效的数字"_s.arg(t);
            return {};
        }
        if (field.kind == ColumnKind::Double)
            return value;
        // A whole number written with a fraction, such as "3.0", is taken as 3. "3.5" is refused,
        // as is anything beyond ±2147483647.
        if (value != std::floor(value) || std::abs(value) > 2147483647.0) {
            *problem = u"“%1”不是有效的整数"_s.arg(t);
            return {};
        }
        return int(value);
    }
    case ColumnKind::Bool:
        // An empty cell counts as "no".
        if (t.isEmpty() || noTexts.contains(t, Qt::CaseInsensitive))
            return false;
        if (yesTexts.contains(t, Qt::CaseInsensitive))
            return true;
        *problem = u"“%1”应为“是”或“否”"_s.arg(t);
        return {};
    case ColumnKind::Date: {
        if (t.isEmpty())
            return noDate();
        const QDate date = readDate(t);
        if (!date.isValid()) {
            *problem
                = u"“%1”不是有效的日期（可写成 2024-07-09、2024/7/9、2024年7月9日 或 20240709）"_s.arg(t);
            return {};
        }
        if (isNoDate(date)) {
            *problem = u"日期 %1 早于 1901-08-14，不能保存"_s.arg(date.toString(u"yyyy-MM-dd"_s));
            return {};
        }
        return date;
    }
    }
    return {};
}

QString importText(const ImportField& field, const WorkbookCell& cell)
{
    switch (cell.kind) {
    case WorkbookCell::Kind::Empty:
        return {};
    case WorkbookCell::Kind::Date: {
        const QDateTime when = serialToDateTime(cell.number);
        // A date cell going into a non-date field keeps its time when it has one. A date field
        // drops the time, so readDate receives plain "yyyy-MM-dd".
        if (field.kind != ColumnKind::Date && when.time() != QTime(0, 0))
            return when.toString(u"yyyy-MM-dd hh:mm:ss"_s);
        return when.date().toString(u"yyyy-MM-dd"_s);
    }
    case WorkbookCell::Kind::Boolean:
        if (field.kind == ColumnKind::Bool)
            return cell.number != 0 ? u"是"_s : u"否"_s;
        return cell.text;
    default:
        return cell.text;
    }
}
