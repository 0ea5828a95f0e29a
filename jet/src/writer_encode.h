#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail {

inline void put_u16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_u32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void put_u64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Growing byte buffer with little-endian appends; used for rows, table
// definitions and catalog values.
class byte_buffer {
public:
    std::vector<std::uint8_t> bytes;

    std::size_t size() const { return bytes.size(); }
    void clear() { bytes.clear(); }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) { grow(2, [&](std::uint8_t* p) { put_u16(p, v); }); }
    void u32(std::uint32_t v) { grow(4, [&](std::uint8_t* p) { put_u32(p, v); }); }
    void zeros(std::size_t n) { bytes.resize(bytes.size() + n, 0); }
    void append(std::span<const std::uint8_t> b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    void set_u16(std::size_t at, std::uint16_t v) { put_u16(&bytes.at(at + 1) - 1, v); }
    void set_u32(std::size_t at, std::uint32_t v) { put_u32(&bytes.at(at + 3) - 3, v); }

private:
    template <class F>
    void grow(std::size_t n, F f)
    {
        const auto at = bytes.size();
        bytes.resize(at + n);
        f(bytes.data() + at);
    }
};

// UTF-8 to UTF-16 into a reused buffer; false on malformed input.
bool decode_utf8(std::string_view utf8, std::u16string& out);

// Jet 4 text: the "compressed unicode" form (0xFF 0xFE, then one byte per
// character) when every character is in U+0001..U+00FF and that is shorter,
// UCS-2 otherwise.
void append_jet4_text(std::u16string_view text, bool may_compress, std::vector<std::uint8_t>& out);

// Jet 3 text is stored in the database's code page (here Windows-1252);
// false when a character has no place in it.
bool append_cp1252(std::u16string_view text, std::vector<std::uint8_t>& out);

// Case-insensitive comparison of object names as Jet treats them (letters
// of the Latin-1 range; others compare exactly).
bool same_name(std::u16string_view a, std::u16string_view b);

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
