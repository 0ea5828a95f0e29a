#pragma once

#include "jet/row_batch.h"
#include "jet/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// Every row of a table, held compactly: blocks of rows, one typed array per
// column in each, a null bitmap per column and one byte arena per
// variable-length column, so that a million rows cost a few allocations
// rather than one per cell. Immutable once built, so one snapshot may be
// read from several threads at once.
class table_data {
public:
    table_data() = default;

    const std::vector<column>& columns() const { return columns_; }
    std::size_t column_count() const { return columns_.size(); }
    std::size_t row_count() const { return rows_; }

    // Index of the column named name (case-insensitive), or -1.
    std::ptrdiff_t find_column(std::string_view name) const;

    // The views stay valid as long as this object lives.
    value_view value(std::size_t row, std::size_t col) const;

    // Heap bytes held by the snapshot.
    std::size_t memory_bytes() const;

    // Takes the batches of a scan as its blocks (database::read_table).
    class builder final : public batch_consumer {
    public:
        builder(table_data& into, const std::vector<column>& columns);
        void work(row_batch& rows, std::size_t slot) override;
        void done(row_batch& rows, std::size_t slot) override;

    private:
        table_data& t_;
    };

private:
    // Rows are held in blocks, so that growing never copies what is
    // already held and no block carries slack.
    struct block {
        std::vector<column_values> values;  // per column
    };
    void add_block(block b, std::size_t rows);

    std::vector<column> columns_;
    std::vector<block> blocks_;
    std::vector<std::size_t> starts_;  // the first row of each block
    std::size_t rows_ = 0;
};

} // namespace jet
