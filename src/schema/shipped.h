#pragma once

#include <QStringView>
#include <span>

// The contents a new database is created with, and the built-in columns of every grid key (the
// windows build their grids from the same rows, so a new database and a window without a stored
// layout look alike).

struct ShippedLimit {
    QStringView code; // "101" … "504"
    QStringView name; // display name; the key by which OperLimit refers to it
    bool offered; // F_flag: offered in the operator administration window
};

enum class GridAlign { Left = 0, Center = 1, Right = 2 };
enum class FooterType { None = 0, Text = 1, Sum = 2 };

struct GridColumnDef {
    QStringView fieldName;
    QStringView caption;
    int width;
    bool visible;
    bool readOnly;
    GridAlign alignment;
    QStringView displayFormat;
    QStringView footerValue;
    FooterType footerType;
};

struct GridLayoutDef {
    QStringView key; // as the windows spell it, e.g. "clientmain", "GCKFdetailTJ"
    std::span<const GridColumnDef> columns;
};

struct ImportMapDef {
    QStringView targetField; // S_Field, a t_client field
    QStringView caption; // F_FieldName
    int flag; // F_iFlag
    QStringView excelField; // F_Field, usually empty
};

std::span<const ShippedLimit> shippedLimits();
// The 15 KeyValue texts in F_ID order.
std::span<const QStringView> shippedKeyValues();
std::span<const GridLayoutDef> builtinGridLayouts();
// The built-in columns of one grid key (compared without regard to letter case); empty when unknown.
std::span<const GridColumnDef> builtinGridColumns(QStringView key);
std::span<const ImportMapDef> shippedImportMap();
