#pragma once

#include <QStringView>
#include <span>

// One definition of every table for both engines; the dialect spells the column types.

enum class ColumnKind {
    Key, // auto number row key
    Text, // text(n); compared without regard to letter case
    Memo, // long text; compared without regard to letter case
    Double, // money, quantities
    Long, // 32-bit integer
    Bool, // yes/no
    Date, // date and time
};

struct ColumnDef {
    QStringView name;
    ColumnKind kind;
    int width = 0; // text(n); 0 = unbounded
    bool notNull = false;
};

struct TableDef {
    QStringView name;
    std::span<const ColumnDef> columns;
};

struct IndexDef {
    QStringView name;
    QStringView table;
    QStringView columns; // comma separated
    bool unique = false;
    int sinceVersion = 1; // the schema version that added it; an upgrade to that version creates it
    bool serverOnly = false; // made on PostgreSQL alone: SQLite has another index that serves its purpose
};

std::span<const TableDef> schemaTables();
std::span<const IndexDef> schemaIndexes();
const TableDef* findTable(QStringView name); // without regard to letter case

// The tables whose rows carry a version, so that a save can tell when another workstation changed
// the row since it was read: F_version (raised by every update), F_changedBy and F_changedAt (the
// operator and time of the last update). They end every one of these tables.
std::span<const QStringView> versionedTables();
std::span<const ColumnDef> rowVersionColumns();

// The customer fields the main list searches, and how: contains-searches match anywhere in the text,
// prefix searches from its start. The engines index them for these searches. Texts of one or two
// characters have an index of their own (SQLite) over the contains-searched fields that hold words;
// codes and numbers, where such a text is found in most rows, are read in list order.
struct SearchColumn {
    QStringView field;
    bool contains;
    bool shortTexts = false;
};
std::span<const SearchColumn> clientSearchColumns();
