/*
 * Tests the text helpers in formats. They cover number format strings built from decimal places,
 * numbers rendered with those formats, the no-date threshold, date cells, the date range title,
 * amounts spelled in Chinese capitals, and typed dates. Each test runs a table of cases through
 * one call, with SCOPED_TRACE naming the failing case. str turns QString into std::string so gtest
 * prints failures readably.
 */
#include "core/formats.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{

std::string str(const QString& s)
{
    return s.toStdString();
}

TEST(makeNumberFormat, BuildsTheFormatOfEachKind)
{
    struct Case {
        int decimals;
        int kind;
        QString expected;
    };
    // Kind 1 gives optional places only. Kinds 2 and 3 give a yuan sign with grouping, then up to
    // two required places followed by optional ones, so 4 places give 0.00## and 8 give
    // 0.00######. Any other kind gives an empty format.
    const Case cases[] = {
        {2, 1, u"0.##"_s},
        {0, 1, u"0."_s},
        {0, 2, u"￥,0."_s},
        {1, 2, u"￥,0.0"_s},
        {4, 2, u"￥,0.00##"_s},
        {8, 3, u"￥,0.00######"_s},
        {2, 0, QString()},
        {2, 4, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "decimals " << c.decimals << ", kind " << c.kind);
        EXPECT_EQ(str(makeNumberFormat(c.decimals, c.kind)), str(c.expected));
    }
}

TEST(formatNumber, RendersDisplayFormats)
{
    struct Case {
        QString format;
        double value;
        QString expected;
    };
    // Extra whole digits go into the leftmost placeholder: "0-00" with 12345 fills 45 on the right
    // and puts 123 before the dash. Rounding works on the decimal value, so 2.675, stored just
    // below it, still gives 2.68. A value that rounds to zero uses the zero section when there is
    // one, and it never keeps a minus sign.
    const Case cases[] = {
        // Optional decimals, and the point left out when no decimal follows it.
        {u"0.##"_s, 3, u"3"_s},
        {u"0.##"_s, 3.456, u"3.46"_s},
        {u"0.##"_s, 0, u"0"_s},
        {u"0.##"_s, 5.5, u"5.5"_s},
        {u"0."_s, 5, u"5"_s},
        {u"0."_s, 5.5, u"6"_s},
        {u"#.##"_s, 0.5, u".5"_s},
        // Money formats: literal yuan sign, grouping, required and optional places.
        {u"￥,0.00##"_s, 1234567.5, u"￥1,234,567.50"_s},
        {u"￥,0.00##"_s, 0.12345, u"￥0.1235"_s},
        {u"￥,0.00##"_s, -1234.5, u"-￥1,234.50"_s},
        {u"￥,0."_s, 1234.6, u"￥1,235"_s},
        {u"￥,0."_s, 999.5, u"￥1,000"_s},
        {u"#,##0.00"_s, 1234567.891, u"1,234,567.89"_s},
        {u",0"_s, 1e15, u"1,000,000,000,000,000"_s},
        // Half away from zero on the decimal value, not on the binary double below it.
        {u"0.00"_s, 2.675, u"2.68"_s},
        {u"0.00"_s, 1.005, u"1.01"_s},
        {u"0.00"_s, -2.675, u"-2.68"_s},
        {u"0.00"_s, 0.1 + 0.2, u"0.30"_s},
        {u"0.00"_s, 9.995, u"10.00"_s},
        {u"0.00"_s, -0.004, u"0.00"_s},
        // Sections: positive;negative;zero, empty ones falling back to the first.
        {u"￥,0.00##;-￥,0.00##"_s, -1234.5, u"-￥1,234.50"_s},
        {u"￥,0.00##;-￥,0.00##"_s, 1234.5, u"￥1,234.50"_s},
        {u"0.00;(0.00);零"_s, -3.5, u"(3.50)"_s},
        {u"0.00;(0.00);零"_s, 0, u"零"_s},
        {u"0.00;(0.00);零"_s, -0.001, u"零"_s},
        {u"0.00;;零"_s, -3.5, u"-3.50"_s},
        {u"0.00;(0.00)"_s, -0.001, u"0.00"_s},
        // Literals and digits spread over placeholders.
        {u"'No.'000"_s, 7, u"No.007"_s},
        {u"0.00 元"_s, 3, u"3.00 元"_s},
        {u"0-00"_s, 12345, u"123-45"_s},
        {u"\"a;b\"0"_s, 4, u"a;b4"_s},
        // No format: up to 15 significant digits, plain notation, no grouping.
        {QString(), 1234567.5, u"1234567.5"_s},
        {QString(), 0.1 + 0.2, u"0.3"_s},
        {QString(), -2.5, u"-2.5"_s},
        {QString(), 123456789012.34, u"123456789012.34"_s},
        {QString(), 0.0001, u"0.0001"_s},
        {QString(), -0.0, u"0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format \"" << str(c.format) << "\", value " << c.value);
        EXPECT_EQ(str(formatNumber(c.value, c.format)), str(c.expected));
    }
}

