#include "core/clientlist.h"
#include "core/clientrenumbering.h"
#include "core/clientsave.h"
#include "core/dataclearing.h"
#include "core/recordsave.h"
#include "support/testdatabase.h"

#include <barrier>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

// Saves that race other workstations: a record against its customer's delete or code change, and
// new customers against each other for one code.
namespace
{

// A workstation of its own: connection, operator and prompter.
struct Workstation {
    ScriptedPrompter prompter;
    std::unique_ptr<AppIni> ini;
    std::unique_ptr<Database> database;
};
using Act = std::function<void(Workstation&, int round)>;

class SaveRaces : public EngineTest
{
protected:
    qint64 addClient(const QString& code, const QString& name, const QString& phone = {})
    {
        EXPECT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_phone) values (:c, :n, :p)"_s,
            {{u"c"_s, code}, {u"n"_s, name}, {u"p"_s, phone}}));
        return database->queryInt(u"select F_ID from t_client where F_name = :n"_s, {{u"n"_s, name}});
    }

    bool open(Workstation& w, QString* why)
    {
        w.ini = std::make_unique<AppIni>(home->filePath(u"config.ini"_s));
        w.database = std::make_unique<Database>(*w.ini, w.prompter, clock);
        w.database->login().currentOperator = u"李四"_s;
        return w.database->open(scratch->target(), why);
    }

    // Two workstations, each in a thread of its own, act at the same moment once a round; the test
    // prepares every round before and checks it after.
    void atTheSameMoment(int rounds, const std::function<void(int)>& prepare, const Act& first,
        const Act& second, const std::function<void(int)>& check)
    {
        std::barrier sync(3);
        QString errors[2];
        auto run = [&](const Act& act, QString& error) {
            Workstation own;
            if (!open(own, &error))
                return sync.arrive_and_drop();
            for (int round = 0; round < rounds; ++round) {
                sync.arrive_and_wait();
                act(own, round);
                sync.arrive_and_wait();
            }
        };
        std::thread a(run, std::cref(first), std::ref(errors[0]));
        std::thread b(run, std::cref(second), std::ref(errors[1]));
        for (int round = 0; round < rounds; ++round) {
            prepare(round);
            sync.arrive_and_wait();
            sync.arrive_and_wait();
            if (errors[0].isEmpty() && errors[1].isEmpty())
                check(round);
        }
        a.join();
        b.join();
        EXPECT_TRUE(errors[0].isEmpty() && errors[1].isEmpty())
            << errors[0].toStdString() << errors[1].toStdString();
    }

    // A repair for the customer mainId under the code, as the repair editor saves it; recordId 0 adds one.
    static RecordSave repair(qint64 mainId, const QString& code, qint64 recordId = 0)
    {
        return {u"t_WXrec"_s,
            u"insert into t_WXrec (F_mainID, F_CLTcode, F_CLTname, F_billcode) "
            "values (:mainID, :CLTcode, '客户', :bill)"_s,
            u"update t_WXrec set F_mainID = :mainID, F_CLTcode = :CLTcode, F_billcode = :bill, "_s
                % versionAssignments() % u" where F_ID = :ID and F_version = :version"_s,
            {{u"mainID"_s, mainId}, {u"CLTcode"_s, code}, {u"bill"_s, u"B-1"_s}}, recordId, 0,
            u"增加维修记录！"_s};
    }

    // Records whose code no customer has: lost to the main window's panes and the reminders.
    int recordsWithoutCustomer()
    {
        return database->queryInt(
            u"select count(*) from t_WXrec w "
            "where not exists (select 1 from t_client c where c.F_code = w.F_cltcode)"_s);
    }

    static ClientRecord newClient(const QString& code, const QString& name, const QString& phone = {})
    {
        ClientRecord r;
        r.code = code;
        r.name = name;
        r.phone = phone;
        return r;
    }
};

