/*
 * Tests how the company details are kept in SysInfo on each engine and where they reach after a
 * save: the login's company name and the heading of the next report. A failed save must leave both
 * the row and that name unchanged, and a save into an empty table must add its single row. The
 * engine-free tests cover checkCompanyInfo, which names the first field that cannot be stored or
 * used. They also cover the email and homepage helpers that turn typed text into links.
 */
#include "core/companyinfo.h"
#include "reports/clientreportdata.h"
#include "reports/reportrenderer.h"
#include "support/testdatabase.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

class CompanyInfoStore : public EngineTest
{
protected:
    // The columns are listed in the order of CompanyInfo::values, so the row can be compared with
    // them directly. An empty table gives an empty list.
    QStringList storedRow()
    {
        const QList<QStringList> all
            = rows(u"select F_Code, F_Name, F_Manager, F_Phone, F_HandPhone, F_Homepage, "
                   "F_Email, F_BakPath, F_Enroler, F_Mem from SysInfo order by F_ID"_s);
        return all.isEmpty() ? QStringList() : all.first();
    }

    // Holds what tends to break storage or escaping: a padded name with a quote, a percent sign
    // and a backslash, an address at 255 characters, and a profile with a line break, quotes and
    // LIKE wildcards.
    static CompanyInfo sample()
    {
        CompanyInfo info;
        info[CompanyInfo::Name] = u"  O'Brien 100% 机电\\公司 "_s;
        info[CompanyInfo::Address] = QString(255, u'路');
        info[CompanyInfo::Manager] = u"张三"_s;
        info[CompanyInfo::Phone] = u"0571-88886666转8"_s;
        info[CompanyInfo::MobilePhone] = u"13800000000"_s;
        info[CompanyInfo::Homepage] = u"www.example.com"_s;
        info[CompanyInfo::Email] = u"service@example.com"_s;
        info[CompanyInfo::BackupFolder] = u"/srv/备份"_s;
        info[CompanyInfo::LegalRepresentative] = u"李四"_s;
        info[CompanyInfo::Profile] = u"第一行\n第二行 \"引号\" _%"_s;
        return info;
    }
};

