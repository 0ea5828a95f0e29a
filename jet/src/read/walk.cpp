#include "read/walk.h"

#include "values/stored_text.h"

#include <algorithm>
#include <cstring>

namespace jet::detail::reading {
namespace {
constexpr std::uint32_t read_ahead_pages = 16;
}

page_walker::page_walker(page_source& src, const table_definition& def, std::span<const std::uint32_t> pages,
                         bool only_given)
    : src_(src),
      def_(def),
      pages_(pages),
      row_table_(src.layout().data_row_count + 2),
      // The text decoder reads a little past the end of a value.
      block_(static_cast<std::size_t>(read_ahead_pages) * src.page_size() + read_slack)
{
    // The whole table: its pages come from the usage map as they are needed.
    if (!only_given)
        walk_.emplace(src, def.usage_map, def.tdef_page);
}

bool page_walker::next_page_number(std::uint32_t& p)
{
    if (walk_)
        return walk_->next(p);
    if (pages_.empty())
        return false;
    p = pages_.front();
    pages_ = pages_.subspan(1);
    return true;
}

bool page_walker::next_page()
{
    const std::size_t ps = src_.page_size();
    std::uint32_t p;
    while (next_page_number(p)) {
        if (p < block_first_ || p - block_first_ >= block_count_) {
            std::uint32_t count = std::min(read_ahead_pages, src_.page_count() - p);
            if (!walk_) {
                // No further than the last page this walk will visit.
                std::uint32_t last = p;
                for (const std::uint32_t q : pages_)
                    if (q > p && q - p < count)
                        last = std::max(last, q);
                    else
                        break;
                count = last - p + 1;
            }
            src_.read_pages(p, count, block_);
            // What the text decoder may read past the last page read: set,
            // so that it never reads memory that nothing wrote. Zeroing the
            // whole block instead cost 5% of a scan.
            std::memset(block_.data() + static_cast<std::size_t>(count) * ps, 0, read_slack);
            block_first_ = p;
            block_count_ = count;
        }
        page_ = bytes(block_.data(), block_.size()).subspan(static_cast<std::size_t>(p - block_first_) * ps, ps);
        // A usage map may still mark pages the table gave up; only its own
        // data pages count, and a page no object could hold is damage.
        if (page_[0] != page_data || u32(page_, data_tdef_offset) != def_.tdef_page) [[unlikely]] {
            check_page_given_up(src_, p, page_, def_);
            continue;
        }
        page_no_ = p;
        rows_ = page_row_count(src_, p, page_);
        return true;
    }
    return false;
}

} // namespace jet::detail::reading
