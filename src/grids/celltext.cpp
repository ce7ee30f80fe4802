/*
 * Turns a cell value into its display string. Nulls and yes/no values become empty, date values
 * and text shaped like a stored date go through dateText, numbers go through formatNumber with the
 * column's display format, and anything else uses QVariant::toString.
 */
#include "grids/celltext.h"

#include "core/formats.h"
#include "schema/dialect.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace
{

// Dates are stored on SQLite as "yyyy-MM-dd hh:mm:ss" text.
bool looksLikeStoredDate(const QVariant& v)
{
    // Only checks the shape of the 19 characters: '-' at 4 and 7, a space at 10, ':' at 13 and 16,
    // and digits everywhere else. The digits are not range-checked, so "2024-99-99 99:99:99"
    // passes.
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString();
    if (s.size() != 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        const QChar c = s[i];
        const bool digit = c >= u'0' && c <= u'9';
        switch (i) {
        case 4:
        case 7:
            if (c != u'-')
                return false;
            break;
        case 10:
            if (c != u' ')
                return false;
            break;
        case 13:
        case 16:
            if (c != u':')
                return false;
            break;
        default:
            if (!digit)
                return false;
        }
    }
    return true;
}

// A display format that writes a date or a time of day.
bool writesDateOrTime(const QString& format)
{
    // A plain substring test in either case, so any format containing "yy", "dd" or "hh" counts.
    return format.contains(u"yy"_s, Qt::CaseInsensitive) || format.contains(u"dd"_s, Qt::CaseInsensitive)
        || format.contains(u"hh"_s, Qt::CaseInsensitive);
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A column with the date rule leaves all the work to formatDateCell. Without the rule, a no-date
// value is still printed, with a date-only format when its time is midnight and with seconds
// otherwise, unless the column has a format of its own.
QString dateText(const GridColumn& column, const QVariant& v)
{
    if (column.dateRule)
        return formatDateCell(v, column.displayFormat);
    const QDateTime dt = SqlDialect::readDateTime(v);
    if (dt.isValid() && isNoDate(dt.date())) {
        // Only columns with the date rule hide the no-date value.
        QString format = column.displayFormat;
        if (format.isEmpty())
            format = dt.time() == QTime(0, 0) ? u"yyyy-MM-dd"_s : u"yyyy-MM-dd hh:mm:ss"_s;
        return dt.toString(format);
    }
    return formatDateCell(v, column.displayFormat);
}

} // namespace

QString cellText(const GridColumn& column, bool boolField, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (boolField || value.typeId() == QMetaType::Bool)
        return {}; // shown as a check mark
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return dateText(column, value);
    // Text is read as a date only when the column could show one: it has the date rule, has no
    // format, or has a date or time format. A column with a number format shows such text as it
    // is.
    if ((column.dateRule || column.displayFormat.isEmpty() || writesDateOrTime(column.displayFormat))
        && looksLikeStoredDate(value))
        return dateText(column, value);
    if (isNumber(value))
        return formatNumber(value.toDouble(), column.displayFormat);
    return value.toString();
}
