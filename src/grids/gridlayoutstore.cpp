/*
 * Loads a grid's column layout from cfg_Grid rows, saves it back, and can ask before saving; the
 * rows are keyed by grid name and field name. Loading reads the rows in F_Order and replaces the
 * grid's columns only when at least one row came back. Saving writes each column of grid.columns()
 * inside one transaction, and the column's position in that list becomes F_Order, so a later load
 * restores the on-screen order. Both report a failed statement through the prompter.
 */
#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

// Decides the no-date rule from a display format: the first unquoted 0 or # makes it a number
// format, and otherwise any unquoted y, m, d, h, n or s makes it a date format. For example "0.00"
// gives false, while "yyyy-mm-dd" and "hh:nn" give true. An empty format, or one holding only
// quoted text, gives false.
bool isDateFormat(QStringView format)
{
    // Number formats always hold a digit placeholder; date formats are made of the date and time
    // letters. Quoted text is literal in both.
    bool quoted = false;
    QChar quote;
    bool dateLetter = false;
    for (const QChar c : format) {
        if (quoted) {
            if (c == quote)
                quoted = false;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quoted = true;
            quote = c;
            continue;
        }
        if (c == u'0' || c == u'#')
            return false;
        switch (c.toLower().unicode()) {
        case u'y':
        case u'm':
        case u'd':
        case u'h':
        case u'n':
        case u's':
            dateLetter = true;
            break;
        default:
            break;
        }
    }
    return dateLetter;
}

void loadGridLayout(Database& database, DataGrid& grid, const QString& key)
{
    QSqlQuery q;
    // The key matches without regard to letter case: the text columns compare that way on both
    // engines.
    if (!database.run(q,
            u"select F_FieldName, F_Caption, F_Width, F_Visible, F_ReadOnly, F_Alignment, "
            "F_DisplayFormat, F_FooterValue, F_FooterType from cfg_Grid "
            "where F_name = :key and F_FieldName <> '' order by F_Order"_s,
            {{u"key"_s, key}})) {
        database.prompter().showMessage(DbMessages::operationFailed(), MessKind::Error);
        return;
    }
    GridColumns columns;
    while (q.next()) {
        GridColumn c;
        c.fieldName = q.value(0).toString();
        c.caption = q.value(1).toString();
        c.width = q.value(2).toInt();
        c.visible = q.value(3).toBool();
        c.readOnly = q.value(4).toBool();
        const int align = q.value(5).toInt();
        // Codes other than 1 and 2 fall back to left alignment, and that includes a null, since it
        // reads as 0. The footer type below maps the same way, falling back to None.
        c.alignment = align == 1 ? GridAlign::Center : align == 2 ? GridAlign::Right : GridAlign::Left;
        c.displayFormat = q.value(6).toString();
        c.footerValue = q.value(7).toString();
        const int footer = q.value(8).toInt();
        c.footerType = footer == 1 ? FooterType::Text : footer == 2 ? FooterType::Sum : FooterType::None;
        c.dateRule = isDateFormat(c.displayFormat);
        columns << c;
    }
    // When no rows exist under the key, the grid keeps its current columns instead of being
    // emptied.
    if (columns.isEmpty())
        return;
    grid.setColumns(columns);
}

bool saveGridLayout(Database& database, DataGrid& grid, const QString& key)
{
    const GridColumns columns = grid.columns();
    // The statement outlives the transaction, so a failed one is released after the rollback.
    QSqlQuery q;
    DbTransaction transaction(database);
    // If the transaction did not start, the loop is skipped and the failure message shows.
    // Otherwise the first failed update stops the loop and the commit is skipped.
    bool ok = transaction.started();
    for (int i = 0; ok && i < columns.size(); ++i) {
        const GridColumn& c = columns.at(i);
        // A column whose field has no row under the key updates nothing; no row is ever inserted.
        ok = database.run(q,
            u"update cfg_Grid set F_Caption = :caption, F_Width = :width, F_ReadOnly = :readOnly, "
            "F_Visible = :visible, F_Order = :position, F_Alignment = :alignment, "
            "F_DisplayFormat = :format, F_FooterValue = :footerValue, F_FooterType = :footerType "
            "where F_name = :key and F_FieldName = :field"_s,
            {
                {u"caption"_s, c.caption},
                {u"width"_s, c.width},
                {u"readOnly"_s, c.readOnly},
                {u"visible"_s, c.visible},
                {u"position"_s, i},
                {u"alignment"_s, static_cast<int>(c.alignment)},
                {u"format"_s, c.displayFormat},
                {u"footerValue"_s, c.footerValue},
                {u"footerType"_s, static_cast<int>(c.footerType)},
                {u"key"_s, key.toLower()},
                {u"field"_s, c.fieldName},
            });
    }
    if (ok)
        ok = transaction.commit();
    if (!ok)
        database.prompter().showMessage(DbMessages::operationFailed(), MessKind::Error);
    return ok;
}

void askAndSaveGridLayout(Database& database, DataGrid& grid, const QString& key)
{
    // Saves only when the question's answer comes back as 1; the save then reports its own
    // failure.
    if (database.prompter().showMessage(u"真的要保存当前网格设置吗？"_s, MessKind::Question) == 1)
        saveGridLayout(database, grid, key);
}
