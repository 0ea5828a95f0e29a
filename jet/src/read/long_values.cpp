/*
 * Turns the header of a long value, found in a row, into the bytes of the value, which lie behind
 * the header, in a row elsewhere or in a chain of rows. fetch() gathers the last two kinds in raw_
 * and passes their length to spend(), which the cursor calls for overflow rows as well. The count
 * grows through the life of the fetcher.
 */
#include "read/long_values.h"

#include <algorithm>

namespace jet::detail::reading {

// n is added before the test, so once over the limit each later call throws too. For 100 pages of
// 4096 bytes the limit is 409600: that many pass, one more does not. The flag is set first, as
// row_damaged() does not return.
void long_value_fetcher::spend(std::size_t n, const char* what, const std::string& table, const row_context& where)
{
    spent_ += n;
    if (spent_ > static_cast<std::uint64_t>(src_.page_count()) * src_.page_size()) {
        overspent_ = true;
        where.row_damaged(std::string("the ") + what + " of table \"" + table
                          + "\" add up to more than the file holds, so rows share them");
    }
}

bytes long_value_fetcher::fetch(bytes field, const std::string& name, const std::string& table, std::uint32_t row_page,
                                const row_context& where)
{
    if (field.size() < memo_header_size)
        where.row_damaged("column \"" + name + "\" holds " + std::to_string(field.size())
                          + " bytes, too few for a long value's header");
    const std::uint32_t head = u32(field, 0);
    const std::uint32_t length = head & memo_length_mask;
    const std::uint32_t pointer = u32(field, 4);
    switch (head & memo_type_mask) {
    // The view is into the row itself, not raw_, and is not counted. With a 12-byte header, a
    // field of 30 bytes can hold up to 18.
    case memo_inline:
        if (memo_header_size + length > field.size())
            where.row_damaged("column \"" + name + "\" claims " + std::to_string(length)
                              + " bytes stored in the row, which holds " + std::to_string(field.size() - memo_header_size));
        return field.subspan(memo_header_size, length);
    case memo_single_page:
        copy_pointed_row(src_, pointer, row_page, raw_, "a long value");
        if (length > raw_.size())
            where.row_damaged("column \"" + name + "\" claims " + std::to_string(length) + " bytes, but its row on page "
                              + std::to_string(pointer_page(pointer)) + " holds " + std::to_string(raw_.size()));
        spend(length, "long values", table, where);
        return bytes(raw_).first(length);
    case 0: {
        const std::uint64_t file_size = static_cast<std::uint64_t>(src_.page_count()) * src_.page_size();
        if (length > file_size)
            where.row_damaged("column \"" + name + "\" claims " + std::to_string(length)
                              + " bytes, more than the file holds");
        raw_.clear();
        seen_.clear();
        std::uint32_t at = pointer;
        std::uint32_t from = row_page;
        while (at != 0 && raw_.size() < length) {
            // A piece of just 4 bytes adds nothing to raw_, so the length alone would not stop a
            // loop.
            if (!seen_.insert(at).second)
                where.row_damaged("the chain of pages of column \"" + name + "\" loops back to page "
                                  + std::to_string(pointer_page(at)) + ", row " + std::to_string(pointer_row(at)));
            copy_pointed_row(src_, at, from, segment_, "a long value");
            if (segment_.size() < 4)
                src_.damaged(pointer_page(at), 0, "a piece of a long value of table \"" + table
                                                      + "\" is too short to hold its link");
            // With 1000 bytes still wanted, a piece of 2004 gives 1000 of its 2000; the rest is
            // ignored.
            const std::size_t take = std::min<std::size_t>(segment_.size() - 4, length - raw_.size());
            raw_.insert(raw_.end(), segment_.begin() + 4, segment_.begin() + 4 + static_cast<std::ptrdiff_t>(take));
            // Taken before at moves on, as from is the page that holds the next pointer.
            from = pointer_page(at);
            at = u32(segment_, 0);
        }
        if (raw_.size() < length)
            where.row_damaged("the chain of pages of column \"" + name + "\" ends after " + std::to_string(raw_.size())
                              + " of its " + std::to_string(length) + " bytes");
        spend(length, "long values", table, where);
        return raw_;
    }
    default:
        where.row_damaged("column \"" + name + "\" has a long value stored in an unknown way (" + hex(head >> 30) + ")");
    }
}

} // namespace jet::detail::reading
