/*
 * Turns the built-in column definitions of a grid key into GridColumn values, and maps stored
 * alignments to Qt flags. fromDef copies each definition field by field and derives the no-date
 * rule from the definition's display format.
 */
#include "grids/gridcolumn.h"

using namespace Qt::StringLiterals;

namespace
{

// A display format that writes a year or a day is a date format; a time-of-day format is not.
bool isDateFormat(QStringView format)
{
    return format.contains(u"yy"_s, Qt::CaseInsensitive) || format.contains(u"dd"_s, Qt::CaseInsensitive);
}

} // namespace

GridColumn GridColumn::fromDef(const GridColumnDef& def)
{
    GridColumn c;
    c.fieldName = def.fieldName.toString();
    c.caption = def.caption.toString();
    c.width = def.width;
    c.visible = def.visible;
    c.readOnly = def.readOnly;
    c.alignment = def.alignment;
    c.displayFormat = def.displayFormat.toString();
    c.footerValue = def.footerValue.toString();
    c.footerType = def.footerType;
    // For example "yyyy-MM-dd" turns the rule on, while "hh:mm" and "#,##0.00" leave it off.
    c.dateRule = isDateFormat(def.displayFormat);
    return c;
}

GridColumns builtinColumns(QStringView key)
{
    GridColumns columns;
    for (const GridColumnDef& def : builtinGridColumns(key))
        columns << GridColumn::fromDef(def);
    return columns;
}

Qt::Alignment toQtAlignment(GridAlign alignment)
{
    switch (alignment) {
    case GridAlign::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case GridAlign::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case GridAlign::Left:
        break;
    }
    // Left, and any value the switch does not name, ends here and is drawn left-aligned.
    return Qt::AlignLeft | Qt::AlignVCenter;
}
