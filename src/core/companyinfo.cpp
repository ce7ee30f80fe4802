/*
 * Loads, checks and saves the company details kept in SysInfo, and turns typed text into web and
 * mail links. One table of column, label and width per field drives every step, so
 * CompanyInfo::Field order, the column list and query positions all line up. loadCompanyInfo reads
 * the first row by F_ID. checkCompanyInfo and saveCompanyInfo work on trimmed copies. The save
 * updates every row in one transaction, inserts a row when none was updated, and only then sets
 * the login's companyName.
 */
#include "core/companyinfo.h"

#include "core/database.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// One field: its SysInfo column, the label used in messages, and the most characters it may hold.
// QStringView over literals lets the table be constexpr.
struct FieldDef {
    QStringView column;
    QStringView label;
    int maxLength;
};

// In the order of CompanyInfo::Field; the widths are those of the SysInfo columns.
constexpr FieldDef fields[CompanyInfo::FieldCount] = {
    {u"F_Code", u"公司名称", 50},
    {u"F_Name", u"联系地址", 255},
    {u"F_Manager", u"负责人", 50},
    {u"F_Phone", u"联系电话", 50},
    {u"F_HandPhone", u"手机", 50},
    {u"F_Homepage", u"主页", 255},
    {u"F_Email", u"电子邮箱", 255},
    {u"F_BakPath", u"数据备份路径", 255},
    {u"F_Enroler", u"注册法人", 50},
    {u"F_Mem", u"公司简介", 255},
};

// Columns in Field order joined by commas. The select and the insert both use it, so position i is
// always values[i].
QString columnList()
{
    QStringList names;
    for (const FieldDef& f : fields)
        names << f.column.toString();
    return names.join(u", "_s);
}

// Check and save both go through this, so lengths are measured on exactly what gets stored.
CompanyInfo trimmed(const CompanyInfo& info)
{
    CompanyInfo out;
    for (int i = 0; i < CompanyInfo::FieldCount; ++i)
        out.values[i] = info.values[i].trimmed();
    return out;
}

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString CompanyInfo::column(Field f)
{
    return fields[f].column.toString();
}

QString CompanyInfo::label(Field f)
{
    return fields[f].label.toString();
}

int CompanyInfo::maxLength(Field f)
{
    return fields[f].maxLength;
}

bool loadCompanyInfo(Database& database, CompanyInfo& info)
{
    QSqlQuery query;
    if (!database.openQuery(query, u"select "_s % columnList() % u" from SysInfo order by F_ID"_s))
        return false;
    CompanyInfo loaded;
    // An empty table still succeeds, with every field empty. The caller's info is replaced only
    // after the query ran.
    if (query.next()) {
        for (int i = 0; i < CompanyInfo::FieldCount; ++i)
            loaded.values[i] = query.value(i).toString();
    }
    info = loaded;
    return true;
}

CompanyInfoProblem checkCompanyInfo(const CompanyInfo& typed)
{
    const CompanyInfo info = trimmed(typed);
    // Lengths are checked for every field before any format check, and the first problem found is
    // the one reported. Example: 51 characters in a 50-wide field gives a message with 50 and 51.
    for (int i = 0; i < CompanyInfo::FieldCount; ++i) {
        const auto f = static_cast<CompanyInfo::Field>(i);
        if (info[f].size() > CompanyInfo::maxLength(f)) {
            return {f,
                u"“%1”最多只能填写 %2 个字符，现在有 %3 个，请删减后再保存！"_s.arg(CompanyInfo::label(f))
                    .arg(CompanyInfo::maxLength(f))
                    .arg(info[f].size())};
        }
    }
    if (!info[CompanyInfo::Email].isEmpty() && !isEmailAddress(info[CompanyInfo::Email]))
        return {CompanyInfo::Email, u"电子邮箱地址格式不正确，请重新输入！"_s};
    for (const CompanyInfo::Field f : {CompanyInfo::Phone, CompanyInfo::MobilePhone}) {
        if (!info[f].isEmpty() && !isTelephoneNumber(info[f]))
            return {f, u"“%1”不是有效的电话号码，请重新输入！"_s.arg(CompanyInfo::label(f))};
    }
    const QString& folder = info[CompanyInfo::BackupFolder];
    if (!folder.isEmpty() && !QDir::isAbsolutePath(folder))
        return {CompanyInfo::BackupFolder, u"数据备份路径请填写完整的目录路径（以 / 开头）！"_s};
    return {};
}

