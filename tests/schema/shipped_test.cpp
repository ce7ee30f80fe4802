#include "schema/shipped.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace
{

std::string str(QStringView text)
{
    return text.toString().toStdString();
}

// Field and grid names match without regard to letter case, so duplicates are judged the same way.
QString folded(QStringView text)
{
    return text.toString().toLower();
}

} // namespace

TEST(ShippedLimits, holdEveryPermissionCodeOnceAndOfferAllButTheAreaCommand)
{
    QSet<QString> expected;
    for (const auto& [first, last] : {std::pair {101, 106}, {201, 210}, {301, 308}, {401, 408}, {501, 504}}) {
        for (int code = first; code <= last; ++code)
            expected.insert(QString::number(code));
    }

    QSet<QString> codes;
    QSet<QString> names;
    for (const ShippedLimit& limit : shippedLimits()) {
        codes.insert(limit.code.toString());
        names.insert(limit.name.toString());
        EXPECT_FALSE(limit.name.trimmed().isEmpty()) << str(limit.code);
        EXPECT_EQ(limit.offered, limit.code != u"105") << str(limit.code);
    }
    EXPECT_EQ(shippedLimits().size(), 36u);
    EXPECT_EQ(codes, expected);
    // Permissions are granted by name: two rows sharing a name could not be told apart.
    EXPECT_EQ(names.size(), qsizetype(shippedLimits().size()));
}

TEST(ShippedKeyValues, holdFifteenRowsWithWholeDecimalPlaces)
{
    const auto values = shippedKeyValues();
    ASSERT_EQ(values.size(), 15u);
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_FALSE(values[i].trimmed().isEmpty()) << "custom caption " << i;
    // The login converts rows 12–14 without a fallback, so anything but 0–8 would stop every login.
    for (std::size_t i = 11; i < 14; ++i) {
        bool ok = false;
        const int places = values[i].toInt(&ok);
        EXPECT_TRUE(ok && places >= 0 && places <= 8) << "row " << i + 1 << ": " << str(values[i]);
    }
}

TEST(BuiltinGridLayouts, coverEveryGridKeyOnce)
{
    QSet<QString> expected;
    for (QStringView key : {u"clientmain", u"wxrecman", u"hfrecman", u"tsrecman", u"dlgcltrecxz",
             u"GCKFdetailTJ", u"GCAZdetailTJ", u"GCZPdetailTJ", u"GCKFtotalTJ", u"hfdetailtj", u"tsdetailtj",
             u"awokegl1", u"awokegl2"})
        expected.insert(folded(key));

    QSet<QString> keys;
    for (const GridLayoutDef& layout : builtinGridLayouts())
        keys.insert(folded(layout.key));
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(builtinGridLayouts().size(), std::size_t(expected.size()));
}

TEST(BuiltinGridLayouts, areFoundWhateverTheLetterCase)
{
    // Spellings the windows use, and the follow-up statistics loading under "HFdetailTj".
    for (QStringView key : {u"clientmain", u"CLIENTMAIN", u"WxRecMan", u"hfrecman", u"TSRECMAN",
             u"DLGcltrecXZ", u"GCKFdetailTJ", u"gckfdetailtj", u"GCAZDETAILTJ", u"gczpdetailtj",
             u"gckftotaltj", u"HFdetailTj", u"TSdetailTj", u"AwokeGL1", u"awokegl2"})
        EXPECT_FALSE(builtinGridColumns(key).empty()) << str(key);

    for (QStringView key : {u"", u"clientmain2", u"client", u"awokegl"})
        EXPECT_TRUE(builtinGridColumns(key).empty()) << str(key);
}

TEST(BuiltinGridLayouts, nameEachFieldOnceWithCaptionAndWidth)
{
    for (const GridLayoutDef& layout : builtinGridLayouts()) {
        QSet<QString> fields;
        for (const GridColumnDef& column : layout.columns) {
            const std::string where = str(layout.key) + "." + str(column.fieldName);
            // A layout row without a field is ignored when loaded, and a second row of one field
            // would be overwritten by the first on every save.
            EXPECT_FALSE(column.fieldName.trimmed().isEmpty()) << where;
            EXPECT_FALSE(fields.contains(folded(column.fieldName))) << where;
            fields.insert(folded(column.fieldName));
            EXPECT_FALSE(column.caption.trimmed().isEmpty()) << where;
            EXPECT_GT(column.width, 0) << where;
            if (column.footerType == FooterType::Text) {
                EXPECT_FALSE(column.footerValue.trimmed().isEmpty()) << where;
            }
        }
    }
}

TEST(ShippedImportMap, offersEachClientFieldOnce)
{
    QSet<QString> targets;
    int offered = 0;
    for (const ImportMapDef& row : shippedImportMap()) {
        const std::string where = str(row.targetField);
        EXPECT_FALSE(row.targetField.trimmed().isEmpty());
        EXPECT_FALSE(targets.contains(folded(row.targetField))) << where;
        targets.insert(folded(row.targetField));
        EXPECT_FALSE(row.caption.trimmed().isEmpty()) << where;
        EXPECT_TRUE(row.flag == 0 || row.flag == 1) << where;
        offered += row.flag;
    }
    EXPECT_GT(offered, 0);
    // The key is assigned by the database; an import must never write it.
    EXPECT_FALSE(targets.contains(QStringLiteral("f_id")));
}
