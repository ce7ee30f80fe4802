/*
 * Turns numbers and date values into display text, amounts into Chinese capital numerals, and
 * typed text into dates. A number is first written as its 15 significant decimal digits by
 * toDecimal. roundTo then rounds those digits to the fraction placeholders of the section that
 * formatNumber picks by sign and zero, and renderSection lays them into that section's tokens as
 * read by parseSection. A date cell goes from toDateTime to renderDateTime, which cuts the format
 * into runs of letters and hands each run to renderDateLetters. amountInWords reuses formatNumber
 * with "0.00", and one regular expression serves both date readers.
 */
#include "core/formats.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// ---------------------------------------------------------------------------------------------
// Numbers

// A non-negative number as decimal digits: integer part without leading zeros (empty for zero)
// and fraction digits.
struct Decimal {
    // Never holds a sign or a point; an empty whole means zero units, and roundTo keeps whole free
    // of leading zeros.
    QString whole;
    QString fraction;

    // Empty parts count as zero, so a default Decimal is zero, and it stays zero after roundTo
    // pads its fraction with zeros.
    bool isZero() const
    {
        for (QChar c : whole)
            if (c != u'0')
                return false;
        for (QChar c : fraction)
            if (c != u'0')
                return false;
        return true;
    }
};

// The digits of a finite, non-negative double rounded to 15 significant digits. Fifteen digits
// is what a double holds reliably, so 2.675 (binary 2.67499999…) becomes 2.675 again and sums
// such as 0.1 + 0.2 lose their binary noise before any rounding to the format's places.
Decimal toDecimal(double magnitude)
{
    // Zero gives empty parts; roundTo and renderSection pad whatever digits the format requires.
    if (magnitude == 0.0)
        return {};
    // With 14 places the text has one digit before the point and 14 after, 15 significant digits
    // in all: 1234.5 gives 1.23450000000000e+03.
    const QString sci = QString::number(magnitude, 'e', 14); // d.dddddddddddddde±XX
    const qsizetype e = sci.indexOf(u'e');
    // The digits without the point, here 123450000000000, with exponent 3; the next loop strips
    // trailing zeros, leaving 12345.
    QString digits = sci.left(1) + sci.mid(2, e - 2);
    const int exponent = sci.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    // pointPos is the number of digits before the decimal point: 12345 with pointPos 4 is split by
    // the last branch into whole 1234 and fraction 5.
    const qsizetype pointPos = exponent + 1;
    Decimal d;
    // A magnitude below one: 0.00123 has exponent -3 and pointPos -2, so two zeros precede the
    // digits, giving fraction 00123.
    if (pointPos <= 0) {
        d.fraction = QString(-pointPos, u'0') + digits;
    } else if (pointPos >= digits.size()) {
        // Digits that end before the point are filled with zeros: 1200 keeps digits 12 with
        // pointPos 4, giving whole 1200.
        d.whole = digits + QString(pointPos - digits.size(), u'0');
    } else {
        d.whole = digits.left(pointPos);
        d.fraction = digits.mid(pointPos);
    }
    return d;
}

// Rounds half away from zero (the number is a magnitude) to exactly `places` fraction digits.
Decimal roundTo(Decimal d, qsizetype places)
{
    // Too few digits are only padded, never rounded: fraction 5 with two places becomes 50.
    if (d.fraction.size() <= places) {
        d.fraction += QString(places - d.fraction.size(), u'0');
        return d;
    }
    // Only the first dropped digit decides. Because the digits are already the 15-digit decimal,
    // 2.675 to two places drops a 5, so 67 becomes 68.
    const bool up = d.fraction.at(places) >= u'5';
    d.fraction.truncate(places);
    if (up) {
        // The carry runs over whole and kept fraction as one string: 9.995 to two places gives
        // 999, every 9 turns to 0 and a 1 is prepended, so 1000 splits into whole 10 and fraction
        // 00.
        QString all = d.whole + d.fraction;
        qsizetype i = all.size() - 1;
        for (; i >= 0; --i) {
            if (all[i] == u'9') {
                all[i] = u'0';
            } else {
                all[i] = QChar(all[i].unicode() + 1);
                break;
            }
        }
        // i below zero means every digit carried, the empty string included: 0.5 to no places has
        // nothing to increment and becomes whole 1.
        if (i < 0)
            all.prepend(u'1');
        // The last places characters are the fraction; with zero places the fraction stays empty.
        d.whole = all.left(all.size() - places);
        d.fraction = all.right(places);
    }
    // Keeps the Decimal rule that the whole part has no leading zeros.
    qsizetype lead = 0;
    while (lead < d.whole.size() && d.whole[lead] == u'0')
        ++lead;
    d.whole.remove(0, lead);
    return d;
}

