/*
 * Moves spreadsheet rows from a reading thread to a writing thread through a fixed pool of
 * reusable RowBlocks. The caller takes a block from freeBlock, adds cells and ends rows, then
 * submits it. The writer thread in run takes blocks in submission order, writes them with
 * libxlsxwriter, and returns them cleared to the free queue. One mutex and one condition variable
 * guard both queues and the flags; finish or stop ends the thread.
 */
#include "core/sheetrowwriter.h"

#include <cstring>

namespace
{

// The longest text an Excel cell holds.
constexpr qsizetype maxCellText = 32767;

} // namespace

char* RowBlock::room(size_t length)
{
    // Space for the text plus its NUL. Growing to at least double keeps appends amortised, but the
    // buffer may move, which is why cells store offsets rather than pointers.
    const size_t needed = m_used + length + 1;
    if (m_bytes.size() < needed)
        m_bytes.resize(std::max(needed, m_bytes.size() * 2));
    return m_bytes.data() + m_used;
}

void RowBlock::addAscii(lxw_col_t column, const char* text, size_t length)
{
    char* at = room(length);
    std::memcpy(at, text, length);
    at[length] = '\0';
    m_cells.push_back({m_used, column});
    m_used += length + 1;
}

void RowBlock::addText(lxw_col_t column, QStringView text)
{
    // Cut to maxCellText UTF-16 units, or one fewer when the cut would split a surrogate pair.
    if (text.size() > maxCellText)
        text.truncate(text.at(maxCellText - 1).isHighSurrogate() ? maxCellText - 1 : maxCellText);
    // requiredSpace is an upper bound; m_used advances only by the bytes actually written.
    char* at = room(size_t(m_encoder.requiredSpace(text.size())));
    char* end = m_encoder.appendToBuffer(at, text);
    *end = '\0';
    m_cells.push_back({m_used, column});
    m_used += size_t(end - at) + 1;
}

void RowBlock::clear()
{
    m_used = 0;
    m_cells.clear();
    m_rowEnds.clear();
}

bool RowBlock::writeTo(lxw_worksheet* sheet, lxw_row_t firstRow, lxw_format* format) const
{
    lxw_row_t row = firstRow;
    size_t cell = 0;
    // m_rowEnds holds cumulative cell indices, so each row writes the cells from the previous end
    // up to its own; a row with no cells still advances the sheet row.
    for (const size_t end : m_rowEnds) {
        for (; cell < end; ++cell) {
            const Cell& c = m_cells[cell];
            if (worksheet_write_string(sheet, row, c.column, m_bytes.data() + c.offset, format)
                != LXW_NO_ERROR)
                return false;
        }
        ++row;
    }
    return true;
}

SheetRowWriter::SheetRowWriter(lxw_worksheet* sheet, lxw_format* format, lxw_row_t firstRow)
    : m_sheet(sheet)
    , m_format(format)
    , m_nextRow(firstRow)
{
    for (size_t i = 0; i < blockCount; ++i) {
        m_blocks.push_back(std::make_unique<RowBlock>());
        m_free.push_back(m_blocks.back().get());
    }
    // Started last, after every block is in the free queue.
    m_thread = std::thread([this] { run(); });
}

SheetRowWriter::~SheetRowWriter()
{
    if (m_thread.joinable())
        stop();
}

RowBlock* SheetRowWriter::freeBlock()
{
    std::unique_lock lock(m_mutex);
    // With every block queued, the caller waits here until the writer recycles one.
    m_changed.wait(lock, [this] { return !m_free.empty() || m_stopped; });
    if (m_stopped)
        return nullptr;
    RowBlock* block = m_free.front();
    m_free.pop_front();
    return block;
}

void SheetRowWriter::submit(RowBlock* block)
{
    {
        std::lock_guard lock(m_mutex);
        m_full.push_back(block);
    }
    m_changed.notify_all();
}

bool SheetRowWriter::finish()
{
    // m_failed is read under the lock after the join, so it includes the outcome of the last
    // block.
    end(false);
    std::lock_guard lock(m_mutex);
    return !m_failed;
}

void SheetRowWriter::stop()
{
    end(true);
}

void SheetRowWriter::end(bool stopped)
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_stopped = m_stopped || stopped;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

RowBlock* SheetRowWriter::nextFull()
{
    std::unique_lock lock(m_mutex);
    // A stop returns nullptr at once and drops queued blocks; a finish drains the queue first,
    // then returns nullptr once it is empty.
    m_changed.wait(lock, [this] { return !m_full.empty() || m_finishing || m_stopped; });
    if (m_stopped || m_full.empty())
        return nullptr;
    RowBlock* block = m_full.front();
    m_full.pop_front();
    return block;
}

void SheetRowWriter::recycle(RowBlock* block)
{
    block->clear();
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(block);
    }
    m_changed.notify_all();
}

void SheetRowWriter::run()
{
    while (RowBlock* block = nextFull()) {
        const bool written = block->writeTo(m_sheet, m_nextRow, m_format);
        // After construction only this thread touches m_nextRow, so it takes no lock.
        m_nextRow += lxw_row_t(block->rows());
        // The block goes back to the free queue even when writing failed.
        recycle(block);
        if (!written) {
            {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                // Setting m_stopped wakes a waiting freeBlock, which then returns nullptr, so the
                // caller stops filling.
                m_stopped = true;
            }
            m_changed.notify_all();
            return;
        }
    }
}
