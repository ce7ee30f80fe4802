#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>

// Reading the spreadsheets people have: .xlsx (our own reader over the zip and its XML), .xls
// (FreeXL), .csv and .txt (UTF-8 or GBK, detected; comma, semicolon or tab, detected). No widgets.
//
// A sheet is read as a title row (the first row: the column names) and data rows of cells. A cell
// keeps what the file says it is, so that the import can check it against its target column and
// say precisely what is wrong; nothing is converted or guessed here beyond the file's own types.

struct WorkbookCell {
    enum class Kind : quint8 {
        Empty,
        Text, // text as stored (a .csv cell is always text)
        Number, // a number; text holds it as the spreadsheet would show it without grouping
        // A number formatted as a date or time by the file's style: number is the serial number in
        // the 1900 date system (a 1904 workbook's serials are converted), dateTime() the moment it
        // stands for, text "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or (below one day) "hh:mm:ss".
        Date,
        Boolean, // TRUE/FALSE; text "TRUE" or "FALSE"
        Error, // #N/A, #DIV/0!, ... ; text holds the error text
    };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0; // Number, Date (the serial number), Boolean (0/1)
    bool isEmpty() const { return kind == Kind::Empty || (kind == Kind::Text && text.trimmed().isEmpty()); }
    // For a Date cell; invalid for a serial no calendar has (below 0, the 1900 quirk's 29 February,
    // beyond 9999).
    QDateTime dateTime() const;
};

// The data rows of a sheet, kept compactly: per cell its kind and number in a small fixed record, and
// its text in one text store shared by the whole sheet, so a sheet of millions of cells costs little
// more than the characters it holds. Rows are read back as cells; a row keeps the cells it was given.
class SheetRows
{
public:
    SheetRows() = default;
    SheetRows(std::initializer_list<QList<WorkbookCell>> rows)
    {
        for (const QList<WorkbookCell>& row : rows)
            append(row);
    }

    qsizetype size() const { return m_rowStart.size() - 1; }
    bool isEmpty() const { return size() == 0; }
    void reserve(qsizetype rows) { m_rowStart.reserve(rows + 1); }
    void clear();
    // Gives back the room held for rows still to come.
    void squeeze();

    void append(const WorkbookCell* cells, qsizetype count);
    void append(const QList<WorkbookCell>& cells) { append(cells.constData(), cells.size()); }
    SheetRows& operator<<(const QList<WorkbookCell>& cells)
    {
        append(cells);
        return *this;
    }

    // The cells the row was given (its width), and one of them; a cell beyond the width is empty.
    int width(qsizetype row) const { return int(m_rowStart.at(row + 1) - m_rowStart.at(row)); }
    WorkbookCell cell(qsizetype row, int column) const;
    QList<WorkbookCell> at(qsizetype row) const;
    QList<WorkbookCell> operator[](qsizetype row) const { return at(row); }
    QList<WorkbookCell> value(qsizetype row) const;

    class const_iterator
    {
    public:
        const_iterator(const SheetRows* rows, qsizetype row)
            : m_rows(rows)
            , m_row(row)
        {
        }
        QList<WorkbookCell> operator*() const { return m_rows->at(m_row); }
        const_iterator& operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_row != other.m_row; }

    private:
        const SheetRows* m_rows;
        qsizetype m_row;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Stored {
        double number = 0;
        quint32 offset = 0; // of the text in the row's part of m_text
        quint32 length = 0;
    };
    QList<qsizetype> m_rowStart {0}; // first cell of each row, and one past the last row's cells
    QList<qsizetype> m_textStart {0}; // where each row's texts begin in m_text, likewise
    QList<Stored> m_cells;
    QByteArray m_kinds; // a WorkbookCell::Kind per cell
    QString m_text;
};

struct SheetData {
    QStringList titles; // first row, trimmed; an empty title becomes "列N" (N from 1)
    SheetRows rows; // data rows; a row has at most titles.size() cells (missing = empty)
    QList<int> sourceRows; // the row number in the file (1-based, as the spreadsheet shows it) per row
    // Merged cells met in the sheet: a message for each range, e.g. "B3:C4 为合并单元格，只有左上角有值".
    QStringList notes;
};

// Called with the rows read so far and the total when known (-1 otherwise); false cancels.
using WorkbookProgress = std::function<bool(qint64 done, qint64 total)>;

class Workbook
{
public:
    virtual ~Workbook() = default;

    // Opens a file by its content (not only its extension): xlsx (a zip with xl/workbook.xml), xls
    // (an OLE2 compound file), else text. Null with a Chinese reason for a missing, empty, truncated,
    // encrypted or password-protected file, or one that is none of these.
    static std::unique_ptr<Workbook> open(const QString& path, QString* error);

    // The sheets holding cells, in the workbook's order (a chart sheet is not listed). A text file has
    // one sheet named after the file.
    virtual QStringList sheetNames() const = 0;

    // Reads a sheet whole. False with a Chinese reason (unknown sheet, damaged part, more rows or
    // columns than a spreadsheet can have, cancelled). Memory stays proportional to the cells read.
    virtual bool readSheet(
        const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress = {})
        = 0;

    // For text files: the encoding and separator found ("UTF-8"/"GBK", ',' ';' '\t'); empty otherwise.
    virtual QString detectedEncoding() const { return {}; }
    virtual QChar detectedSeparator() const { return {}; }
};

// A spreadsheet serial date (1900 date system, with the 1900 leap-year quirk) as a date and time.
// The result is the wall-clock date and time written in the sheet, in UTC so that no daylight
// saving gap can move it; invalid for a serial that is no date (see WorkbookCell::dateTime).
QDateTime serialToDateTime(double serial);