// Splits a format into its ";" sections; a ";" inside quotes is text.
QStringList splitSections(QStringView format)
{
    // Starts with one empty section, so an empty format still yields one and formatNumber takes
    // the general path. Quote characters stay in the section text for parseSection to read.
    QStringList sections {QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    return sections;
}

// One section of a number format, read into its parts.
struct NumberSection {
    // Digit and point tokens carry no text; renderSection fills them from the counts below.
    enum Kind { Literal, IntDigit, Point, FracDigit };
    struct Token {
        Kind kind;
        QString text; // Literal only
    };
    QList<Token> tokens;
    int intPlaceholders = 0;
    int intRequired = 0; // placeholders from the leftmost "0" before the point up to the point
    int fracPlaceholders = 0;
    int fracRequired = 0; // placeholders up to the rightmost "0" after the point
    bool grouping = false;
};

// Reads one section left to right: "#,##0.0#" gives four IntDigit tokens with intRequired 1 and
// grouping on, a Point, then two FracDigit tokens with fracRequired 1.
NumberSection parseSection(QStringView section)
{
    NumberSection s;
    bool afterPoint = false;
    int firstIntZero = -1;
    // Consecutive literal characters, quoted or not, are appended to the last Literal token
    // instead of starting a new one.
    auto literal = [&s](QChar c) {
        if (s.tokens.isEmpty() || s.tokens.last().kind != NumberSection::Literal)
            s.tokens.append(NumberSection::Token {NumberSection::Literal, QString()});
        s.tokens.last().text.append(c);
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        // Copies up to the matching quote and leaves i on it, so the loop step skips it; an
        // unclosed quote makes the rest of the section literal.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            for (; j < section.size() && section[j] != c; ++j)
                literal(section[j]);
            i = j;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++s.fracPlaceholders;
                if (c == u'0')
                    s.fracRequired = s.fracPlaceholders;
                s.tokens.append(NumberSection::Token {NumberSection::FracDigit, QString()});
            } else {
                if (c == u'0' && firstIntZero < 0)
                    firstIntZero = s.intPlaceholders;
                ++s.intPlaceholders;
                s.tokens.append(NumberSection::Token {NumberSection::IntDigit, QString()});
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            s.tokens.append(NumberSection::Token {NumberSection::Point, QString()});
        } else if (c == u',') {
            if (!afterPoint)
                s.grouping = true;
        } else {
            literal(c);
        }
    }
    if (firstIntZero >= 0)
        s.intRequired = s.intPlaceholders - firstIntZero;
    return s;
}

QString renderSection(const NumberSection& s, const Decimal& rounded)
{
    // Required integer digits are zero-filled: 5 with "000" becomes 005, and zero (an empty whole)
    // becomes 0 with "0" but stays empty with "#".
    QString whole = rounded.whole;
    if (whole.size() < s.intRequired)
        whole.prepend(QString(s.intRequired - whole.size(), u'0'));
    QString fraction = rounded.fraction;
    // Optional trailing zeros are removed: 1.50 with "0.0#" keeps fraction 5, because only the
    // first place is required.
    while (fraction.size() > s.fracRequired && fraction.endsWith(u'0'))
        fraction.chop(1);

    const qsizetype n = whole.size();
    QString out;
    // Digit p counts from the right of the integer part, 0 being the units.
    auto emitDigit = [&](qsizetype p) {
        out += whole[n - 1 - p];
        // A comma follows each digit whose place is a nonzero multiple of three: 1234567 gets one
        // after 1 (place 6) and after 4 (place 3), giving 1,234,567.
        if (s.grouping && p > 0 && p % 3 == 0)
            out += u',';
    };
    auto emitFrom = [&](qsizetype top, qsizetype bottom) {
        for (qsizetype p = top; p >= bottom; --p)
            emitDigit(p);
    };
    // With integer placeholders the IntDigit tokens write the integer part, so the point and
    // fraction tokens must not write it again.
    bool wholeDone = s.intPlaceholders > 0;
    int intIndex = s.intPlaceholders;
    int fracIndex = 0;
    for (const NumberSection::Token& t : s.tokens) {
        switch (t.kind) {
        case NumberSection::Literal:
            out += t.text;
            break;
        case NumberSection::IntDigit: {
            // Placeholders are met left to right, so k counts down to this placeholder's place
            // from the right. 12345 with "0" makes the only placeholder emit 1234 first, then 5.
            const int k = --intIndex;
            // The leftmost placeholder also takes every digit the format has no place for.
            if (k == s.intPlaceholders - 1)
                emitFrom(n - 1, k + 1);
            // Placeholders past the padded digits write nothing: 5 with "##0" writes only at k 0.
            if (k < n)
                emitDigit(k);
            break;
        }
        case NumberSection::Point:
        case NumberSection::FracDigit:
            // A format without integer placeholders (".00") still shows the integer digits.
            if (!wholeDone) {
                emitFrom(n - 1, 0);
                wholeDone = true;
            }
            if (t.kind == NumberSection::Point) {
                // The point appears only when digits remain after trimming, so 2.00 with "0.##"
                // shows 2. Fraction placeholders beyond the remaining digits write nothing.
                if (!fraction.isEmpty())
                    out += u'.';
            } else {
                if (fracIndex < fraction.size())
                    out += fraction[fracIndex];
                ++fracIndex;
            }
            break;
        }
    }
    return out;
}

