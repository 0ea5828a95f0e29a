/*
 * Holds a table in memory as a list of blocks, one per batch of rows, and finds a cell by
 * searching for the block its row falls in. The builder trims each batch in work, then moves its
 * column arrays into a block in done. Rows are numbered by the order of the done calls, so batches
 * have to arrive there in the table's order.
 */
#include "jet/table_data.h"

#include "catalog/names.h"

#include <algorithm>
#include <stdexcept>

namespace jet {

void table_data::add_block(block b, std::size_t rows)
{
    // Skipping empty batches keeps starts_ strictly rising from 0.
    if (rows == 0)
        return;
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

void table_data::builder::done(row_batch& rows, std::size_t)
{
    if (rows.row_count() == 0)
        return;
    block b;
    b.values.resize(rows.column_count());
    for (std::size_t c = 0; c < rows.column_count(); ++c)
        b.values[c] = std::move(rows.values(c));
    t_.add_block(std::move(b), rows.row_count());
    // The arrays have been moved out, so the batch may no longer claim rows.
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
    // The last block that starts at or before row: with starts 0, 100 and 250, row 120 gives k = 1
    // and row 20 within that block.
    const auto k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin()) - 1;
    return blocks_[k].values[col].value(row - starts_[k], columns_[col].type);
}

std::size_t table_data::memory_bytes() const
{
    std::size_t total = columns_.capacity() * sizeof(column) + blocks_.capacity() * sizeof(block)
        + starts_.capacity() * sizeof(std::size_t);
    // A name of up to 15 characters is taken to lie inside the string object, which sizeof(column)
    // has counted.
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