// What another workstation did to the customer before the record was saved.
TEST_P(SaveRaces, ARecordIsSavedOnlyWithItsCustomerAndUnderItsCode)
{
    using Elsewhere = std::function<void(Database&, qint64 customer)>;
    const Elsewhere nothing = [](Database&, qint64) {};
    const Elsewhere deleted = [](Database& other, qint64 customer) {
        QString why;
        EXPECT_TRUE(deleteClientWithRecords(other, customer, &why)) << why.toStdString();
    };
    const Elsewhere recoded = [](Database& other, qint64 customer) {
        ClientRecord r;
        ASSERT_TRUE(loadClient(other, customer, r));
        r.code = u"K9"_s;
        EXPECT_EQ(saveClient(other, r, customer).outcome, ClientSaveOutcome::Saved);
    };
    struct Case {
        const char* what;
        Elsewhere elsewhere;
        bool existing; // a stored record is changed; its F_mainID names no customer
        QString code;
        RecordSaveOutcome outcome;
        QList<QStringList> stored; // code and bill number of every record afterwards
    };
    const QList<QStringList> none;
    const QList<Case> cases {
        {"customer there", nothing, false, u"K1"_s, RecordSaveOutcome::Saved, {{u"K1"_s, u"B-1"_s}}},
        {"customer deleted", deleted, false, u"K1"_s, RecordSaveOutcome::CustomerGone, none},
        {"customer's code changed", recoded, false, u"K1"_s, RecordSaveOutcome::Saved, {{u"K9"_s, u"B-1"_s}}},
        {"another customer's code typed", nothing, false, u"K2"_s, RecordSaveOutcome::Saved,
            {{u"K2"_s, u"B-1"_s}}},
        {"old record of a living code", nothing, true, u"K1"_s, RecordSaveOutcome::Saved,
            {{u"K1"_s, u"B-1"_s}}},
        {"old record of nobody", nothing, true, u"X9"_s, RecordSaveOutcome::CustomerGone,
            {{u"X9"_s, u"B-0"_s}}},
    };
    Workstation other;
    QString why;
    ASSERT_TRUE(open(other, &why)) << why.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            database->execSql(u"delete from t_client"_s) && database->execSql(u"delete from t_WXrec"_s));
        const qint64 customer = addClient(u"K1"_s, u"甲"_s);
        addClient(u"K2"_s, u"乙"_s);
        qint64 mainId = customer;
        qint64 recordId = 0;
        if (c.existing) {
            mainId = customer + 100;
            ASSERT_TRUE(database->execSql(
                u"insert into t_WXrec (F_mainID, F_cltcode, F_billcode) values (:m, :c, 'B-0')"_s,
                {{u"m"_s, mainId}, {u"c"_s, c.code}}));
            recordId = database->queryInt(u"select F_ID from t_WXrec"_s);
        }
        c.elsewhere(*other.database, customer);

        const RecordSaveResult result = saveRecord(*database, repair(mainId, c.code, recordId));
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.outcome == RecordSaveOutcome::Saved) {
            EXPECT_EQ(result.code, c.stored.value(0).value(0));
        }
        EXPECT_EQ(rows(u"select F_cltcode, F_billcode from t_WXrec"_s), c.stored);
    }
}

// A new repair saved at the moment another workstation deletes its customer, clears the data or
// changes the customer's code: whichever comes first, no record is left without its customer.
TEST_P(SaveRaces, ARecordSavedWhileItsCustomerGoesOrIsRenumberedKeepsACustomer)
{
    using Change = std::function<bool(Database&, qint64 customer, QString * why)>;
    const struct {
        const char* what;
        Change change;
    } changes[] = {
        {"delete",
            [](Database& d, qint64 customer, QString* why) {
                return deleteClientWithRecords(d, customer, why);
            }},
        {"data clearing",
            [](Database& d, qint64, QString* why) {
                return clearData(d, {ClearableData::Clients, ClearableData::Repairs}, why);
            }},
        {"code change",
            [](Database& d, qint64 customer, QString*) {
                ClientRecord r;
                if (!loadClient(d, customer, r))
                    return false;
                r.code = u"K9"_s;
                return saveClient(d, r, customer).outcome == ClientSaveOutcome::Saved;
            }},
        {"renumbering",
            [](Database& d, qint64, QString* why) {
                const RenumberResult result = renumberClients(d, {});
                *why = result.error;
                return result.outcome == RenumberResult::Outcome::Done;
            }},
    };
    constexpr int rounds = 8;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        qint64 customer = 0;
        RecordSaveOutcome saved[rounds] {};
        bool changed[rounds] {};
        QString why[rounds];
        atTheSameMoment(
            rounds,
            [&](int) {
                ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
                ASSERT_TRUE(database->execSql(u"delete from t_WXrec"_s));
                customer = addClient(u"K1"_s, u"甲"_s);
            },
            [&](Workstation& w, int round) {
                saved[round] = saveRecord(*w.database, repair(customer, u"K1"_s)).outcome;
            },
            [&](Workstation& w, int round) { changed[round] = c.change(*w.database, customer, &why[round]); },
            [&](int round) {
                SCOPED_TRACE(round);
                EXPECT_TRUE(changed[round]) << why[round].toStdString();
                EXPECT_TRUE(saved[round] == RecordSaveOutcome::Saved
                    || saved[round] == RecordSaveOutcome::CustomerGone)
                    << int(saved[round]);
                EXPECT_EQ(recordsWithoutCustomer(), 0);
            });
    }
}