QString generalNumber(double value)
{
    const double magnitude = std::abs(value);
    if (magnitude == 0.0)
        return u"0"_s;
    if (magnitude >= 1e15 || magnitude < 1e-5)
        return QString::number(value, 'g', 15);
    const Decimal d = toDecimal(magnitude);
    QString out = d.whole.isEmpty() ? u"0"_s : d.whole;
    if (!d.fraction.isEmpty())
        out += u'.' + d.fraction;
    return value < 0 ? u"-"_s + out : out;
}

// ---------------------------------------------------------------------------------------------
// Dates

const QString kDateFormat = u"yyyy-MM-dd"_s;
const QString kTimeFormat = u"hh:mm:ss"_s;
const QString kShortTimeFormat = u"hh:mm"_s;

// Zero-pads to two digits: year 2005 with yy gives 05.
QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

bool startsWithCi(QStringView text, qsizetype at, QStringView what)
{
    return text.mid(at).startsWith(what, Qt::CaseInsensitive);
}

// One run of a format letter (token repeated run times) of a date format; literal is the run as
// written, for letters that mean nothing.
QString renderDateLetters(
    QChar token, qsizetype run, const QDateTime& dt, bool twelveHour, QStringView literal)
{
    const QDate date = dt.date();
    const QTime time = dt.time();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The run length picks the form; letters that none of these cases handle come back exactly as
    // written, case included.
    switch (token.unicode()) {
    case 'y':
        return run <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year());
    // Three m give the short Chinese month name, four or more the long one.
    case 'm':
        if (run == 1)
            return QString::number(date.month());
        else if (run == 2)
            return twoDigits(date.month());
        else
            return chinese.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    // Up to two d give the day number, three and four the weekday name, five the ISO date and six
    // or more the date with 年月日.
    case 'd':
        if (run == 1)
            return QString::number(date.day());
        else if (run == 2)
            return twoDigits(date.day());
        else if (run <= 4)
            return chinese.dayName(date.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        else if (run == 5)
            return date.toString(kDateFormat);
        else
            return date.toString(u"yyyy年M月d日"_s);
    case 'h': {
        int hour = time.hour();
        // Twelve-hour clock: hours 0 and 12 show as 12, hour 13 as 1.
        if (twelveHour) {
            hour %= 12;
            if (hour == 0)
                hour = 12;
        }
        return run == 1 ? QString::number(hour) : twoDigits(hour);
    }
    case 'n':
        return run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
    case 's':
        return run == 1 ? QString::number(time.second()) : twoDigits(time.second());
    // Fewer than three z give the milliseconds unpadded, such as 5; three or more give 005.
    case 'z':
        return run < 3 ? QString::number(time.msec()) : QString::number(time.msec()).rightJustified(3, u'0');
    case 't':
        return time.toString(run == 1 ? kShortTimeFormat : kTimeFormat);
    // c gives the date alone at midnight, otherwise the date and the time with seconds.
    case 'c': {
        QString text = date.toString(kDateFormat);
        if (time != QTime(0, 0))
            text += u' ' + time.toString(kTimeFormat);
        return text;
    }
    default:
        return literal.toString();
    }
}