TEST(formatNumber, ProducesTheSettingsFormatsOutput)
{
    // The formats built from the custom settings render as the lists show them.
    EXPECT_EQ(str(formatNumber(12.5, makeNumberFormat(0, 1))), "13");
    EXPECT_EQ(str(formatNumber(-8.25, makeNumberFormat(1, 2))), "-￥8.3");
    EXPECT_EQ(str(formatNumber(1234.5678, makeNumberFormat(3, 3))), "￥1,234.568");
}

// The threshold is 1901-08-14. Any earlier date, and the invalid date, count as missing; noDate()
// itself lies a year below the threshold.
TEST(noDate, DatesBeforeTheThresholdCountAsMissing)
{
    EXPECT_TRUE(isNoDate(QDate()));
    EXPECT_TRUE(isNoDate(noDate()));
    EXPECT_TRUE(isNoDate(QDate(1901, 8, 13)));
    EXPECT_FALSE(isNoDate(QDate(1901, 8, 14)));
    EXPECT_FALSE(isNoDate(openEndDate()));
    EXPECT_EQ(noDate(), QDate(1900, 8, 14));
    EXPECT_EQ(openEndDate(), QDate(3000, 8, 14));
}

TEST(formatDateCell, BlanksMissingDatesAndFormatsTheRest)
{
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(15, 5, 9));
    struct Case {
        const char* name;
        QVariant value;
        QString format;
        QString expected;
    };
    // Text is parsed as a date first. With no format, a date-time at midnight shows the date only,
    // and any other time shows date and time. nn means minutes, and mm means minutes only right
    // after hh, otherwise month, so "yyyy-mm-dd hh:mm" gives 2024-03-05 15:05.
    const Case cases[] = {
        {"no-date value", QVariant(QDate(1900, 8, 14)), QString(), QString()},
        {"day before threshold", QVariant(QDate(1901, 8, 13)), QString(), QString()},
        {"threshold itself", QVariant(QDate(1901, 8, 14)), QString(), u"1901-08-14"_s},
        {"null", QVariant(), QString(), QString()},
        {"invalid date", QVariant(QDate()), QString(), QString()},
        {"text that is no date", QVariant(u"abc"_s), QString(), QString()},
        {"no-date text", QVariant(u"1900-08-14"_s), QString(), QString()},
        {"date text", QVariant(u"2024-03-05"_s), QString(), u"2024-03-05"_s},
        {"date-time text", QVariant(u"2024-03-05 15:05:09"_s), u"yyyy/mm/dd"_s, u"2024-03-05"_s},
        {"default with time", QVariant(afternoon), QString(), u"2024-03-05 15:05:09"_s},
        {"default at midnight", QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QString(),
            u"2024-03-05"_s},
        {"minutes as nn", QVariant(afternoon), u"yyyy-MM-dd hh:nn:ss"_s, u"2024-03-05 15:05:09"_s},
        {"minutes as mm after hh", QVariant(afternoon), u"yyyy-mm-dd hh:mm"_s, u"2024-03-05 15:05"_s},
        {"Chinese text", QVariant(QDate(2024, 3, 5)), u"yyyy年m月d日"_s, u"2024年3月5日"_s},
        {"twelve-hour clock", QVariant(afternoon), u"h:nn am/pm"_s, u"3:05 pm"_s},
        {"quoted letters", QVariant(afternoon), u"'day' d"_s, u"day 5"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(formatDateCell(c.value, c.format)), str(c.expected));
    }
}

