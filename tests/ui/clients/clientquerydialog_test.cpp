/*
 * Checks that ClientQueryDialog turns its text boxes, two radio groups and date rows into one SQL
 * statement that finds the expected customers, for every engine the suite is instantiated with.
 * SetUp writes six customers into t_client through insert. Each test then builds a dialog, calls
 * prepare before filling it, and runs dlg.statement() through found, which reduces the result to
 * sorted eight-character codes. The case table drives the combinations, and the remaining tests
 * cover what showing the dialog loads, how its two buttons end it through runClientQueryDialog,
 * and its keys.
 */
#include "support/testdatabase.h"
#include "ui/clients/clientquerydialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// The twenty text conditions in the dialog's order with the field each one searches.
const QList<std::pair<QString, QString>> textConditions {
    {u"edtName"_s, u"F_name"_s},
    {u"edtCode"_s, u"F_code"_s},
    {u"edtBuyAddress"_s, u"F_buyAddress"_s},
    {u"edtphone"_s, u"F_phone"_s},
    {u"edthandphone"_s, u"F_handphone"_s},
    {u"cbbType"_s, u"F_type"_s},
    {u"edtJScode"_s, u"F_JScode"_s},
    {u"cbbXingHao"_s, u"F_xinghao"_s},
    {u"edtXSshang"_s, u"F_XSshang"_s},
    {u"cbbSetupDept"_s, u"F_setupDept"_s},
    {u"edtArea"_s, u"F_area"_s},
    {u"edtKPcode"_s, u"F_kpcode"_s},
    {u"cbbMaker"_s, u"F_maker"_s},
    {u"edtKDcode"_s, u"F_kdcode"_s},
    {u"cbbYQSGemp"_s, u"F_YQSGemp"_s},
    {u"cbbERSGemp"_s, u"F_ERSGemp"_s},
    {u"cbbSQTSemp"_s, u"F_SQTSemp"_s},
    {u"cbbZJemp"_s, u"F_ZJemp"_s},
    {u"cbbXMjingLi"_s, u"F_XMjingli"_s},
    {u"Mem"_s, u"F_memo1"_s},
};

// The token that customer 00000009 holds in the field of text condition i: unique per field, so a
// box that searched another field would not find it.
QString token(int i)
{
    // Index i is written one-based with two digits between V and X, so i = 0 gives V01X and i = 19
    // gives V20X; the searched middle, such as 01x, appears in no other field.
    return u"V%1X"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
}

// Puts text into whichever kind of box the condition uses; a widget of any other type is left as
// it was.
void setText(QWidget* box, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(box))
        combo->setEditText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
        memo->setPlainText(text);
}

// Codes 00000001 to 00000005 carry the flags, dates and awkward characters the cases probe, and
// 00000009 carries one token in each searched field.
class ClientQuery : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Nothing is inserted when the base setup skipped this engine or already failed fatally.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Hours, minutes and seconds default to midnight.
        auto at = [](int y, int m, int d, int h = 0, int min = 0, int s = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, min, s));
        };
        // 00000001's memo holds a quote and a literal 50%, and its purchase at 14:00 on 2024-03-05
        // lies inside the last day of the default range.
        insert({{u"F_code"_s, u"00000001"_s}, {u"F_name"_s, u"上海浦东客户"_s},
            {u"F_memo1"_s, u"含'引号与50%折扣"_s}, {u"F_buyDate"_s, at(2024, 3, 5, 14)},
            {u"F_YQdate"_s, at(2024, 1, 10, 16, 45)}});
        // 00000002 is flagged not in use, so the default state hides it; its memo 50 折扣 would
        // match 50%折 only if % acted as a wildcard.
        insert({{u"F_code"_s, u"00000002"_s}, {u"F_name"_s, u"北京客户"_s}, {u"F_useFlag"_s, true},
            {u"F_memo1"_s, u"50 折扣"_s}, {u"F_area"_s, u"朝阳区"_s}, {u"F_buyDate"_s, at(2024, 3, 1)}});
        // 00000003 is flagged paid, bought one second before March, and completed exactly at
        // midnight after 2024-01-10.
        insert({{u"F_code"_s, u"00000003"_s}, {u"F_name"_s, u"O'Brien 公司"_s}, {u"F_IFshoukuan"_s, true},
            {u"F_buyDate"_s, at(2024, 2, 29, 23, 59, 59)}, {u"F_YQdate"_s, at(2024, 1, 11)}});
        // 深圳_客户 and 深圳A客户 differ only where _ stands, so a search for 圳_客 tells a literal
        // underscore from a one-character wildcard.
        insert(
            {{u"F_code"_s, u"00000004"_s}, {u"F_name"_s, u"深圳_客户"_s}, {u"F_buyDate"_s, at(2024, 4, 10)}});
        insert({{u"F_code"_s, u"00000005"_s}, {u"F_name"_s, u"深圳A客户"_s},
            {u"F_YQdate"_s, at(2024, 1, 9, 23)}});
        // Customer 00000009 gets token(i) in every field except F_code.
        QVariantMap tokens {{u"F_code"_s, u"00000009"_s}};
        for (int i = 0; i < textConditions.size(); ++i) {
            if (textConditions[i].second != u"F_code"_s)
                tokens.insert(textConditions[i].second, token(i));
        }
        // F_code keeps the 00000009 prefix that found cuts back to, followed by token(1), V02X, so
        // the code box has a token to find too.
        tokens[u"F_code"_s] = QString(u"00000009-"_s % token(1));
        insert(tokens);
    }

    void insert(const QVariantMap& values)
    {
        // Placeholders are named :p0, :p1 and so on in the map's key order, and each value is
        // bound under its name without the colon; keys F_code and F_name give insert into t_client
        // (F_code, F_name) values (:p0, :p1).
        QStringList names;
        QStringList marks;
        SqlParams params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            marks << u":p"_s % QString::number(marks.size());
            params.insert(marks.last().mid(1), it.value());
        }
        ASSERT_TRUE(database->execSql(
            u"insert into t_client ("_s % names.join(u", "_s) % u") values ("_s % marks.join(u", "_s) % u')',
            params));
    }

    // The codes of the customers the statement finds, in code order.
    QStringList found(const SqlStatement& s)
    {
        QSqlQuery q;
        QString why;
        // A statement the engine rejects is reported with its SQL and reason, and the empty list
        // returned then fails the caller's comparison as well.
        if (!database->run(q, s.sql, s.params, &why)) {
            ADD_FAILURE() << s.sql.toStdString() << ": " << why.toStdString();
            return {};
        }
        QStringList codes;
        while (q.next())
            codes << q.value(u"F_code"_s).toString().left(8);
        codes.sort();
        return codes;
    }
};

