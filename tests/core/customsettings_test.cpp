/*
 * Tests the custom settings. Fifteen text values are kept in KeyValue rows: the first eleven are
 * captions, the next three are decimal places, and the last is carried through unchanged. Two
 * switches are kept in the ini. CustomSettings::fromValues repairs damaged numbers.
 * saveCustomSettings writes the rows, the ini switches and the open database's login and display
 * state in one go, or refuses and writes nothing. The saving tests run on each engine.
 */
#include "core/customsettings.h"
#include "support/testdatabase.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

class CustomSettingsSave : public EngineTest
{
protected:
    // Returns the values in F_ID order, the order in which the settings are read and saved.
    QStringList keyValues()
    {
        QStringList out;
        for (const QStringList& r : rows(u"select F_Value from KeyValue order by F_ID"_s))
            out << r.first();
        return out;
    }

    // Starts from what is stored, then changes a caption, the decimals and both switches, so a
    // save has something to write.
    CustomSettings typed()
    {
        CustomSettings s;
        readCustomSettings(*database, s);
        // Quotes, a percent sign and an underscore check that the caption is stored literally.
        s.captions[0] = u"合同号 \"甲\"'乙' 100%_"_s; // kept as typed, blanks included
        // Exactly customCaptionWidth() wide characters: the longest caption that must still be
        // accepted.
        s.captions[10] = QString(customCaptionWidth(), u'长');
        s.priceDecimals = 4;
        s.moneyDecimals = 0;
        s.imeName = u"fcitx5"_s;
        s.autoNumbering = true;
        return s;
    }
};

TEST(CustomSettingsValues, DamagedDecimalPlacesFallBackToTwoAndStayInRange)
{
    // Fifteen empty texts, with damaged decimals at 11 to 13 and a free text at 14.
    QStringList values(15);
    values[11] = u"abc"_s;
    values[12] = u" 12 "_s;
    values[13] = u"-1"_s;
    values[14] = u"留着"_s;
    // abc is no number and falls back to 2. " 12 " is read as 12 and held at the top of the range,
    // 8. -1 is held at 0. The text at 14 is kept as it is.
    const CustomSettings s = CustomSettings::fromValues(values);
    EXPECT_EQ(s.quantityDecimals, 2);
    EXPECT_EQ(s.priceDecimals, 8);
    EXPECT_EQ(s.moneyDecimals, 0);
    EXPECT_EQ(s.values().mid(11), (QStringList {u"2"_s, u"8"_s, u"0"_s, u"留着"_s}));
    // Fewer texts than rows: the rest are empty.
    EXPECT_EQ(CustomSettings::fromValues({u"名称"_s}).values().size(), 15);
}

TEST_P(CustomSettingsSave, WritesTheRowsTheSwitchesAndTheStateInOneGo)
{
    // The last row's value becomes unusedValue, which the save must write back untouched.
    ASSERT_TRUE(database->execSql(
        u"update KeyValue set F_Value = '备用' where F_ID = (select max(F_ID) from KeyValue)"_s));
    const CustomSettings s = typed();
    EXPECT_EQ(s.unusedValue, u"备用"_s);
    ASSERT_EQ(saveCustomSettings(*database, s), CustomSaveOutcome::Saved);

    const QStringList stored = keyValues();
    ASSERT_EQ(stored.size(), 15);
    EXPECT_EQ(stored[0], s.captions[0]);
    EXPECT_EQ(stored[10], s.captions[10]);
    // Quantity keeps the 2 it was read with, price and money take the typed 4 and 0, and the last
    // row keeps its text.
    EXPECT_EQ(stored.mid(11), (QStringList {u"2"_s, u"4"_s, u"0"_s, u"备用"_s}));
    EXPECT_EQ(ini->imeName(), u"fcitx5"_s);
    EXPECT_TRUE(ini->autoNumbering());
    // What opens next takes the new names and formats without a new login.
    EXPECT_EQ(database->login().customValues, stored);
    EXPECT_TRUE(database->login().autoNumbering);
    // Four price places give two required and two optional ones; zero money places leave a bare
    // point.
    EXPECT_EQ(database->display().priceFormat, u"￥,0.00##"_s);
    EXPECT_EQ(database->display().moneyFormat, u"￥,0."_s);
    EXPECT_EQ(database->display().imeName, u"fcitx5"_s);
    EXPECT_EQ(rows(u"select F_OperType from LogRec"_s).value(0).value(0), u"更改自定义设置！"_s);

    // Read back as saved.
    CustomSettings again;
    ASSERT_TRUE(readCustomSettings(*database, again));
    EXPECT_EQ(again, s);
}

TEST_P(CustomSettingsSave, AddsMissingRowsAndLeavesRowsBeyondTheFifteenthAlone)
{
    // Keeps only the first ten rows, so the save has five to add.
    ASSERT_TRUE(
        database->execSql(u"delete from KeyValue where F_ID > (select min(F_ID) + 9 from KeyValue)"_s));
    ASSERT_EQ(keyValues().size(), 10);
    ASSERT_EQ(saveCustomSettings(*database, typed()), CustomSaveOutcome::Saved);
    EXPECT_EQ(keyValues(), typed().values());

    // A sixteenth row lies outside the settings, and saving even default settings must leave it.
    ASSERT_TRUE(database->execSql(u"insert into KeyValue (F_Value) values ('第十六行')"_s));
    ASSERT_EQ(saveCustomSettings(*database, CustomSettings()), CustomSaveOutcome::Saved);
    EXPECT_EQ(keyValues().last(), u"第十六行"_s);
}

TEST_P(CustomSettingsSave, ANameTooLongForTheDatabaseIsRefusedAndNothingIsWritten)
{
    const QStringList before = keyValues();
    CustomSettings s = typed();
    // One character over the limit refuses the whole save, including the ini switch that typed()
    // turns on, and shows one message naming the limit.
    s.captions[3] = QString(customCaptionWidth() + 1, u'x');
    EXPECT_EQ(saveCustomSettings(*database, s), CustomSaveOutcome::Refused);
    EXPECT_EQ(keyValues(), before);
    EXPECT_FALSE(ini->autoNumbering());
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().contains(QString::number(customCaptionWidth())));
}

INSTANTIATE_FOR_ENGINES(CustomSettingsSave);

} // namespace