bool saveCompanyInfo(Database& database, const CompanyInfo& typed, QString* error)
{
    const CompanyInfo info = trimmed(typed);
    SqlParams params;
    QStringList assignments;
    for (int i = 0; i < CompanyInfo::FieldCount; ++i) {
        // Parameters are named v0 to v9 by index rather than by column. The insert below reuses
        // the same names and values.
        const QString name = u"v"_s + QString::number(i);
        params.insert(name, info.values[i]);
        assignments << fields[i].column.toString() % u" = :"_s % name;
    }
    DbTransaction transaction(database);
    if (!transaction.started()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    QSqlQuery query;
    QString why;
    // Every row, as the table is meant to hold one; a table without a row gets it.
    if (!database.run(query, u"update SysInfo set "_s % assignments.join(u", "_s), params, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // No row was updated, so the table had none: one is inserted, inside the same transaction.
    if (query.numRowsAffected() == 0) {
        QStringList names;
        for (int i = 0; i < CompanyInfo::FieldCount; ++i)
            names << u":v"_s + QString::number(i);
        if (!database.run(query,
                u"insert into SysInfo ("_s % columnList() % u") values ("_s % names.join(u", "_s) % u')',
                params, &why)) {
            if (error)
                *error = why;
            return false;
        }
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // Reached only after the commit, so a failed save leaves the login's name as it was.
    database.login().companyName = info[CompanyInfo::Name];
    return true;
}

bool isEmailAddress(const QString& text)
{
    for (const QChar c : text) {
        if (!isAsciiLetterOrDigit(c) && c != u'-' && c != u'.' && c != u'@' && c != u'_')
            return false;
    }
    if (text.contains(u".."_s))
        return false;
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0)
        return false;
    const QString domain = text.mid(at + 1);
    if (domain.size() < 4 || domain.contains(u'@') || domain.startsWith(u'.') || domain.endsWith(u'.'))
        return false;
    const qsizetype lastDot = domain.lastIndexOf(u'.');
    // lastDot > 0 also refuses a domain without a dot, where lastIndexOf gives -1.
    return lastDot > 0 && domain.size() - lastDot - 1 >= 2;
}

bool isTelephoneNumber(const QString& text)
{
    static const QRegularExpression allowed(u"^[0-9 +\\-/()（）,，、;；转]+$"_s);
    if (!allowed.match(text).hasMatch())
        return false;
    // The allowed characters alone could form "()-". At least three digits are also needed, so
    // "110" passes and "1-2" does not.
    int digits = 0;
    for (const QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    return digits >= 3;
}

QUrl homepageUrl(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    text.replace(u'\\', u'/'); // "http:\\www.example.com" as it was often written
    static const QRegularExpression web(u"^(https?):/*"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression other(u"^[A-Za-z][A-Za-z0-9+.\\-]*://"_s);
    if (web.match(text).hasMatch())
        text.replace(web, u"\\1://"_s);
    else if (!other.match(text).hasMatch())
        text.prepend(u"http://"_s); // "www.example.com", "example.com:8080/path"
    const QUrl url(text, QUrl::StrictMode);
    const QString s = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (s != u"http"_s && s != u"https"_s))
        return {};
    return url;
}

QUrl mailUrl(const QString& typed)
{
    const QString address = typed.trimmed();
    // The same rule as the company check, so an address that passes there always gives a mailto
    // link here.
    if (!isEmailAddress(address))
        return {};
    return QUrl(u"mailto:"_s + address);
}