TEST_P(ClientQuery, EveryTextBoxSearchesItsOwnFieldAsATrimmedContainsMatchIgnoringCase)
{
    // A fresh dialog for each box keeps every other box empty, so only one text condition is
    // active at a time.
    for (int i = 0; i < textConditions.size(); ++i) {
        SCOPED_TRACE(textConditions[i].first.toStdString());
        ClientQueryDialog dlg(*database);
        dlg.prepare();
        // Only direct children of the dialog are searched, so each condition box must sit directly
        // on it.
        QWidget* box = dlg.findChild<QWidget*>(textConditions[i].first, Qt::FindDirectChildrenOnly);
        ASSERT_NE(box, nullptr);
        // The middle of the token, lower-cased, with blanks around it.
        setText(box, u"  "_s % token(i).mid(1).toLower() % u" "_s);
        // For i = 1 the box gets "  02x ", which must match F_code 00000009-V02X after trimming
        // and ignoring case; the default states allow 00000009 and no other row holds that text.
        EXPECT_EQ(found(dlg.statement()), QStringList {u"00000009"_s});
    }
}

// One row of the combination table: a label for the failure trace, the steps that fill a prepared
// dialog, and the sorted codes its statement must find.
struct Case {
    const char* name;
    std::function<void(ClientQueryDialog&)> fill;
    QStringList codes;
};

// Index 0 in both radio groups admits every customer regardless of the use and payment flags, so
// the later conditions are judged alone.
void allStates(ClientQueryDialog& d)
{
    d.setItemIndex(d.RadioGroup1, 0);
    d.setItemIndex(d.RadioGroup2, 0);
}

