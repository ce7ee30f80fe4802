#pragma once

#include <QStringEncoder>
#include <QStringView>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <xlsxwriter.h>

// Rows of cells as the UTF-8 that libxlsxwriter takes, filled by the thread that reads them and
// written by the thread that writes them. A block keeps its buffers when it is cleared, so once the
// first few blocks have grown no cell costs an allocation.
class RowBlock
{
public:
    // A block is handed over at this many rows or this much text, whichever comes first.
    static constexpr int rowLimit = 512;
    static constexpr size_t byteLimit = size_t(1) << 20;

    // An ASCII text as it is.
    void addAscii(lxw_col_t column, const char* text, size_t length);
    // A text in UTF-8, cut to what a cell holds (never inside a surrogate pair).
    void addText(lxw_col_t column, QStringView text);
    void endRow() { m_rowEnds.push_back(m_cells.size()); }
    int rows() const { return int(m_rowEnds.size()); }
    bool full() const { return rows() >= rowLimit || m_used >= byteLimit; }
    void clear();
    // Writes the rows from the sheet row given on; false when libxlsxwriter refused a cell.
    bool writeTo(lxw_worksheet* sheet, lxw_row_t firstRow, lxw_format* format) const;

private:
    struct Cell {
        size_t offset; // of the NUL-terminated text in m_bytes
        lxw_col_t column;
    };
    // Room for a text of the length given and its NUL at the end of m_bytes.
    char* room(size_t length);

    std::vector<char> m_bytes; // used up to m_used; grows, never shrinks
    size_t m_used = 0;
    std::vector<Cell> m_cells;
    std::vector<size_t> m_rowEnds; // for each row, the end of its cells in m_cells
    QStringEncoder m_encoder {QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

// Writes rows into a worksheet on a thread of its own while the caller reads the next ones. The
// caller fills free blocks and hands them over; only a few blocks exist, so the caller waits when
// the writer falls behind and memory stays small however long the list.
class SheetRowWriter
{
public:
    // Rows go to the sheet from firstRow on, every cell in the format given.
    SheetRowWriter(lxw_worksheet* sheet, lxw_format* format, lxw_row_t firstRow);
    // Stops the thread (as stop does) when neither finish nor stop was called.
    ~SheetRowWriter();
    SheetRowWriter(const SheetRowWriter&) = delete;
    SheetRowWriter& operator=(const SheetRowWriter&) = delete;

    // An empty block to fill; waits while every block is queued. nullptr once the writer has failed.
    RowBlock* freeBlock();
    // Hands a filled block over to be written after those before it.
    void submit(RowBlock* block);
    // No more rows: waits until every block handed over is written. False when a cell was refused.
    bool finish();
    // Gives up: what still waits is not written. Waits for the thread, which is then done with the
    // sheet.
    void stop();

private:
    static constexpr size_t blockCount = 4;

    void run();
    RowBlock* nextFull();
    void recycle(RowBlock* block);
    void end(bool stopped);

    lxw_worksheet* m_sheet;
    lxw_format* m_format;
    lxw_row_t m_nextRow;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<RowBlock>> m_blocks;
    std::deque<RowBlock*> m_free;
    std::deque<RowBlock*> m_full;
    bool m_finishing = false; // no more blocks come
    bool m_stopped = false; // stop was called, or the writer failed
    bool m_failed = false;
    std::thread m_thread;
};
