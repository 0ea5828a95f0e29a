#pragma once

#include "jet/row_batch.h"
#include "jet/types.h"
#include "reader_table.h"
#include "reader_text.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace jet::detail {

// Walks the data pages of one table and cracks one row at a time. The page
// being read is held in a read-ahead block of consecutive pages; cells are
// decoded only when asked for, into buffers that are reused from row to row.
struct cursor_impl {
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
    std::uint64_t spent() const { return spent_; }
    // Whether the error thrown was the one of too many bytes handed out.
    bool overspent() const { return overspent_; }

private:
    // A row of the page being read, as crack found it.
    struct cracked_row {
        const std::uint8_t* data;
        std::uint32_t size;
        std::uint32_t null_at;
        std::uint64_t present;
        std::uint32_t row_cols;
        std::uint32_t var_len;
    };

    bool load_next_page();
    bool next_page(std::uint32_t& p);
    // Follows the overflow pointer of row r, whose extent is [start, end).
    void load_overflow_row(std::uint16_t r, std::size_t start, std::size_t end);
    // Row r of the current page from its row-table entry: false for a
    // deleted row; throws for an entry outside the page. page_row, inlined:
    // this runs once per row.
    bool row_entry(std::uint16_t r, reading::row_extent& x) const
    {
        const std::size_t entry = row_table_ + 2 * static_cast<std::size_t>(r);
        const std::uint16_t raw = reading::u16(page_, entry);
        if (raw & row_deleted_flag)
            return false;
        x.flags = raw & (row_deleted_flag | row_lookup_flag);
        x.start = raw & row_offset_mask;
        x.end = r == 0 ? static_cast<std::uint16_t>(page_.size())
                       : (reading::u16(page_, entry - 2) & row_offset_mask);
        if (x.start < row_table_ + 2 * static_cast<std::size_t>(page_rows_) || x.start >= x.end
            || x.end > page_.size()) [[unlikely]]
            reading::page_row(src_, page_no_, page_, page_rows_, r);  // throws
        return true;
    }
    void append_row(row_batch& out, std::size_t row);
    // The cracked rows of the page, column by column, after the rows
    // already in out.
    void flush(row_batch& out, std::size_t& rows);
    void fill_column(column_values& cv, const reading::column_layout& cl, std::size_t base, std::size_t most);
    void crack_row();
    template <bool Padded, class Sink>
    void crack(cracked_row& c, Sink&& sink);
    reading::bytes long_value(reading::bytes field, std::size_t col) const;
    void spend(std::size_t n, const char* what) const;
    std::string_view decode_text(reading::bytes raw, const reading::column_layout& cl, std::size_t col) const;
    [[noreturn]] void row_damaged(std::string_view what) const;
    // Builds the message only on the way out, so that the checks on the
    // path of every row stay small.
    template <class F>
    [[noreturn, gnu::cold, gnu::noinline]] void row_fail(F&& what) const
    {
        row_damaged(what());
    }

    std::shared_ptr<void> keep_alive_;
    reading::page_source& src_;
    std::shared_ptr<const reading::table_definition> def_;
    std::optional<reading::usage_map_walk> walk_;
    std::span<const std::uint32_t> pages_;  // without a walk: the pages left to visit
    const bool jet4_;
    const std::size_t rcs_;  // bytes of num_cols, var_len and offset entries
    const std::size_t row_table_;  // where a data page's row offsets start

    std::vector<std::uint8_t> block_;
    std::uint32_t block_first_ = 0;
    std::uint32_t block_count_ = 0;

    reading::bytes page_;
    std::uint32_t page_no_ = 0;
    std::uint16_t page_rows_ = 0;
    std::uint16_t next_row_ = 0;
    bool done_ = false;

    // The current row.
    reading::bytes row_;
    std::uint16_t row_no_ = 0;
    std::uint32_t row_page_ = 0;  // where the row's bytes are (an overflow row lives elsewhere)
    std::size_t row_at_ = 0;
    std::vector<std::uint8_t> overflow_;
    std::size_t row_cols_ = 0;
    std::size_t null_at_ = 0;
    std::uint64_t present_ = 0;
    std::size_t var_len_ = 0;
    std::vector<std::uint16_t> var_at_;  // var_len_ + 1 offsets

    // Without long values, whose errors must come in row order, read_all
    // cracks a page's rows first and then fills one column at a time.
    bool by_column_ = true;
    std::size_t var_slots_ = 0;  // var offsets kept per cracked row
    std::vector<cracked_row> pending_;        // room for a page's rows
    std::vector<std::uint16_t> pending_var_;  // var_slots_ per pending row
    std::size_t pending_count_ = 0;
    std::size_t pending_bytes_ = 0;
    std::vector<reading::text_span> spans_;

    mutable std::vector<std::string> text_;  // one per column
    std::uint64_t row_serial_ = 0;           // counts the rows handed out
    mutable std::vector<std::uint64_t> long_row_;       // the row whose long value text_ holds
    mutable std::vector<std::string_view> long_view_;
    const reading::column_layout* layouts_;
    std::size_t column_count_;
    mutable std::vector<std::uint8_t> long_raw_;
    mutable std::vector<std::uint8_t> segment_;
    mutable std::unordered_set<std::uint32_t> seen_;
    mutable std::uint64_t spent_ = 0;  // bytes of long values and overflow rows handed out
    mutable bool overspent_ = false;
    std::string decimal_;
};

} // namespace jet::detail