// Cases without allStates keep the default states, which leave out 00000002 (not in use) and
// 00000003 (paid).
const QList<Case> cases {
    {"untouched: customers in use and not paid", [](ClientQueryDialog&) {},
        {u"00000001"_s, u"00000004"_s, u"00000005"_s, u"00000009"_s}},
    {"a blank-only box adds nothing", [](ClientQueryDialog& d) { d.edtName->setText(u"   "_s); },
        {u"00000001"_s, u"00000004"_s, u"00000005"_s, u"00000009"_s}},
    {"全部 in both groups: every customer", allStates,
        {u"00000001"_s, u"00000002"_s, u"00000003"_s, u"00000004"_s, u"00000005"_s, u"00000009"_s}},
    {"不再使用",
        [](ClientQueryDialog& d) {
            // Index 2 of RadioGroup1 keeps only customers flagged not in use.
            d.setItemIndex(d.RadioGroup1, 2);
            d.setItemIndex(d.RadioGroup2, 0);
        },
        {u"00000002"_s}},
    {"已收款",
        [](ClientQueryDialog& d) {
            d.setItemIndex(d.RadioGroup1, 0);
            // Index 2 of RadioGroup2 keeps only customers flagged paid.
            d.setItemIndex(d.RadioGroup2, 2);
        },
        {u"00000003"_s}},
    {"a name fragment with the default states", [](ClientQueryDialog& d) { d.edtName->setText(u"客户"_s); },
        {u"00000001"_s, u"00000004"_s, u"00000005"_s}},
    {"a quote is an ordinary character",
        [](ClientQueryDialog& d) {
            allStates(d);
            d.edtName->setText(u"o'b"_s);
        },
        {u"00000003"_s}},
    {"% is taken literally",
        [](ClientQueryDialog& d) {
            allStates(d);
            // Only 00000001's memo has 50%折 as written; 00000002's 50 折扣 would also match if %
            // were a wildcard.
            d.Mem->setPlainText(u"50%折"_s);
        },
        {u"00000001"_s}},
    {"_ is taken literally",
        [](ClientQueryDialog& d) {
            allStates(d);
            d.edtName->setText(u"圳_客"_s);
        },
        {u"00000004"_s}},
    {"装修联系电话 searches the imported address",
        [](ClientQueryDialog& d) {
            allStates(d);
            d.edtArea->setText(u"朝阳"_s);
        },
        {u"00000002"_s}},
    {"purchase date from the first of the month to the whole of today",
        [](ClientQueryDialog& d) {
            allStates(d);
            // The ticked row with its default pickers spans 2024-03-01 to the end of 2024-03-05:
            // 00000001 at 14:00 on the last day is in, while 00000003 at 23:59:59 on 2024-02-29,
            // 00000004 in April and customers with no purchase date are out.
            d.CheckBox1->setChecked(true);
        },
        {u"00000001"_s, u"00000002"_s}},
    {"from-picker only",
        [](ClientQueryDialog& d) {
            allStates(d);
            d.CheckBox1->setChecked(true);
            // With only the lower bound, 00000004 in April is found as well.
            d.dateRows()[0].to->setChecked(false);
        },
        {u"00000001"_s, u"00000002"_s, u"00000004"_s}},
    {"to-picker only",
        [](ClientQueryDialog& d) {
            allStates(d);
            d.CheckBox1->setChecked(true);
            // With only the upper bound, 00000003 from February is found while 00000004 drops out.
            d.dateRows()[0].from->setChecked(false);
        },
        {u"00000001"_s, u"00000002"_s, u"00000003"_s}},
    {"a ticked row with both pickers unchecked adds nothing",
        [](ClientQueryDialog& d) {
            // The default states stay here, so the result equals the untouched case.
            d.CheckBox1->setChecked(true);
            d.dateRows()[0].from->setChecked(false);
            d.dateRows()[0].to->setChecked(false);
        },
        {u"00000001"_s, u"00000004"_s, u"00000005"_s, u"00000009"_s}},
    {"one whole day of the first-phase completion",
        [](ClientQueryDialog& d) {
            allStates(d);
            d.CheckBox4->setChecked(true);
            // The same date in both pickers covers one whole day: 00000001 at 16:45 on 2024-01-10
            // is in, while 00000005 at 23:00 the day before and 00000003 at midnight after are
            // out.
            d.dateRows()[3].from->setDate(QDate(2024, 1, 10));
            d.dateRows()[3].to->setDate(QDate(2024, 1, 10));
        },
        {u"00000001"_s}},
    {"conditions of every kind together",
        [](ClientQueryDialog& d) {
            // 客户 matches 1, 2, 4 and 5; the default use state drops 2, and purchase up to
            // 2024-03-05 drops 4 (April) and 5 (no date), leaving 00000001.
            d.setItemIndex(d.RadioGroup2, 0);
            d.edtName->setText(u"客户"_s);
            d.CheckBox1->setChecked(true);
            d.dateRows()[0].from->setChecked(false);
        },
        {u"00000001"_s}},
};

