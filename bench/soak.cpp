// quimbrel-soak: several workstations saving the same archive at once, for as long as asked; run by
// bench/soak, which also restarts the server midway. Subcommands, each on the home folder whose
// config.ini names the database:
//   seed HOME CUSTOMERS          customers with a repair, a follow-up and a complaint each
//   write HOME NAME SECONDS      changes random customers (phone, and now and then the code) as the
//                                operator NAME; prints one line per save the program reported done
//   check HOME NAME...           every reported save has its log row; every record has its customer
#include "core/appini.h"
#include "core/clientsave.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace
{
// Answers every question as a workstation left alone would: a save over another's change is
// overwritten every third time, otherwise left (the conflict counts as detected).
class SoakPrompter final : public Prompter
{
public:
    int conflicts = 0;
    // The soak changes only the phone and code: "shared number" questions are answered yes.
    int message(const QString& text, MessKind kind) override
    {
        m_last = text;
        return isQuestion(kind) ? 1 : 0;
    }
    int questionWithCancel(const QString&) override { return 0; }
    // 重新载入 / 覆盖 / 取消 after another workstation's change: every third one overwrites.
    int chooseAnswer(const QString&, const QStringList& answers) override
    {
        ++conflicts;
        return conflicts % 3 == 0 ? 1 : int(answers.size()) - 1;
    }
    bool messageWithButton(const QString& text, MessKind, const QString&) override
    {
        m_last = text;
        return false;
    }
    bool confirmOkCancel(const QString&, const QString&) override { return false; }
    void errorBox(const QString&, const QString& text) override { m_last = text; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool openDocument(const QUrl&) override { return false; }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    int execDialog(QDialog&) override { return 0; }
    const QString& lastMessage() const { return m_last; }

private:
    QString m_last;
};
} // namespace

namespace
{
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Opens the database the home's settings name, as the program does (no questions).
bool openHome(Database& database, AppIni& ini, const QString& home)
{
    QString problem;
    const ConnectionTarget target = targetFromSettings(ini, home, &problem);
    QString why;
    if (!problem.isEmpty() || !database.open(target, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem.isEmpty() ? why : problem));
        return false;
    }
    return true;
}

int seed(Database& database, int customers)
{
    database.login().currentOperator = u"soak"_s;
    for (int i = 1; i <= customers; ++i) {
        ClientRecord r;
        r.code = u"S%1"_s.arg(i, 5, 10, QChar(u'0'));
        r.name = u"压力测试客户%1"_s.arg(i);
        r.phone = u"0"_s;
        if (saveClient(database, r, 0).outcome != ClientSaveOutcome::Saved)
            return 1;
        for (const QString& table : {u"t_WXrec"_s, u"t_HFrec"_s, u"t_TSrec"_s}) {
            if (!database.execSql(u"insert into "_s % table % u" (F_cltcode, F_cltName) values (:c, :n)"_s,
                    {{u"c"_s, r.code}, {u"n"_s, r.name}}))
                return 1;
        }
    }
    out() << "seeded " << customers << Qt::endl;
    return 0;
}

// Changes random customers for the given time: the phone always (so the save is a change of its
// own), the code now and then (so the records must follow). Prints "saved <id> <phone>" for every
// save the program reported done, and the counts at the end.
int write(Database& database, SoakPrompter& prompter, const QString& name, int seconds)
{
    database.login().currentOperator = name;
    std::mt19937 random(std::random_device {}());
    const int customers = database.queryInt(u"select count(*) from t_client"_s);
    int saved = 0, failed = 0, n = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000LL) {
        const qint64 id = database.queryInt(u"select F_ID from t_client where F_name = :n"_s,
            {{u"n"_s, u"压力测试客户%1"_s.arg(std::uniform_int_distribution<int>(1, customers)(random))}});
        ClientRecord r;
        if (id <= 0 || !loadClient(database, id, r)) {
            ++failed;
            QThread::msleep(200); // the server may be away: wait a little before the next try
            continue;
        }
        r.phone = u"%1-%2"_s.arg(name).arg(++n);
        if (n % 7 == 0)
            r.code = u"S%1"_s.arg(std::uniform_int_distribution<int>(100000, 999999)(random));
        const ClientSaveResult result = saveClient(database, r, id);
        if (result.outcome == ClientSaveOutcome::Saved) {
            ++saved;
            out() << "saved " << id << ' ' << r.phone << Qt::endl;
        } else {
            ++failed;
        }
    }
    out() << "done saved " << saved << " not-saved " << failed << " conflicts " << prompter.conflicts
          << Qt::endl;
    return 0;
}

// Every save a writer reported is in the log (written in the save's own transaction), and every
// record belongs to a customer.
int check(Database& database, const QStringList& writers)
{
    int problems = 0;
    for (const QString& w : writers) {
        const QString file = w + u".out"_s;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "no output of %s\n", qPrintable(w));
            return 1;
        }
        int reported = 0;
        const QString writer = QFileInfo(w).fileName();
        while (!f.atEnd()) {
            if (f.readLine().startsWith("saved "))
                ++reported;
        }
        const int logged = database.queryInt(
            u"select count(*) from LogRec where F_EmpName = :w and F_OperType = '修改用户档案！'"_s,
            {{u"w"_s, writer}});
        out() << writer << ": reported " << reported << ", logged " << logged << Qt::endl;
        if (logged != reported)
            ++problems;
    }
    for (const QString& table : {u"t_WXrec"_s, u"t_HFrec"_s, u"t_TSrec"_s}) {
        const int orphans = database.queryInt(u"select count(*) from "_s % table
            % u" r where not exists (select 1 from t_client c where c.F_code = r.F_cltcode)"_s);
        out() << table << ": records without their customer " << orphans << Qt::endl;
        problems += orphans;
    }
    out() << (problems == 0 ? "lost: 0" : "PROBLEMS") << Qt::endl;
    return problems == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(
            stderr, "usage: quimbrel-soak seed HOME N | write HOME NAME SECONDS | check HOME OUTPUT...\n");
        return 2;
    }
    const QString home = args[1];
    AppIni ini(configPath(home));
    SoakPrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    if (!openHome(database, ini, home))
        return 1;
    if (args[0] == u"seed"_s)
        return seed(database, args[2].toInt());
    if (args[0] == u"write"_s && args.size() >= 4)
        return write(database, prompter, args[2], args[3].toInt());
    if (args[0] == u"check"_s)
        return check(database, args.mid(2));
    return 2;
}
