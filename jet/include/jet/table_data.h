#pragma once

#include "jet/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jet {

class row_cursor;

// Every row of a table, held compactly: one typed array per column, a null
// bitmap per column and one byte arena per variable-length column, so that a
// million rows cost a few allocations rather than one per cell. Immutable
// once built, so one snapshot may be read from several threads at once.
class table_data {
public:
    table_data() = default;

    // Drains the cursor.
    static table_data load(row_cursor& cursor);

    const std::vector<column>& columns() const { return columns_; }
    std::size_t column_count() const { return columns_.size(); }
    std::size_t row_count() const { return rows_; }

    // Index of the column named name (case-insensitive), or -1.
    std::ptrdiff_t find_column(std::string_view name) const;

    // The views stay valid as long as this object lives.
    value_view value(std::size_t row, std::size_t col) const;

    // Heap bytes held by the snapshot.
    std::size_t memory_bytes() const;

private:
    enum class storage : std::uint8_t { narrow, wide, real, bytes };

    // Rows are held in blocks of block_rows per column, so that growing
    // never copies what is already held and no column carries more than one
    // block of slack.
    static constexpr std::size_t block_rows = 16384;

    struct block {
        std::vector<std::uint64_t> present;  // bit i set: row i of the block is not null
        std::vector<std::int32_t> narrow;    // boolean, byte, integer, long_integer
        std::vector<std::int64_t> wide;      // currency
        std::vector<double> reals;           // single_float, double_float, date_time
        std::vector<std::uint32_t> ends;     // variable-length: where each row's bytes end in arena
        std::string arena;                   // variable-length: the block's bytes, row after row
    };

    struct column_store {
        storage kind = storage::bytes;
        std::vector<block> blocks;
    };

    static storage storage_of(column_type t);

    std::vector<column> columns_;
    std::vector<column_store> stores_;
    std::size_t rows_ = 0;
};

} // namespace jet