TEST_P(ClientQuery, ConditionsCombineIntoOneStatement)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientQueryDialog dlg(*database);
        dlg.prepare();
        c.fill(dlg);
        EXPECT_EQ(found(dlg.statement()), c.codes);
    }
    // No combination may raise a message through the prompter.
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_P(ClientQuery, ShowingFillsThePickListsAndSetsThePickers)
{
    // A duplicate 商用 and a blank-only name are seeded; the type list must still show one leading
    // empty entry plus 商用 and 家用 once each.
    for (const QString& name : {u"商用"_s, u" "_s, u"家用"_s, u"商用"_s})
        ASSERT_TRUE(database->execSql(
            u"insert into t_code (F_type, F_name) values ('type', :n)"_s, {{u"n"_s, name}}));
    ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('maker', '张三')"_s));

    QStringList types;
    QStringList makers;
    bool rowsOff = true;
    bool pickersOn = true;
    QList<QDate> from;
    QList<QDate> to;
    // The callback runs when the dialog is shown, records its lists and pickers, and returns 0 so
    // the dialog ends rejected.
    prompter.answerDialog([&](QDialog& d) {
        auto& dlg = static_cast<ClientQueryDialog&>(d);
        for (int i = 0; i < dlg.cbbType->count(); ++i)
            types << dlg.cbbType->itemText(i);
        for (int i = 0; i < dlg.cbbMaker->count(); ++i)
            makers << dlg.cbbMaker->itemText(i);
        for (const ClientQueryDialog::DateRow& row : dlg.dateRows()) {
            rowsOff &= !row.check->isChecked() && !row.from->isEnabled() && !row.to->isEnabled();
            pickersOn &= row.from->isChecked() && row.to->isChecked();
            from << row.from->date();
            to << row.to->date();
        }
        return 0;
    });
    ClientQueryDialog dlg(*database);
    // buildQuery shows the dialog through the prompter, and the rejected answer gives no
    // statement.
    EXPECT_FALSE(dlg.buildQuery().has_value());

    ASSERT_FALSE(types.isEmpty());
    // Only the leading empty entry has a fixed position; the rest is sorted before comparing.
    EXPECT_EQ(types.first(), QString());
    QStringList values = types.mid(1);
    values.sort();
    EXPECT_EQ(values, (QStringList {u"商用"_s, u"家用"_s}));
    EXPECT_EQ(makers, (QStringList {QString(), u"张三"_s}));
    EXPECT_TRUE(rowsOff);
    EXPECT_TRUE(pickersOn);
    // All six date rows start at the first of the current month and end today, here 2024-03-01 and
    // 2024-03-05.
    EXPECT_EQ(from, QList<QDate>(6, QDate(2024, 3, 1)));
    EXPECT_EQ(to, QList<QDate>(6, QDate(2024, 3, 5)));

    // Ticking a row's check box enables both of its pickers.
    dlg.CheckBox2->setChecked(true);
    EXPECT_TRUE(dlg.dateRows()[1].from->isEnabled());
    EXPECT_TRUE(dlg.dateRows()[1].to->isEnabled());
}

TEST_P(ClientQuery, QueryGivesTheStatementAndCloseGivesNothing)
{
    prompter.answerDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(u"edtName"_s)->setText(u"浦东"_s);
        // Button1 accepts, so runClientQueryDialog returns the statement built from the typed
        // name.
        d.findChild<QPushButton*>(u"Button1"_s)->click();
        return d.result();
    });
    const std::optional<SqlStatement> statement = runClientQueryDialog(*database);
    ASSERT_TRUE(statement.has_value());
    EXPECT_EQ(found(*statement), QStringList {u"00000001"_s});

    prompter.answerDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(u"edtName"_s)->setText(u"浦东"_s);
        // Button2 closes the dialog, and the same typed name then yields no statement.
        d.findChild<QPushButton*>(u"Button2"_s)->click();
        return d.result();
    });
    EXPECT_FALSE(runClientQueryDialog(*database).has_value());
}

TEST_P(ClientQuery, EnterMovesOnCtrlSQueriesAndEscCloses)
{
    ClientQueryDialog dlg(*database);
    dlg.prepare();
    // Key clicks need an active window, so the dialog is shown and activated before any focus is
    // set.
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

    dlg.edtName->setFocus();
    // Return moves focus to the next condition box in the dialog's order; from cbbType that is
    // edtJScode.
    QTest::keyClick(dlg.edtName, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edtCode);
    dlg.cbbType->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edtJScode);
    dlg.CheckBox3->setChecked(true);
    dlg.dateRows()[2].from->dateEdit()->setFocus();
    // Keypad Enter in a ticked row's date picker also moves focus onward.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_NE(QApplication::focusWidget(), dlg.dateRows()[2].from->dateEdit());
    dlg.Mem->setFocus();
    // In the memo Return types a newline and focus stays.
    QTest::keyClick(dlg.Mem, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.Mem);
    EXPECT_EQ(dlg.Mem->toPlainText(), u"\n"_s);

    // Ctrl+S follows Button1: while it is disabled the dialog stays open, and once enabled the
    // same keys accept it.
    dlg.Button1->setEnabled(false);
    QTest::keyClick(dlg.edtName, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dlg.isVisible());
    dlg.Button1->setEnabled(true);
    QTest::keyClick(dlg.edtName, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    dlg.show();
    // After the dialog is shown again, Escape rejects it.
    QTest::keyClick(dlg.edtName, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

INSTANTIATE_FOR_ENGINES(ClientQuery);

} // namespace
