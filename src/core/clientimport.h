#pragma once

#include "core/workbook.h"
#include "schema/tables.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class Database;

// Customers imported from a sheet: which fields a sheet column may fill (cfg_import), the mapping of
// columns to fields (remembered per sheet layout), every row checked before anything is written,
// duplicates of customers already in the archive found, and the good rows written in one
// transaction. No widgets here: the import wizard and quimbrel-admin share it.

// A field of t_client that an import may fill.
struct ImportField {
    QString field; // e.g. "F_name"
    QString caption; // e.g. "用户名称"
    QString defaultColumn; // cfg_import F_Field: the sheet column that fills it by default; may be empty
    ColumnKind kind = ColumnKind::Text;
    int width = 0; // longest text the column takes; 0 unbounded
};

// The fields offered for t_client (cfg_import rows switched on), in their stored order. False after
// a failure the data module reported.
bool loadImportFields(Database& database, QList<ImportField>& fields);

// For each field (same order as the fields), the title of the sheet column that fills it, or empty.
using ImportMapping = QStringList;

// The mapping proposed for a sheet: the one remembered for this layout (the same set of titles) when
// there is one; otherwise per field its default column when the sheet has it, else a column titled
// like its caption or its field name (blanks and letter case ignored).
ImportMapping proposeMapping(const QList<ImportField>& fields, const QStringList& titles);
// Remembers the mapping for the sheet's layout, for this workstation (importmappings.json in the
// home folder, written whole or not at all).
bool rememberMapping(const QList<ImportField>& fields, const QStringList& titles,
    const ImportMapping& mapping, QString* error);
// The same mapping read from a file of lines "caption or field = column title" (for quimbrel-admin
// --mapping); unknown fields or columns are errors.
bool readMappingFile(const QString& path, const QList<ImportField>& fields, const QStringList& titles,
    ImportMapping& mapping, QString* error);

enum class DuplicateAction { Skip, Update, Add };

// One sheet row on its way in.
struct ImportRow {
    int sourceRow = 0; // row number in the sheet, as the spreadsheet shows it
    QStringList texts; // per mapped field: the text shown and edited in the preview
    // Per mapped field: why the text cannot be written, empty when fine; no entries at all while the
    // row has no problem (a large sheet's rows mostly have none).
    QStringList problems;
    qint64 existingId = 0; // the customer this row duplicates, when it does
    int duplicateOfRow = -1; // an earlier row of the sheet with the same key
    QString duplicateReason; // "合同编号 C001 已存在" and the like
    bool hasProblem() const { return !problems.isEmpty(); }
    QString problem(int column) const { return problems.value(column); }
    bool isDuplicate() const { return existingId > 0 || duplicateOfRow >= 0; }
};

// Every row of a sheet under one mapping, checked. Editing a cell checks it again.
class ImportPlan
{
public:
    ImportPlan(Database& database, QList<ImportField> fields);

    // Converts and checks every row (rows blank in every column are left out); finds duplicates.
    // False with error() when the mapping cannot be used (no column for 用户名称, a column the sheet
    // lacks), when cancelled (error() empty) or after a failure the data module reported.
    bool build(const SheetData& sheet, const ImportMapping& mapping, const WorkbookProgress& progress = {});
    const QString& error() const { return m_error; }

    // The fields that the mapping fills, in preview column order.
    const QList<ImportField>& columns() const { return m_columns; }
    const QList<ImportRow>& rows() const { return m_rows; }

    // Changes one cell's text and checks it (and the row's duplicate state) again.
    void setText(int row, int column, const QString& text);
    // The value to write from a row's text (for a row without a problem): made from the text when
    // written rather than kept beside it for every row.
    QVariant value(const ImportRow& row, int column) const;
    // Sets one column's text in many rows (indexes of rows(); others are passed over) and checks them
    // again, looking the duplicates up once for all of them.
    void setTexts(const QList<int>& rows, int column, const QString& text);
    // Drops rows from the import (indexes into rows()).
    void removeRows(QList<int> rows);

    struct Counts {
        int good = 0; // no problem, not a duplicate
        int faulty = 0; // at least one problem
        int duplicates = 0; // no problem, a duplicate
    };
    Counts counts() const;

private:
    void checkCell(ImportRow& row, int column) const;
    void setProblem(ImportRow& row, int column, const QString& problem) const;
    QString rowKey(const ImportRow& row) const;
    bool findExisting(const QList<int>& rows);
    void findDuplicates(const QList<int>& rows);

    Database& m_database;
    QList<ImportField> m_fields;
    QList<ImportField> m_columns;
    QList<ImportRow> m_rows;
    int m_codeColumn = -1;
    int m_nameColumn = -1;
    int m_phoneColumn = -1;
    int m_mobileColumn = -1;
    QString m_error;
};

// Checks one text for a field; gives the value to store, or a problem in Chinese.
QVariant importValue(const ImportField& field, const QString& text, QString* problem);
// The text a sheet cell shows in the preview for a field (dates as yyyy-MM-dd, numbers as shown).
QString importText(const ImportField& field, const WorkbookCell& cell);

struct ImportSummary {
    bool ok = false;
    bool cancelled = false;
    QString error; // why nothing was written
    int added = 0;
    int updated = 0;
    int skipped = 0; // duplicates skipped
    int refused = 0; // rows with a problem, not written
    struct Refused {
        int sourceRow;
        QString reason;
        QStringList texts;
    };
    QList<Refused> refusedRows;
};

// What writeImport would do with the plan under the action, without writing anything.
ImportSummary summarizeImport(const ImportPlan& plan, DuplicateAction action);

// Writes the rows without a problem in one transaction (with one log row); rows with a problem are
// refused and listed. Duplicates follow the action. A failure or cancel writes nothing.
ImportSummary writeImport(Database& database, const ImportPlan& plan, DuplicateAction action,
    const WorkbookProgress& progress = {});

// The refused rows as a CSV file (UTF-8 with BOM): the sheet row, the reason, then the columns.
bool saveRefusedRows(
    const ImportPlan& plan, const ImportSummary& summary, const QString& path, QString* error);
