/*
 * Builds one data page in memory, with row offsets growing up from the front and row bytes growing
 * down from the end until they meet. The order is start(), add() while room() allows, then
 * finish(), whose result views the internal buffer and must be used before the next start().
 */
#include "write/page_builder.h"

#include "file/format.h"
#include "write/encode.h"

#include <algorithm>
#include <stdexcept>

namespace jet::detail {

page_builder::page_builder(std::size_t page_size, bool jet3)
    : buf_(page_size, 0), count_offset_(jet3 ? jet3_data_row_count_offset : jet4_data_row_count_offset)
{
}

void page_builder::start(std::uint32_t page, std::array<std::uint8_t, 4> owner)
{
    std::fill(buf_.begin(), buf_.end(), 0);
    buf_[0] = page_data;
    buf_[1] = 0x01;
    std::copy(owner.begin(), owner.end(), buf_.begin() + data_tdef_offset);
    low_ = count_offset_ + 2;
    high_ = buf_.size();
    rows_ = 0;
    page_ = page;
    open_ = true;
}

std::size_t page_builder::room() const
{
    // A closed or full page reports no room. Otherwise two bytes are held back for the new row's
    // offset entry.
    if (!open_ || rows_ >= max_rows || high_ < low_ + 2)
        return 0;
    return high_ - low_ - 2;
}

unsigned page_builder::add(std::span<const std::uint8_t> row)
{
    // Callers check room() first; a row beyond it is a bug, not bad input.
    if (row.size() > room())
        throw std::logic_error("page_builder: row does not fit");
    // In a 4096-byte page, a first row of 100 bytes lands at 3996 and a following one of 50 at
    // 3946.
    high_ -= row.size();
    std::copy(row.begin(), row.end(), buf_.begin() + static_cast<std::ptrdiff_t>(high_));
    put_u16(buf_.data() + low_, static_cast<std::uint16_t>(high_));
    low_ += 2;
    return rows_++;
}

std::span<const std::uint8_t> page_builder::finish()
{
    put_u16(buf_.data() + data_free_space_offset, static_cast<std::uint16_t>(high_ - low_));
    put_u16(buf_.data() + count_offset_, static_cast<std::uint16_t>(rows_));
    open_ = false;
    return buf_;
}

} // namespace jet::detail
