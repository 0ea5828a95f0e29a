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
    struct column_store {
        std::vector<std::uint64_t> present;  // bit i set: row i is not null
        std::vector<std::int64_t> integers;  // integer-like columns
        std::vector<double> reals;           // floating columns
        std::vector<std::uint64_t> offsets;  // variable-length columns: rows_ + 1 entries
        std::string arena;                   // variable-length columns
    };

    std::vector<column> columns_;
    std::vector<column_store> stores_;
    std::size_t rows_ = 0;
};

} // namespace jet