TEST_P(CompanyInfoStore, SavesQuotesPercentAndFullWidthsAsTypedAndTheReportsFollow)
{
    const CompanyInfo info = sample();
    QString why;
    ASSERT_TRUE(saveCompanyInfo(*database, info, &why)) << why.toStdString();

    // Every field is expected back trimmed.
    QStringList expected;
    for (const QString& v : info.values)
        expected << v.trimmed();
    EXPECT_EQ(storedRow(), expected);
    // The login takes the trimmed name as soon as the save succeeds.
    EXPECT_EQ(database->login().companyName, u"O'Brien 100% 机电\\公司"_s);
    CompanyInfo loaded;
    ASSERT_TRUE(loadCompanyInfo(*database, loaded));
    EXPECT_EQ(QStringList(loaded.values.begin(), loaded.values.end()), expected);

    // The next report printed carries the new name in its heading.
    ReportInputs inputs;
    ASSERT_TRUE(readRecordListReportData(*database, 0, RecordListFilter(), inputs, &why))
        << why.toStdString();
    RenderedReport report;
    ASSERT_TRUE(renderReport(u"<p>{{sCurKHname}}</p>"_s, inputs, report));
    // Any of the three ways HTML may render the apostrophe is accepted; the test only cares that
    // the new name reached the heading.
    EXPECT_TRUE(report.bodyHtml.contains(u"O&#39;Brien 100% 机电\\公司"_s)
        || report.bodyHtml.contains(u"O&apos;Brien 100% 机电\\公司"_s)
        || report.bodyHtml.contains(u"O'Brien 100% 机电\\公司"_s))
        << report.bodyHtml.toStdString();
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(CompanyInfoStore, AFailedSaveWritesNothingAndKeepsTheOldName)
{
    database->login().companyName = u"旧公司"_s;
    // Each engine gets a trigger that aborts every update of SysInfo, in its own syntax.
    if (GetParam() == TestEngine::Sqlite) {
        ASSERT_TRUE(database->execSql(
            u"create trigger refuse before update on SysInfo begin select raise(abort, 'refused'); end"_s));
    } else {
        ASSERT_TRUE(database->execSql(u"create function refuse() returns trigger as $$ begin "
                                      "raise exception 'refused'; end $$ language plpgsql"_s));
        ASSERT_TRUE(database->execSql(
            u"create trigger refuse before update on SysInfo for each row execute function refuse()"_s));
    }
    const QStringList before = storedRow();
    QString why;
    EXPECT_FALSE(saveCompanyInfo(*database, sample(), &why));
    // The engine's own error text reaches why.
    EXPECT_TRUE(why.contains(u"refused"_s)) << why.toStdString();
    EXPECT_EQ(storedRow(), before);
    // The login keeps its old name, because only a successful save changes it.
    EXPECT_EQ(database->login().companyName, u"旧公司"_s);
}

// With no row to update, the save inserts one, and only one.
TEST_P(CompanyInfoStore, ATableWithoutItsRowGetsOne)
{
    ASSERT_TRUE(database->execSql(u"delete from SysInfo"_s));
    QString why;
    ASSERT_TRUE(saveCompanyInfo(*database, sample(), &why)) << why.toStdString();
    EXPECT_EQ(rows(u"select count(*) from SysInfo"_s), (QList<QStringList> {{u"1"_s}}));
    EXPECT_EQ(storedRow().first(), u"O'Brien 100% 机电\\公司"_s);
}

INSTANTIATE_FOR_ENGINES(CompanyInfoStore);

struct ProblemCase {
    CompanyInfo::Field field;
    QString value;
    // FieldCount in expected means no field is reported.
    CompanyInfo::Field expected; // FieldCount: accepted
};

TEST(CompanyInfoCheck, RefusesWhatCannotBeStoredOrUsed)
{
    // The rules shown: a name may have at most 50 characters after trimming, and a profile at most
    // 255. Phones may hold digits, brackets, spaces, dashes, commas and the extension sign, but
    // "12" is refused. The backup folder must be an absolute path, while the homepage accepts any
    // text. An empty CompanyInfo passes.
    const ProblemCase cases[] = {
        {CompanyInfo::Name, QString(50, u'名'), CompanyInfo::FieldCount},
        {CompanyInfo::Name, QString(51, u'名'), CompanyInfo::Name},
        {CompanyInfo::Name, u"  "_s + QString(50, u'名') + u"  "_s, CompanyInfo::FieldCount}, // trimmed first
        {CompanyInfo::Profile, QString(256, u'x'), CompanyInfo::Profile},
        {CompanyInfo::Email, u"sales@example"_s, CompanyInfo::Email},
        {CompanyInfo::Email, u"sales@example.com"_s, CompanyInfo::FieldCount},
        {CompanyInfo::Phone, u"(0571) 8888-6666, 8888-7777转12"_s, CompanyInfo::FieldCount},
        {CompanyInfo::Phone, u"张三"_s, CompanyInfo::Phone},
        {CompanyInfo::Phone, u"12"_s, CompanyInfo::Phone},
        {CompanyInfo::MobilePhone, u"+86 138 0000 0000"_s, CompanyInfo::FieldCount},
        {CompanyInfo::MobilePhone, u"138abc"_s, CompanyInfo::MobilePhone},
        {CompanyInfo::BackupFolder, u"backup"_s, CompanyInfo::BackupFolder},
        {CompanyInfo::BackupFolder, u"/var/backup"_s, CompanyInfo::FieldCount},
        {CompanyInfo::Homepage, u"whatever is typed"_s, CompanyInfo::FieldCount},
    };
    for (const ProblemCase& c : cases) {
        CompanyInfo info;
        info[c.field] = c.value;
        const CompanyInfoProblem problem = checkCompanyInfo(info);
        EXPECT_EQ(problem.field, c.expected) << c.value.toStdString();
        EXPECT_EQ(problem.message.isEmpty(), c.expected == CompanyInfo::FieldCount) << c.value.toStdString();
    }
    EXPECT_TRUE(checkCompanyInfo(CompanyInfo()).ok());
}

TEST(CompanyInfoCheck, EmailAddresses)
{
    // An address needs exactly one @, a local part made only of ASCII letters, digits, dots,
    // underscores or dashes, and a domain with no empty labels whose last label has at least two
    // letters.
    const std::pair<QString, bool> cases[] = {
        {u"a.b_c-d@mail.example.com"_s, true},
        {u"x@abc.com"_s, true},
        {u"x@sina.cn"_s, true}, // two letters after the last dot: a country domain
        {u"x@ab.c"_s, false},
        {u"x@b.cn"_s, true},
        {u"x@.com"_s, false},
        {u"x@com."_s, false},
        {u"x@example..com"_s, false},
        {u"x y@example.com"_s, false},
        {u"张@example.com"_s, false},
        {u"x!@example.com"_s, false},
        {u"@example.com"_s, false},
        {u"x@example"_s, false},
        {u"x@a@example.com"_s, false},
        {u"xexample.com"_s, false},
        {QString(), false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isEmailAddress(text), valid) << text.toStdString();
    // mailUrl trims the address before building the link and gives an invalid URL when the address
    // is not accepted.
    EXPECT_EQ(mailUrl(u" sales@example.com "_s), QUrl(u"mailto:sales@example.com"_s));
    EXPECT_FALSE(mailUrl(u"sales@example"_s).isValid());
}

TEST(CompanyInfoCheck, HomepageLinks)
{
    // Text without a scheme gets http. The scheme is lower-cased, and backslashes or missing
    // slashes after it are repaired. Only http and https are allowed; every other scheme and blank
    // text give an invalid URL.
    const std::pair<QString, QString> cases[] = {
        {u"www.example.com"_s, u"http://www.example.com"_s},
        {u" example.com:8080/a?b=1 "_s, u"http://example.com:8080/a?b=1"_s},
        {u"http://www.example.com/x"_s, u"http://www.example.com/x"_s},
        {u"HTTPS://example.com"_s, u"https://example.com"_s},
        {u"http:\\\\www.example.com"_s, u"http://www.example.com"_s},
        {u"http:www.example.com"_s, u"http://www.example.com"_s},
        {u"file:///etc/passwd"_s, QString()},
        {u"javascript:alert(1)"_s, QString()},
        {u"ftp://example.com"_s, QString()},
        {u"   "_s, QString()},
    };
    for (const auto& [typed, expected] : cases) {
        const QUrl url = homepageUrl(typed);
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), expected) << typed.toStdString();
    }
}

} // namespace
