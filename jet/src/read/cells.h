#pragma once

#include "jet/row_batch.h"
#include "jet/types.h"
#include "read/long_values.h"
#include "read/rows.h"
#include "catalog/definition.h"
#include "values/stored_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail::reading {

// What the cell readers need besides a row and a column's layout.
struct cell_env {
    bool jet4 = true;
    const code_page* text_page = nullptr;  // Jet 3's text
    std::size_t rcs = 2;
    const row_context* where = nullptr;
    const table_definition* def = nullptr;
    long_value_fetcher* longs = nullptr;
    std::uint32_t row_page = 0;  // where the row being read is, for long values' pointers
    // Rows that lie in a buffer going on to here, read_slack bytes past any
    // of them at least, may be decoded by the padded text decoder; nullptr:
    // no row may.
    const std::uint8_t* block_end = nullptr;
    std::string scratch;            // a decimal's text
    std::vector<text_span> spans;   // texts gathered for one decode
};

// One reader per kind of cell, behind a table: each turns a cell of a
// cracked row into a value for the cursor (value), onto a batch's column
// row by row (append), or for many cracked rows of one page at once (fill).
// A kind is one reader in read/cells.cpp and one entry of its table.
struct cell_reader {
    // The view points into the row or into buf.
    value_view (*value)(const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env, std::string& buf);
    // Appends the cell to cv; returns whether it is not null.
    bool (*append)(column_values& cv, const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env);
    // The cells of count rows after the base rows cv holds; cv's bytes get
    // room for most bytes at once, which is enough for every kind.
    void (*fill)(column_values& cv, const cracked_row* rows, std::size_t count, std::size_t base, std::size_t most,
                 const column_layout& cl, std::size_t col, cell_env& env);
};

const cell_reader& reader_of(cell_kind kind);

// Whether the long-value readers hold the kind (the cursor fetches such a
// cell once per row however often it is asked for).
constexpr bool is_long(cell_kind k) { return k == cell_kind::long_text || k == cell_kind::long_binary; }

} // namespace jet::detail::reading
