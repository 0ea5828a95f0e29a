#pragma once

// UTF-8: how a character is written and read, for the reader's text
// decoders, the writer and the comparison of names. Internal linkage
// throughout: the text decoder built for SSSE3 includes this too, and no
// copy compiled for one instruction set may be linked into another's
// callers.

#include <cstdint>

namespace jet::detail::utf8 {
namespace {

inline constexpr char32_t replacement = 0xFFFD;

// Any code point up to U+10FFFF, in one to four bytes at d; returns the end.
[[gnu::always_inline]] inline char* put(char32_t c, char* d)
{
    if (c < 0x80) {
        d[0] = static_cast<char>(c);
        return d + 1;
    }
    if (c < 0x800) {
        d[0] = static_cast<char>(0xC0 | (c >> 6));
        d[1] = static_cast<char>(0x80 | (c & 0x3F));
        return d + 2;
    }
    if (c < 0x10000) {
        d[0] = static_cast<char>(0xE0 | (c >> 12));
        d[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d[2] = static_cast<char>(0x80 | (c & 0x3F));
        return d + 3;
    }
    d[0] = static_cast<char>(0xF0 | (c >> 18));
    d[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    d[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    d[3] = static_cast<char>(0x80 | (c & 0x3F));
    return d + 4;
}

// A character from U+0080 to U+07FF (a Latin-1 byte from 0x80 up, say):
// its two bytes.
[[gnu::always_inline]] inline char* put_two(std::uint32_t c, char* d)
{
    d[0] = static_cast<char>(0xC0 | (c >> 6));
    d[1] = static_cast<char>(0x80 | (c & 0x3F));
    return d + 2;
}

// A code unit of the Basic Multilingual Plane that is no surrogate, without
// branches on its length, since Chinese and ASCII characters alternate in
// many texts: three bytes are written and the pointer moves by the length.
[[gnu::always_inline]] inline char* put_unit(std::uint32_t c, char* d)
{
    const std::uint32_t two = c >= 0x80;
    const std::uint32_t three = c >= 0x800;
    const std::uint32_t lead = three ? (0xE0 | (c >> 12)) : two ? (0xC0 | (c >> 6)) : c;
    d[0] = static_cast<char>(lead);
    d[1] = static_cast<char>(0x80 | ((three ? (c >> 6) : c) & 0x3F));
    d[2] = static_cast<char>(0x80 | (c & 0x3F));
    return d + 1 + two + three;
}

// Whether a code unit takes three bytes: from U+0800 up, no surrogate.
[[gnu::always_inline]] inline constexpr bool three_bytes(std::uint32_t c)
{
    return c >= 0x800 && (c & 0xF800) != 0xD800;
}

// Such a unit's three bytes in the low bytes of a word, for a store of
// four.
[[gnu::always_inline]] inline constexpr std::uint32_t three_byte_word(std::uint32_t c)
{
    return (0xE0 | (c >> 12)) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | ((0x80 | (c & 0x3F)) << 16);
}

// The code point that starts at p (p < end), strictly: no overlong form, no
// surrogate, nothing past U+10FFFF. Moves p past it; false, with p as it
// was, for a malformed sequence.
inline bool next(const unsigned char*& p, const unsigned char* end, char32_t& out)
{
    const unsigned c = *p;
    if (c < 0x80) {
        out = c;
        ++p;
        return true;
    }
    // Two- and three-byte sequences (Latin, CJK) take a short way.
    if ((c & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80 && c >= 0xC2) {
        out = ((c & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        return true;
    }
    if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        const char32_t cp = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (!three_bytes(cp))
            return false;
        out = cp;
        p += 3;
        return true;
    }
    if ((c & 0xF8) != 0xF0 || end - p < 4)
        return false;
    char32_t cp = c & 0x07;
    for (int i = 1; i <= 3; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < 0x10000 || cp > 0x10FFFF)
        return false;
    out = cp;
    p += 4;
    return true;
}

} // namespace
} // namespace jet::detail::utf8