TEST(dateRangeTitle, WritesTheRangeLine)
{
    const QDate from(2024, 1, 1);
    const QDate to(2024, 3, 31);
    struct Case {
        bool fromSet;
        bool toSet;
        QString title;
        QString expected;
    };
    // A blank or empty title takes the same default as the first case, and an unset start or end
    // is replaced by fixed words instead of a date.
    const Case cases[] = {
        {true, true, u"统计"_s, u"统计日期：自 2024年01月01日 至 2024年03月31日"_s},
        {false, false, u"维修记录"_s, u"维修记录日期：自 启用系统 至 记帐最后一天"_s},
        {true, false, u"  "_s, u"统计日期：自 2024年01月01日 至 记帐最后一天"_s},
        {false, true, QString(), u"统计日期：自 启用系统 至 2024年03月31日"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.expected));
        EXPECT_EQ(str(dateRangeTitle(from, c.fromSet, to, c.toSet, c.title)), str(c.expected));
    }
}

TEST(amountInWords, SpellsEveryDigitWithItsUnit)
{
    struct Case {
        double amount;
        QString expected;
    };
    // Every place is spelled with its unit even when its digit is zero, as 20.07 shows, and whole
    // amounts end in 整. The amount is first rounded to two places, so 99.999 becomes 100.00 and
    // ends in 整. Infinity gives an empty string.
    const Case cases[] = {
        {5, u"伍元整"_s},
        {0, u"零元整"_s},
        {20.07, u"贰拾零元零角柒分"_s},
        {1234567890.12, u"壹十贰亿叁千肆佰伍拾陆万柒千捌佰玖拾零元壹角贰分"_s},
        {100.50, u"壹佰零拾零元伍角零分"_s},
        {123.00, u"壹佰贰拾叁元整"_s},
        {0.05, u"零元零角伍分"_s},
        {10000.00, u"壹万零千零佰零拾零元整"_s},
        {0.1, u"零元壹角零分"_s},
        {999999999999.99, u"玖千玖佰玖十玖亿玖千玖佰玖拾玖万玖千玖佰玖拾玖元玖角玖分"_s},
        // Two places, rounded half away from zero on the decimal value.
        {2.675, u"贰元陆角捌分"_s},
        {0.004, u"零元整"_s},
        {99.999, u"壹佰零拾零元整"_s},
        // Negative amounts are spelled with a leading 负; one that rounds to zero has none.
        {-1234.5, u"负壹千贰佰叁拾肆元伍角零分"_s},
        {-0.001, u"零元整"_s},
        // Beyond twelve whole digits the units go on in groups of four.
        {1000000000000.0, u"壹万零千零佰零十零亿零千零佰零拾零万零千零佰零拾零元整"_s},
        {std::numeric_limits<double>::infinity(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount);
        EXPECT_EQ(str(amountInWords(c.amount)), str(c.expected));
    }
}

TEST(TypedDates, TheUsualWrittenFormsAndImpossibleDates)
{
    struct Case {
        QString text;
        QDate date; // invalid: not a date
        bool wholeShape;
    };
    // parseTypedDate trims spaces and accepts dash, slash, dot, Chinese-unit and eight-digit
    // forms. looksLikeWholeDate checks only the shape, so 2025-02-30 has the shape but no date,
    // while a year-month or day-first text has neither.
    const Case cases[] = {
        {u"2025-06-15"_s, QDate(2025, 6, 15), true},
        {u"2024/7/9"_s, QDate(2024, 7, 9), true},
        {u"2024.07.09"_s, QDate(2024, 7, 9), true},
        {u"2024年7月9日"_s, QDate(2024, 7, 9), true},
        {u"2024年07月09"_s, QDate(2024, 7, 9), true},
        {u"20240709"_s, QDate(2024, 7, 9), true},
        {u" 2024-02-29 "_s, QDate(2024, 2, 29), true},
        // Whole dates that cannot be.
        {u"2025-02-30"_s, QDate(), true},
        {u"2025-13-01"_s, QDate(), true},
        {u"20250230"_s, QDate(), true},
        // Not a whole date.
        {u"2025-06"_s, QDate(), false},
        {u"202506"_s, QDate(), false},
        {u"15.06.2025"_s, QDate(), false},
        {QString(), QDate(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.text));
        EXPECT_EQ(parseTypedDate(c.text), c.date);
        EXPECT_EQ(looksLikeWholeDate(c.text), c.wholeShape);
    }
}

} // namespace