// Two workstations save a new customer with the code both editors showed, at the same moment: the
// later one gets the next code (numbering on) or is offered it and accepts (numbering off), or, when
// the other customer was there before its check, is refused as a duplicate.
TEST_P(SaveRaces, NewCustomersSavedAtTheSameMomentNeverShareACode)
{
    constexpr int rounds = 10;
    for (const bool numbering : {true, false}) {
        SCOPED_TRACE(numbering ? "numbering on" : "numbering off");
        ClientSaveOutcome outcomes[2][rounds] {};
        auto save = [&](int which) {
            return [&, which](Workstation& w, int round) {
                w.prompter.clear();
                w.prompter.answerYes();
                w.database->login().autoNumbering = numbering;
                const QString name = (which == 0 ? u"甲%1"_s : u"乙%1"_s).arg(round);
                outcomes[which][round] = saveClient(*w.database, newClient(u"00000005"_s, name), 0).outcome;
            };
        };
        atTheSameMoment(
            rounds,
            [&](int) {
                ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
                addClient(u"00000004"_s, u"老客户"_s);
            },
            save(0), save(1),
            [&](int round) {
                SCOPED_TRACE(round);
                EXPECT_EQ(database->queryInt(u"select count(distinct F_code) from t_client"_s),
                    database->queryInt(u"select count(*) from t_client"_s));
                EXPECT_EQ(
                    database->queryInt(u"select count(*) from t_client where F_code = '00000005'"_s), 1);
                for (const ClientSaveOutcome outcome : {outcomes[0][round], outcomes[1][round]}) {
                    EXPECT_TRUE(outcome == ClientSaveOutcome::Saved
                        || (!numbering && outcome == ClientSaveOutcome::DuplicateCode))
                        << int(outcome);
                }
            });
    }
}

// The code is taken by another workstation while the operator answers a question before the write:
// the write finds it under the lock and, with no lock held while asking again, offers the next code
// (numbering off) or takes it and says so afterwards (numbering on).
TEST_P(SaveRaces, ACodeTakenWhileTheOperatorIsAskedIsFoundInsideTheWrite)
{
    const QString phoneQuestion = u"客户电话重复，是否保存当前输入？"_s;
    auto offer = [](const QString& taken, const QString& next) {
        return u"合同编号“%1”刚被其他用户使用。\n是否改用下一个编号“%2”保存？"_s.arg(taken, next);
    };
    struct Case {
        bool numbering;
        QStringList messages;
        QString code; // the code this workstation's customer got
        QStringList codes; // every customer's code afterwards
    };
    const QList<Case> cases {
        {false, {phoneQuestion, offer(u"00000007"_s, u"00000008"_s), offer(u"00000008"_s, u"00000009"_s)},
            u"00000009"_s, {u"00000003"_s, u"00000007"_s, u"00000008"_s, u"00000009"_s}},
        {true, {phoneQuestion, u"合同编号“00000007”已被其他用户使用，该客户已按下一个编号“00000008”保存。"_s},
            u"00000008"_s, {u"00000003"_s, u"00000007"_s, u"00000008"_s}},
    };
    Workstation other;
    QString why;
    ASSERT_TRUE(open(other, &why)) << why.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbering ? "numbering on" : "numbering off");
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        addClient(u"00000003"_s, u"老客户"_s, u"021-1"_s);
        prompter.clear();
        database->login().autoNumbering = c.numbering;
        // While each question is read, the other workstation saves a customer with the code this one
        // is about to write; on SQLite that save would time out if a write lock were held meanwhile.
        int taken = 0;
        prompter.whileAsking([&](const QString&) {
            if (taken == 2)
                return;
            const QString code = taken++ == 0 ? u"00000007"_s : u"00000008"_s;
            EXPECT_EQ(saveClient(*other.database, newClient(code, u"别处"_s + code), 0).outcome,
                ClientSaveOutcome::Saved);
        });
        for (int i = 0; i < 3; ++i)
            prompter.answerYes();

        const ClientSaveResult result
            = saveClient(*database, newClient(u"00000007"_s, u"新客户"_s, u"021-1"_s), 0);
        EXPECT_EQ(result.outcome, ClientSaveOutcome::Saved);
        EXPECT_EQ(result.code, c.code);
        EXPECT_TRUE(result.codeReplaced);
        EXPECT_EQ(prompter.messages(), c.messages);
        QStringList codes;
        for (const QStringList& r : rows(u"select F_code from t_client order by F_code"_s))
            codes << r.first();
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(database->queryText(u"select F_code from t_client where F_name = '新客户'"_s), c.code);
    }
}

// Declined, the offer leaves the input as typed for the operator to change.
TEST_P(SaveRaces, DecliningTheNextCodeSavesNothing)
{
    addClient(u"00000003"_s, u"老客户"_s, u"021-1"_s);
    Workstation other;
    QString why;
    ASSERT_TRUE(open(other, &why)) << why.toStdString();
    prompter.whileAsking([&](const QString& text) {
        if (text.startsWith(u"客户电话"_s)) {
            EXPECT_EQ(saveClient(*other.database, newClient(u"00000007"_s, u"别处"_s), 0).outcome,
                ClientSaveOutcome::Saved);
        }
    });
    prompter.answerYes();
    prompter.answerNo();
    const ClientSaveResult result
        = saveClient(*database, newClient(u"00000007"_s, u"新客户"_s, u"021-1"_s), 0);
    EXPECT_EQ(result.outcome, ClientSaveOutcome::DuplicateCode);
    EXPECT_FALSE(result.codeReplaced);
    EXPECT_EQ(prompter.messages().size(), 2);
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_name = '新客户'"_s), 0);
}

INSTANTIATE_FOR_ENGINES(SaveRaces);

} // namespace
