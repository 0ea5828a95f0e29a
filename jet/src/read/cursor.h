#pragma once

#include "jet/row_batch.h"
#include "jet/types.h"
#include "read/cells.h"
#include "read/long_values.h"
#include "read/rows.h"
#include "catalog/definition.h"
#include "read/walk.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet::detail {

// Reads the rows of one table: the page walker hands it pages, the row
// cracker finds each row's parts, the cell readers turn cells into values,
// and the long-value fetcher brings the values rows point to. Cells are
// decoded only when asked for, into buffers reused from row to row.
struct cursor_impl final : private reading::row_context {
    cursor_impl(std::shared_ptr<void> keep_alive, reading::page_source& src,
                std::shared_ptr<const reading::table_definition> def);
    // Only the given pages of the table's (in the order given), counting
    // spent_before bytes of long values and overflow rows as handed out
    // already.
    cursor_impl(std::shared_ptr<void> keep_alive, reading::page_source& src,
                std::shared_ptr<const reading::table_definition> def, std::span<const std::uint32_t> pages,
                std::uint64_t spent_before);

    const std::vector<column>& columns() const { return def_->columns; }
    bool next();
    value_view value(std::size_t col) const;
    std::uint32_t row_page() const { return row_page_; }
    // The rows handed out so far, by next() and read_all().
    std::uint64_t rows_read() const { return row_serial_; }
    // For a cursor over the whole table, once next() has found the end.
    void check_row_count() const { reading::check_row_count(src_, *def_, row_serial_); }

    // Every remaining row, appended to out (reset for these columns). On a
    // damaged row, out keeps the rows before it and the error is thrown.
    void read_all(row_batch& out);
    std::uint64_t spent() const { return longs_.spent(); }
    // Whether the error thrown was the one of too many bytes handed out.
    bool overspent() const { return longs_.overspent(); }

private:
    cursor_impl(std::shared_ptr<void> keep_alive, reading::page_source& src,
                std::shared_ptr<const reading::table_definition> def, std::span<const std::uint32_t> pages,
                std::uint64_t spent_before, bool only_given);

    void report(std::string_view what) const override;
    // Makes row r of the current page, whose extent is x, the current row.
    [[gnu::always_inline]] inline void take_row(std::uint16_t r, const reading::row_extent& x);
    // Follows the overflow pointer of row r, whose extent is [start, end).
    void load_overflow_row(std::uint16_t r, std::size_t start, std::size_t end);
    void crack_row();
    void append_row(row_batch& out, std::size_t row);
    // The cracked rows of the page, column by column, after the rows
    // already in out.
    void flush(row_batch& out, std::size_t& rows);

    std::shared_ptr<void> keep_alive_;
    reading::page_source& src_;
    std::shared_ptr<const reading::table_definition> def_;
    reading::page_walker walker_;
    reading::row_cracker cracker_;
    reading::long_value_fetcher longs_;
    std::vector<const reading::cell_reader*> readers_;  // one per column
    mutable reading::cell_env env_;

    std::uint16_t next_row_ = 0;
    bool done_ = false;

    // The current row.
    reading::bytes row_;
    reading::cracked_row cracked_{};
    std::uint16_t row_no_ = 0;
    std::uint32_t row_page_ = 0;  // where the row's bytes are (an overflow row lives elsewhere)
    std::size_t row_at_ = 0;
    std::vector<std::uint8_t> overflow_;
    std::vector<std::uint16_t> var_at_;

    // Without long values and variable-stored numbers, whose errors must
    // come in row order, read_all cracks a page's rows first and then fills
    // one column at a time.
    bool by_column_ = true;
    std::size_t var_slots_ = 0;  // var offsets kept per cracked row
    std::vector<reading::cracked_row> pending_;  // room for a page's rows
    std::vector<std::uint16_t> pending_var_;     // var_slots_ per pending row
    std::size_t pending_count_ = 0;
    std::size_t pending_bytes_ = 0;

    mutable std::vector<std::string> text_;  // one per column
    std::uint64_t row_serial_ = 0;           // counts the rows handed out
    mutable std::vector<std::uint64_t> long_row_;  // the row whose long value long_view_ holds
    mutable std::vector<std::string_view> long_view_;
    const reading::column_layout* layouts_;
    std::size_t column_count_;
};

} // namespace jet::detail
