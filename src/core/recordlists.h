#pragma once

#include "core/clientlist.h"

#include <QDate>
#include <QList>
#include <QString>

// The lists of service records (repairs 0, follow-up visits 1, complaints 2): what each list
// searches and groups by, and the statements it runs. No widgets here.

struct RecordSearchField {
    QString caption;
    QString field;
    bool prefix = false; // a prefix match instead of a contains match
};

struct RecordCategoryField {
    QString caption;
    QString field;
    bool skipEmpty = false; // empty values get no row in the category list
};

struct RecordListDef {
    QString table;
    QString dateField;
    QString layoutKey;
    QString caption; // window caption
    QString dateCaption; // caption in front of the date range
    QString exportTitle;
    QList<RecordSearchField> searchFields;
    QList<RecordCategoryField> categories; // empty: the list has no category side list
};

// The definition of a kind (0 repairs, 1 follow-ups, 2 complaints).
const RecordListDef& recordListDefinition(int kind);

// The filter bar of a record list as the operator has set it.
struct RecordListFilter {
    bool fromSet = false;
    QDate from;
    bool toSet = false;
    QDate to;
    int searchType = -1; // index into searchFields; -1 none chosen
    QString searchText;
    int categoryKind = 0; // index into categories
    bool allCategories = true;
    QString category;
};

// The list's statement: every field of the kind's table, ordered by its date. Dates compare whole
// days; every value is bound.
SqlStatement buildRecordListStatement(int kind, const RecordListFilter& filter);

// The values offered in the category list of a kind (column F_name, in order; empty and missing
// values fold into one empty value unless the category skips them).
SqlStatement recordCategoryStatement(int kind, int categoryKind);
