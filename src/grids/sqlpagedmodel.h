#pragma once

#include "core/database.h"
#include "grids/gridcolumn.h"

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <optional>

// A read-only list over a database statement that never loads all its rows: the row count and the
// column sums come from SQL, rows are read a page at a time as the view asks for them, and sorting
// runs the statement again with an ORDER BY. Loading runs off the user-interface thread on a
// connection of its own; a page or count that arrives for an older statement is dropped.
//
// Columns are the grid's columns (by field name, without regard to letter case); a column whose field
// the statement does not give stays empty. Without columns the model shows every field of the statement.
// Cells show numbers and dates with the column's display format (dates of a column with the date rule
// blank before 1901-08-14) and yes/no fields as a check mark without text.
//
// The statement runs on connections of the model's own (one for rows, one for footer sums), so it sees
// committed data only: refresh after the commit.
// Until the first page of a new statement (or order) is in, the model keeps showing the previous rows;
// the model is reset when the new ones are shown. The count does not hold them up: it runs beside the
// pages, and until it is in the list has the rows of its first page (isCounted() is false); the other
// rows are added when it arrives, and loaded() says that rows and count are in. A new statement
// interrupts the statements still running for an older one.
class SqlPagedModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SqlPagedModel(Database& database, QObject* parent = nullptr);
    ~SqlPagedModel() override;

    // The statement without ORDER BY; values bound by name. Runs it (count, then the first page).
    // Gives false and reports "打开操作失败，请检查数据连接... " when it cannot run; the list is then empty.
    // A final top-level ORDER BY of the statement is split off and orders the rows while no sort is set;
    // it must name the statement's own output columns. The sort set by setOrderBy stays in force when the
    // new statement gives its fields, and is dropped otherwise.
    bool setQuery(const QString& statement, const SqlParams& params = {});
    // The sort text, e.g. "f_name ASC,f_code DESC," (a trailing comma is allowed); empty: no sort.
    // Field names are checked against the statement's fields; anything else is refused. Rows with equal
    // keys follow F_ID when the statement gives it, so pages stay stable.
    bool setOrderBy(const QString& sortText);
    // Runs the current statement again (after a save elsewhere), keeping its sort.
    bool refresh();
    // Closes the list: no rows, no statement.
    void clear();

    const QString& statement() const { return m_statement; }
    const SqlParams& params() const { return m_params; }
    const QString& orderBy() const { return m_orderBy; }
    // The full statement with its ORDER BY, for export and printing.
    QString orderedStatement() const;
    bool isOpen() const { return m_open; }

    void setColumns(const GridColumns& columns);
    const GridColumns& columns() const { return m_columns; }

    // The raw value of a field of a row (loads the row's page if needed). Null when unknown.
    QVariant value(int row, const QString& fieldName) const;
    // The row's key (F_ID) when the statement gives it; -1 otherwise.
    qint64 rowId(int row) const;
    // The first row whose field equals the value (by SQL, over the whole list); -1 when none.
    int findRow(const QString& fieldName, const QVariant& value) const;
    // The first row from fromRow on whose field, as text, starts with the prefix (letter case ignored),
    // by SQL over the whole list; -1 when none.
    int findPrefix(const QString& fieldName, const QString& prefix, int fromRow) const;
    // Sum of a column over the whole list, by SQL (the list as shown). Sums of the fields named by
    // setSumFields come with every load, off the user-interface thread; any other is computed on call.
    double sum(const QString& fieldName) const;
    void setSumFields(const QStringList& fieldNames);
    // Whether the sum of the field is already known for the rows shown (sumsChanged() when it arrives).
    bool hasSum(const QString& fieldName) const;
    // The fields of the statement as the engine names them.
    QStringList fieldNames() const;

    // Blocks until the count and first page of the current statement are loaded (tests, export).
    void waitForLoaded() const;
    // Whether rowCount() is the list's count, not only the rows of its first page.
    bool isCounted() const;
    // While the count runs: the count of the same statement before it ran again (a refresh); -1 when
    // there is none.
    int countEstimate() const;
    // Whether the row's page is in memory; requestRow asks for it off this thread (dataChanged tells
    // when it is in).
    bool isRowLoaded(int row) const;
    void requestRow(int row);

    // Rows per page and the most pages kept in memory.
    static constexpr int DefaultPageSize = 200;
    static constexpr int DefaultCacheLimit = 50;
    void setPageSize(int rows);
    void setCacheLimit(int pages);
    int cachedPageCount() const;

    // Row colours supplied by the window: foreground and background, or nothing for the defaults.
    using RowColours = std::function<std::optional<std::pair<QColor, QColor>>(int row)>;
    void setRowColours(RowColours colours) { m_rowColours = std::move(colours); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The count and the first page of a new statement (or order) are in.
    void loaded();
    void queryFailed(const QString& error);
    void sumsChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
    Database& m_database;
    QString m_statement;
    SqlParams m_params;
    QString m_orderBy;
    GridColumns m_columns;
    RowColours m_rowColours;
    bool m_open = false;
};