// Writes a date-time in a date format of the grid columns (see the header for the letters).
QString renderDateTime(const QDateTime& dt, QStringView format)
{
    const QTime time = dt.time();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The twelve-hour clock applies to every h in the format as soon as any AM/PM marker appears
    // anywhere in it.
    const bool twelveHour = format.contains(u"am/pm", Qt::CaseInsensitive)
        || format.contains(u"a/p", Qt::CaseInsensitive) || format.contains(u"ampm", Qt::CaseInsensitive);

    QString out;
    QChar lastLetter;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        // Quoted text is copied as it stands; i then jumps past the closing quote.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < format.size() && format[j] != c)
                out += format[j++];
            i = j + 1;
            continue;
        }
        // am/pm and a/p write their own letters as typed: AM/PM gives AM before noon and PM from
        // noon on, and a/p gives a or p. ampm uses the Chinese locale texts instead.
        if (startsWithCi(format, i, u"am/pm")) {
            const bool pm = time.hour() >= 12;
            const QStringView spec = format.mid(i, 5);
            out += spec.mid(pm ? 3 : 0, 2);
            i += 5;
            continue;
        }
        if (startsWithCi(format, i, u"a/p")) {
            out += format[i + (time.hour() >= 12 ? 2 : 0)];
            i += 3;
            continue;
        }
        if (startsWithCi(format, i, u"ampm")) {
            out += time.hour() >= 12 ? chinese.pmText() : chinese.amText();
            i += 4;
            continue;
        }
        // A run is the same letter in either case, so Mm counts as one run of two.
        QChar token = c.toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == token)
            ++run;
        // Only Latin letters are format letters; everything else, 年 and 月 included, is text.
        if (token < u'a' || token > u'z') {
            // Non-letters are taken one character at a time.
            out += c == u'/' ? QChar(u'-') : c;
            ++i;
            continue;
        }
        // m directly after an h run is minutes. lastLetter ignores non-letters, so the colon in
        // hh:mm does not break the link, but in hh:nn:mm the last run is months again.
        if (token == u'm' && lastLetter == u'h')
            token = u'n';
        lastLetter = token;
        out += renderDateLetters(token, run, dt, twelveHour, format.mid(i, run));
        i += run;
    }
    return out;
}

// A cell value as a date-time; invalid when it is none.
QDateTime toDateTime(const QVariant& value)
{
    // Null and invalid values, and types other than date, date-time and text, give an invalid
    // date-time.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        // Exactly ten characters are read as a date at midnight. In a longer text the space at
        // position 10 becomes T so the ISO reader accepts it.
        if (text.size() == 10)
            return QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        QString iso = text;
        if (iso.size() > 10 && iso[10] == u' ')
            iso[10] = u'T';
        return QDateTime::fromString(iso, Qt::ISODateWithMs);
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Amounts in words

QString unitOf(qsizetype u)
{
    // u counts places from the right starting at -2, so the table is indexed from 分: u 0 is 元, u 4
    // is 万 and u 8 is 亿.
    static const QString units[] = {u"分"_s, u"角"_s, u"元"_s, u"拾"_s, u"佰"_s, u"千"_s, u"万"_s, u"拾"_s,
        u"佰"_s, u"千"_s, u"亿"_s, u"十"_s, u"佰"_s, u"千"_s};
    if (u <= 11)
        return units[u + 2];
    // Past the table the places go on in groups of four: 万亿, 拾万亿 … 亿亿.
    switch (u % 4) {
    // Beyond the table, u 12 gives 万 and u 16 gives 亿, with 拾, 佰 and 千 between.
    case 0:
        return u % 8 == 0 ? u"亿"_s : u"万"_s;
    case 1:
        return u"拾"_s;
    case 2:
        return u"佰"_s;
    default:
        return u"千"_s;
    }
}

} // namespace

// Negative decimals count as none. Decimals 3 give "0.###" for kind 1 and "￥,0.00#" for kinds 2
// and 3; with decimals 0 the bare point is left out when rendering.
QString makeNumberFormat(int decimals, int kind)
{
    const int n = std::max(decimals, 0);
    switch (kind) {
    case 1:
        return u"0."_s + QString(n, u'#');
    case 2:
    case 3: {
        QString format = u"￥,0."_s;
        for (int i = 0; i < n; ++i)
            format += i < 2 ? u'0' : u'#';
        return format;
    }
    default:
        return {};
    }
}

