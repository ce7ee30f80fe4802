#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>

// Display formats of numbers and dates, the date-range line of reports and amounts in Chinese
// capital numerals. Pure functions: no database, no widgets, and never the desktop's regional
// settings.

// The numeric display formats of the custom settings: kind 1 for quantities ("0." and n "#"),
// kinds 2 (unit prices) and 3 (money) "￥,0." and n places of which the first two are required.
// Any other kind gives an empty text.
QString makeNumberFormat(int decimals, int kind);

// Renders a number with a display format as the grid cells, footers and number boxes show it.
//   "0"  a digit always shown;  "#"  a digit shown only when significant;
//   "."  the decimal point, left out when no decimal digit follows it in the output;
//   ","  anywhere before the point: group the thousands with ",";
//   '…' or "…"  literal text; any other character is copied as it stands.
// Up to three sections separated by ";": positive, negative, zero. A negative value formatted with
// the first section gets a "-" in front of the whole text; with its own section it gets none.
// An empty section falls back to the first one. A value that rounds to zero shows no sign and
// takes the zero section when there is one.
// Rounding is half away from zero on the value's decimal digits (15 significant digits, as the
// value would be written out), so 2.675 with "0.00" gives 2.68 although the binary double lies
// just below it.
// An empty format (or an empty first section) writes the value with up to 15 significant digits
// in plain decimal notation, without grouping; only magnitudes from 1e15 up or below 1e-5 fall
// back to exponent notation.
// Exponent placeholders ("E+00") are not supported: they are copied as literal text. A section
// without any digit placeholder or point writes its literal text only.
QString formatNumber(double value, QStringView format);

// The no-date rule: editors store 1900-08-14 for a date that was left out, and every date before
// 1901-08-14 counts as no date and shows blank in lists and reports.
inline QDate noDate()
{
    return QDate(1900, 8, 14);
}
// The first date that is shown.
inline QDate firstShownDate()
{
    return QDate(1901, 8, 14);
}
// The open upper bound of date-range filters.
inline QDate openEndDate()
{
    return QDate(3000, 8, 14);
}
// True for an invalid date and any date before 1901-08-14.
bool isNoDate(const QDate& date);

// A date typed or written as text in the usual forms: "2024-07-09", "2024/7/9", "2024.7.9",
// "2024年7月9日" and "20240709" (blanks around it ignored). Invalid for anything else, an impossible
// date ("2025-02-30") included.
QDate parseTypedDate(QStringView text);
// True when the text has the shape of a whole date in one of those forms, possible or not.
bool looksLikeWholeDate(QStringView text);

// The text of a date cell: blank for a null or unreadable value and for no date, otherwise the
// value formatted with the column's date format. The format letters are read case-insensitively:
// y, m (minutes right after an h), d, h, n (minutes), s, z, "am/pm", "a/p", "ampm", t/tt and c;
// "/" writes the date separator "-", quoted text is literal. Both "yyyy-MM-dd hh:nn:ss" and
// "yyyy-mm-dd hh:mm:ss" therefore mean the same. An empty format writes "yyyy-MM-dd", followed by
// " hh:nn:ss" when the value has a time of day. The value may be a date, a date-time or a text
// in ISO form ("2024-03-05", "2024-03-05 10:20:30", "2024-03-05T10:20:30").
QString formatDateCell(const QVariant& value, QStringView format);

// The date-range line of a report: title (or "统计" when blank), "日期：自 ", the from date or
// "启用系统", " 至 ", the to date or "记帐最后一天"; dates as "yyyy年MM月dd日".
QString dateRangeTitle(const QDate& from, bool fromSet, const QDate& to, bool toSet, const QString& title);

// An amount of money in Chinese capital numerals, every digit with its unit and zeros spelled
// out ("壹佰零拾零元伍角零分"), "整" in place of 零角零分. A negative amount starts with "负".
// Digits beyond the twelfth whole digit continue the units in groups of four (万, 亿).
// Infinity and NaN give an empty text.
QString amountInWords(double x);
// The name under which report templates call amountInWords.
inline QString amountInWordsFunctionName()
{
    return QStringLiteral("MoneyMinToBig");
}
