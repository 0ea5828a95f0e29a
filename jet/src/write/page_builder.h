#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace jet::detail {

// Builds one data or LVAL page: the header, the row offset table growing up
// from the header, the rows growing down from the end of the page.
class page_builder {
public:
    page_builder(std::size_t page_size, bool jet3);

    void start(std::uint32_t page, std::array<std::uint8_t, 4> owner);
    bool open() const { return open_; }
    std::uint32_t page() const { return page_; }
    unsigned rows() const { return rows_; }
    std::size_t room() const;  // the longest row that still fits
    unsigned add(std::span<const std::uint8_t> row);
    // Completes the header and hands out the page; the builder is closed.
    std::span<const std::uint8_t> finish();

    static constexpr unsigned max_rows = 255;  // a row pointer holds the row in one byte

private:
    std::vector<std::uint8_t> buf_;
    std::size_t count_offset_;
    std::size_t low_ = 0;
    std::size_t high_ = 0;
    unsigned rows_ = 0;
    std::uint32_t page_ = 0;
    bool open_ = false;
};

} // namespace jet::detail
