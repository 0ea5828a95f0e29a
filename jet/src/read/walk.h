#pragma once

#include "catalog/definition.h"
#include "file/page_buffer.h"
#include "file/pages.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace jet::detail::reading {

// Walks the data pages of one table, in a read-ahead block of consecutive
// pages, and the entries of each page's row table.
class page_walker {
public:
    // The pages the table's usage map marks, or, when only_given, the pages
    // given, in the order given.
    page_walker(page_source& src, const table_definition& def, std::span<const std::uint32_t> pages, bool only_given);

    // Moves to the next of the table's data pages; false at the end.
    bool next_page();
    bytes page() const { return page_; }
    std::uint32_t page_no() const { return page_no_; }
    std::uint16_t row_count() const { return rows_; }
    // The end of the block the page lies in: the text decoder may read up to
    // read_slack bytes past any row, as far as this.
    const std::uint8_t* block_end() const { return block_.data() + block_.size(); }

    // Row r of the current page from its row-table entry: false for a
    // deleted row; throws for an entry outside the page. page_row, inlined:
    // this runs once per row.
    bool row_entry(std::uint16_t r, row_extent& x) const
    {
        const std::size_t entry = row_table_ + 2 * static_cast<std::size_t>(r);
        const std::uint16_t raw = u16(page_, entry);
        if (raw & row_deleted_flag)
            return false;
        x.flags = raw & (row_deleted_flag | row_lookup_flag);
        x.start = raw & row_offset_mask;
        x.end = r == 0 ? static_cast<std::uint16_t>(page_.size()) : (u16(page_, entry - 2) & row_offset_mask);
        if (x.start < row_table_ + 2 * static_cast<std::size_t>(rows_) || x.start >= x.end || x.end > page_.size())
            [[unlikely]]
            page_row(src_, page_no_, page_, rows_, r);  // throws
        return true;
    }

private:
    bool next_page_number(std::uint32_t& p);

    page_source& src_;
    const table_definition& def_;
    std::optional<usage_map_walk> walk_;
    std::span<const std::uint32_t> pages_;  // without a walk: the pages left to visit
    const std::size_t row_table_;           // where a data page's row offsets start
    page_buffer block_;
    std::uint32_t block_first_ = 0;
    std::uint32_t block_count_ = 0;
    bytes page_;
    std::uint32_t page_no_ = 0;
    std::uint16_t rows_ = 0;
};

} // namespace jet::detail::reading
