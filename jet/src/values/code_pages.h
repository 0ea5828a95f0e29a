#pragma once

// The Windows code pages of Jet 3 text. Jet 3 stores text in the code page
// of the database (its header says which), Jet 4 and later in Unicode. The
// tables are built from the C library's converters (iconv) the first time a
// code page is asked for, and the reader decodes through them and the
// writer encodes through the same Windows-1252 one.
//
// A byte a code page assigns no character to reads as the character of the
// same number (a C1 control from 0x80 to 0x9F), as Windows reads it, so that
// text holding one is written back as the byte it was. In the double-byte
// code pages (932, 936, 949, 950), a lead byte followed by a byte that makes
// no character with it, or by nothing, reads as U+FFFD.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace jet::detail {

class code_page {
public:
    std::uint16_t number() const { return number_; }
    bool double_byte() const { return !pairs_.empty(); }

    // Decodes text into out as UTF-8, at most three bytes per stored byte;
    // returns the bytes written.
    std::size_t decode(std::span<const std::uint8_t> text, char* out) const;

    // The byte of a character, or -1 when the code page has no single byte
    // for it.
    int byte_of(char32_t c) const;

private:
    friend const code_page* find_code_page(std::uint16_t number);
    code_page() = default;

    static constexpr char16_t lead = 0;  // in high_: the first byte of a pair
    std::uint16_t number_;
    std::array<char16_t, 128> high_{};  // bytes 0x80..0xFF
    // Double-byte code pages: (lead - 0x80) * 256 + trail.
    std::vector<char16_t> pairs_;
};

// The Windows code pages Jet 3 was written in: 874 (Thai), 932 (Japanese),
// 936 (simplified Chinese), 949 (Korean), 950 (traditional Chinese) and
// 1250 to 1258.
inline constexpr std::array<std::uint16_t, 14> windows_code_pages = {874,  932,  936,  949,  950,  1250, 1251,
                                                                     1252, 1253, 1254, 1255, 1256, 1257, 1258};

// The code page of that number, built on the first call for it (safe from
// any thread); nullptr for a code page there is no decoder for: one that is
// not listed above, or one the C library has no converter for.
const code_page* find_code_page(std::uint16_t number);

} // namespace jet::detail
