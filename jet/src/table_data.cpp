/*
 * Holds a table in memory as a list of blocks, each with one column_values per column. Blocks come
 * either from load(), which copies a cursor's values row by row, or from the builder, which takes
 * over the column storage of scanned batches. Both end in add_block(), which records the row each
 * block starts at. value() uses those starts to find the block of a row, so starts_ and blocks_
 * must grow together.
 */
#include "jet/table_data.h"

#include "jet/error.h"
#include "jet/row_cursor.h"
#include "names.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace jet {
namespace {

// Rows per block of a snapshot loaded from a cursor.
constexpr std::size_t cursor_block_rows = 16384;

// Rows must arrive in order from 0 within a block, because the presence bit goes into the last
// word pushed. Row 70, for example, sets bit 6 of the second word, which row 64 added.
void append(column_values& cv, std::size_t row, const value_view& v, const std::string& name)
{
    if (row % 64 == 0)
        cv.present.push_back(0);
    if (!v.null)
        cv.present.back() |= std::uint64_t{1} << (row % 64);
    // A null still takes a place in the column's vector, so that a row number indexes it directly;
    // the presence bit tells it from a real zero.
    switch (cv.kind) {
    case column_storage::narrow: cv.narrow.push_back(v.null ? 0 : static_cast<std::int32_t>(v.integer)); break;
    case column_storage::wide: cv.wide.push_back(v.null ? 0 : v.integer); break;
    case column_storage::real: cv.reals.push_back(v.null ? 0.0 : v.real); break;
    case column_storage::bytes:
        if (!v.null) {
            // Only values of gigabytes each could pass 4 GiB in one block,
            // and the file could not hold those.
            if (v.bytes.size() > std::numeric_limits<std::uint32_t>::max() - cv.arena.size())
                throw error("table_data: the values of column " + name + " are too large to hold in memory",
                            {error_kind::out_of_memory, {}, {}, {}, name});
            cv.arena.append(v.bytes);
        }
        // Pushed for nulls too, which repeat the previous end: "ab", null, "c" give the ends 2, 2,
        // 3.
        cv.ends.push_back(static_cast<std::uint32_t>(cv.arena.size()));
        break;
    }
}

} // namespace

table_data table_data::load(row_cursor& cursor)
{
    table_data t;
    t.columns_ = cursor.columns();
    const std::size_t n = t.columns_.size();
    block b;
    std::size_t i = 0;
    // Each block's arena starts at the size the previous one reached, which
    // for tables of similar rows means it is allocated once.
    std::vector<std::size_t> arena_guess(n, 0);
    // Clears before resizing because end_block has moved b away; resizing alone would not promise
    // fresh columns.
    const auto start_block = [&] {
        b.values.clear();
        b.values.resize(n);
        for (std::size_t c = 0; c < n; ++c) {
            column_values& cv = b.values[c];
            cv.kind = storage_of(t.columns_[c].type);
            switch (cv.kind) {
            case column_storage::narrow: cv.narrow.reserve(cursor_block_rows); break;
            case column_storage::wide: cv.wide.reserve(cursor_block_rows); break;
            case column_storage::real: cv.reals.reserve(cursor_block_rows); break;
            case column_storage::bytes:
                cv.ends.reserve(cursor_block_rows);
                cv.arena.reserve(arena_guess[c]);
                break;
            }
            cv.present.reserve(cursor_block_rows / 64);
        }
    };
    const auto end_block = [&] {
        for (std::size_t c = 0; c < n; ++c) {
            column_values& cv = b.values[c];
            // A sixteenth of headroom stays below the eighth tolerated next: 1600 bytes make a
            // guess of 1700, and a following block of 1600 then has about 100 to spare, under its
            // limit of 200, and is not copied.
            arena_guess[c] = cv.arena.size() + cv.arena.size() / 16;
            // Only an arena whose guess was far off is worth the copy.
            if (cv.arena.capacity() - cv.arena.size() > cv.arena.size() / 8)
                cv.arena.shrink_to_fit();
        }
        t.add_block(std::move(b), i);
        i = 0;
    };
    start_block();
    while (cursor.next()) {
        for (std::size_t c = 0; c < n; ++c)
            append(b.values[c], i, cursor.value(c), t.columns_[c].name);
        if (++i == cursor_block_rows) {
            end_block();
            start_block();
        }
    }
    // The last block is usually partial; after an exact multiple of cursor_block_rows, i is 0 and
    // the block just started is dropped.
    if (i > 0)
        end_block();
    return t;
}

void table_data::add_block(block b, std::size_t rows)
{
    if (rows == 0)
        return;
    // Must come before rows_ grows, since the new block starts where the rows so far end. Empty
    // blocks are turned away above, which keeps the starts strictly increasing for the search in
    // value().
    starts_.push_back(rows_);
    blocks_.push_back(std::move(b));
    rows_ += rows;
}

table_data::builder::builder(table_data& into, const std::vector<column>& columns) : t_(into)
{
    t_.columns_ = columns;
}

void table_data::builder::work(row_batch& rows, std::size_t)
{
    // On the worker, so that the copies run in parallel.
    rows.shrink_to_fit();
}

// Moves the columns out instead of copying them, and appends in the order of the calls, which
// therefore sets the row order of the table.
void table_data::builder::done(row_batch& rows, std::size_t)
{
    if (rows.row_count() == 0)
        return;
    block b;
    b.values.resize(rows.column_count());
    for (std::size_t c = 0; c < rows.column_count(); ++c)
        b.values[c] = std::move(rows.values(c));
    t_.add_block(std::move(b), rows.row_count());
    // The batch's columns have been moved from, so it must no longer claim any rows.
    rows.set_row_count(0);
}

std::ptrdiff_t table_data::find_column(std::string_view name) const
{
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (detail::names_equal(columns_[c].name, name))
            return static_cast<std::ptrdiff_t>(c);
    return -1;
}

value_view table_data::value(std::size_t row, std::size_t col) const
{
    if (row >= rows_ || col >= columns_.size())
        throw std::out_of_range("table_data::value: row " + std::to_string(row) + ", column " + std::to_string(col)
                                + " is outside the table");
    // Finds the first block that starts after row and steps back one. With starts 0 and 16384, row
    // 16384 gives position 2, so block 1, and row 0 inside it. The range check above ensures that
    // there is a block to step back to.
    const auto k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin()) - 1;
    return blocks_[k].values[col].value(row - starts_[k], columns_[col].type);
}

std::size_t table_data::memory_bytes() const
{
    std::size_t total = columns_.capacity() * sizeof(column) + blocks_.capacity() * sizeof(block)
        + starts_.capacity() * sizeof(std::size_t);
    // Adds only names with a capacity above 15; shorter ones are counted as lying inside the
    // column object, which the total already includes.
    for (const auto& c : columns_)
        total += c.name.capacity() > 15 ? c.name.capacity() : 0;
    for (const auto& b : blocks_) {
        total += b.values.capacity() * sizeof(column_values);
        for (const auto& v : b.values)
            total += v.memory_bytes();
    }
    return total;
}

} // namespace jet