QString formatNumber(double value, QStringView format)
{
    // Infinity and NaN bypass the formats entirely.
    if (!std::isfinite(value))
        return QString::number(value);
    const QStringList sections = splitSections(format);
    if (sections.first().isEmpty())
        return generalNumber(value);

    const bool negative = value < 0;
    // A negative value uses its own section only when that section exists and is non-empty; the
    // chosen section's fraction placeholders set the rounding.
    const bool ownNegative = negative && sections.size() > 1 && !sections[1].isEmpty();
    NumberSection section = parseSection(ownNegative ? sections[1] : sections[0]);
    Decimal rounded = roundTo(toDecimal(std::abs(value)), section.fracPlaceholders);
    // A value that rounds to zero loses its sign. It takes the zero section if there is one, or
    // the first section when the negative section had been chosen, re-rounded from zero to that
    // section's places: -0.004 with "0.00;(0.00)" gives 0.00.
    if (rounded.isZero()) {
        const bool ownZero = sections.size() > 2 && !sections[2].isEmpty();
        if (ownZero || ownNegative) {
            section = parseSection(ownZero ? sections[2] : sections[0]);
            rounded = roundTo(Decimal {}, section.fracPlaceholders);
        }
        return renderSection(section, rounded);
    }
    const QString text = renderSection(section, rounded);
    // Only output from the first section gets the minus; an own negative section shows whatever
    // signs it contains.
    return negative && !ownNegative ? u"-"_s + text : text;
}

bool isNoDate(const QDate& date)
{
    return !date.isValid() || date < firstShownDate();
}

QString formatDateCell(const QVariant& value, QStringView format)
{
    const QDateTime dt = toDateTime(value);
    if (!dt.isValid() || isNoDate(dt.date()))
        return {};
    // An empty format becomes c: the date, plus the time when it is not midnight.
    return renderDateTime(dt, format.isEmpty() ? QStringView(u"c") : format);
}

QString dateRangeTitle(const QDate& from, bool fromSet, const QDate& to, bool toSet, const QString& title)
{
    const QString dateFormat = u"yyyy年MM月dd日"_s;
    const QString head = title.trimmed().isEmpty() ? u"统计"_s : title;
    const QString fromText = fromSet ? from.toString(dateFormat) : u"启用系统"_s;
    const QString toText = toSet ? to.toString(dateFormat) : u"记帐最后一天"_s;
    return head + u"日期：自 "_s + fromText + u" 至 "_s + toText;
}

QString amountInWords(double x)
{
    if (!std::isfinite(x))
        return {};
    static const QString numerals = u"零壹贰叁肆伍陆柒捌玖"_s;
    // Two decimals of the magnitude without grouping: 100.5 gives 100.50.
    const QString s = formatNumber(std::abs(x), u"0.00");
    QString words;
    qsizetype u = -2;
    bool nonZero = false;
    // Digits are read from the right, with u starting at 分: 100.50 builds 零分, 伍角, 零元, 零拾, 壹佰, so
    // the words read 壹佰零拾零元伍角零分.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar d = s[i];
        if (d == u'.')
            continue;
        const int digit = d.unicode() - '0';
        nonZero = nonZero || digit != 0;
        words.prepend(numerals[digit] + unitOf(u));
        ++u;
    }
    // Numeral and unit are one character each, so chopping four removes 零角零分: 100 gives 壹佰零拾零元整.
    if (s.endsWith(u"00")) {
        words.chop(4);
        words += u"整"_s;
    }
    // A negative amount that rounds to 0.00 gets no 负.
    return x < 0 && nonZero ? u"负"_s + words : words;
}

namespace
{
const QRegularExpression& wholeDatePattern()
{
    // Built once and shared. Group 1 is the year, then month and day come in groups 2–3 (separated
    // by -, / or .), 4–5 (年 and 月, 日 optional) or 6–7 (eight digits in a row).
    static const QRegularExpression pattern(
        u"^(\\d{4})(?:[-/.](\\d{1,2})[-/.](\\d{1,2})|年(\\d{1,2})月(\\d{1,2})日?|(\\d{2})(\\d{2}))$"_s);
    return pattern;
}
} // namespace

bool looksLikeWholeDate(QStringView text)
{
    return wholeDatePattern().match(text.trimmed().toString()).hasMatch();
}

QDate parseTypedDate(QStringView text)
{
    const QRegularExpressionMatch m = wholeDatePattern().match(text.trimmed().toString());
    if (!m.hasMatch())
        return {};
    // The month and day are in the second and third, fourth and fifth, or sixth and seventh group.
    for (int group = 2; group <= 6; group += 2) {
        if (m.hasCaptured(group))
            return QDate(m.captured(1).toInt(), m.captured(group).toInt(), m.captured(group + 1).toInt());
    }
    return {};
}
