/*
 * Turns stored text and decimal values into UTF-8 and compares names without regard to case. The
 * decoders write through a raw pointer into a buffer the caller has sized, while the append
 * functions wrap that work for strings: they grow the string to a worst-case size, decode behind
 * its old end and cut it back to the bytes produced. Marked compressed text alternates between
 * one-byte and UTF-16 runs, and the latter share one converter with text that is UTF-16
 * throughout. Nothing is kept between calls; the only shared data are the constant code page
 * tables.
 */
#include "reader_text.h"

#include "format.h"

#include <array>
#include <cstring>

namespace jet::detail::reading {
namespace {

// 0x80..0x9F of Windows-1252; 0xA0..0xFF equal Latin-1.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// 0x80..0xBF of Windows-1251; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> cp1251_high = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// 0x80..0xFF of Windows-1250.
constexpr std::array<char16_t, 128> cp1250_high = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Decodes the code point at s[i] and moves i past it; i must be below s.size(). Malformed or
// cut-off input gives U+FFFD, and i always advances by at least one, so a caller's loop ends.
char32_t decode_utf8(std::string_view s, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80)
        return b;
    std::size_t extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    if (extra == 0)
        return 0xFFFD;
    // A byte that is not a continuation is left unread, so the next call starts with it as a lead
    // byte.
    for (; extra && i < s.size(); --extra, ++i) {
        const auto cb = static_cast<unsigned char>(s[i]);
        if ((cb & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (cb & 0x3F);
    }
    // A count left over means the string ended inside the sequence.
    return extra ? 0xFFFD : c;
}

// Maps an upper-case letter to its lower-case form by arithmetic on ranges: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic. Other code points come back unchanged, so they match only
// themselves.
char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // U+00D7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs an upper-case letter with the next code
        // point, except in the run 0x139..0x148 and 0x179..0x17E where the
        // pairs start on odd code points.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c + 1 : c;
        // The lower case of U+0178 lies back in Latin-1, outside the pairing.
        if (c == 0x178)
            return 0xFF;
        // For example 0x104 becomes 0x105 here, while 0x141 falls in the odd-start run above and
        // becomes 0x142.
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

} // namespace

namespace {

// Writes c in the shortest UTF-8 form and returns the position after it; d needs room for up to
// four bytes.
inline char* put(char32_t c, char* d)
{
    if (c < 0x80) {
        *d++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *d++ = static_cast<char>(0xC0 | (c >> 6));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *d++ = static_cast<char>(0xE0 | (c >> 12));
        *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *d++ = static_cast<char>(0xF0 | (c >> 18));
        *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return d;
}

// memcpy allows s at any alignment. Callers pick characters out by shifting from the low end,
// which matches their order in memory on a little-endian machine.
inline std::uint64_t load64(const std::uint8_t* s)
{
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    return v;
}

// A character of the Basic Multilingual Plane outside the surrogates, from
// U+0800 up, as its three UTF-8 bytes in the low bytes of a word.
inline std::uint32_t utf8_of_wide(std::uint32_t c)
{
    return (0xE0 | (c >> 12)) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | ((0x80 | (c & 0x3F)) << 16);
}

// The second test excludes U+D800..U+DFFF, which need pairing and must not be encoded one by one.
inline bool three_bytes(std::uint32_t c)
{
    return c >= 0x800 && (c & 0xF800) != 0xD800;
}

// UTF-16LE code units to UTF-8; surrogate pairs are joined, lone surrogates
// become U+FFFD. Runs of ASCII go eight at a time, runs of CJK four at a
// time; the output may run decode_slack bytes past what is returned.
char* put_utf16(const std::uint8_t* s, std::size_t units, char* d)
{
    std::size_t i = 0;
    while (i < units) {
        if (i + 4 <= units) {
            const std::uint64_t v = load64(s + 2 * i);
            // The mask covers all bits of each 16-bit unit above the low seven, so zero means that
            // all four units are below 0x80. The shifts then close the gaps between the four low
            // bytes.
            if ((v & 0xFF80FF80FF80FF80ull) == 0) {
                // Four ASCII characters, and four more if they are too.
                std::uint32_t w = static_cast<std::uint32_t>((v & 0xFF) | ((v >> 8) & 0xFF00) | ((v >> 16) & 0xFF0000)
                                                             | ((v >> 24) & 0xFF000000));
                std::memcpy(d, &w, 4);
                d += 4;
                i += 4;
                continue;
            }
            const std::uint32_t c0 = static_cast<std::uint16_t>(v), c1 = static_cast<std::uint16_t>(v >> 16),
                                c2 = static_cast<std::uint16_t>(v >> 32), c3 = static_cast<std::uint16_t>(v >> 48);
            if (three_bytes(c0) && three_bytes(c1) && three_bytes(c2) && three_bytes(c3)) {
                const std::uint32_t w0 = utf8_of_wide(c0), w1 = utf8_of_wide(c1), w2 = utf8_of_wide(c2),
                                    w3 = utf8_of_wide(c3);
                // Each store writes three useful bytes and a zero, and the next store, three bytes
                // on, overwrites that zero. The stores must therefore run in ascending order; the
                // last one's zero lands just past the new d.
                std::memcpy(d, &w0, 4);
                std::memcpy(d + 3, &w1, 4);
                std::memcpy(d + 6, &w2, 4);
                std::memcpy(d + 9, &w3, 4);
                d += 12;
                i += 4;
                continue;
            }
        }
        const std::uint32_t c = s[2 * i] | (s[2 * i + 1] << 8);
        ++i;
        if ((c & 0xF800) != 0xD800) [[likely]] {
            // Without branches on the length, since Chinese and ASCII
            // characters alternate in many texts: three bytes are written
            // and the pointer moves by the length.
            const std::uint32_t two = c >= 0x80;
            const std::uint32_t three = c >= 0x800;
            const std::uint32_t lead = three ? (0xE0 | (c >> 12)) : two ? (0xC0 | (c >> 6)) : c;
            const std::uint32_t mid = 0x80 | ((three ? (c >> 6) : c) & 0x3F);
            // With c = 0xE9 the lead is 0xC3, mid is 0xA9 and d moves by two, so the third byte is
            // overwritten by what follows. With c = 0x4E2D all three bytes, E4 B8 AD, count.
            d[0] = static_cast<char>(lead);
            d[1] = static_cast<char>(mid);
            d[2] = static_cast<char>(0x80 | (c & 0x3F));
            d += 1 + two + three;
            continue;
        }
        // c is a surrogate here and i already points past it. A high one followed by a low one is
        // joined: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. If the next unit is no low
        // surrogate it is not consumed, and the next round decodes it by itself.
        if (c < 0xDC00 && i < units) {
            const char32_t low = s[2 * i] | (s[2 * i + 1] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                d = put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), d);
                ++i;
                continue;
            }
        }
        d = put(0xFFFD, d);
    }
    return d;
}

// Zero bytes and bytes from 0x80 up, as the high bit of each byte.
inline std::uint64_t not_plain_ascii(std::uint64_t v)
{
    // A borrow out of a zero byte can also flag a 0x01 byte directly above it, so single bits are
    // not exact; whether the result is zero is.
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) | (v & 0x8080808080808080ull);
}

} // namespace

// Returns the number of bytes written to out, without a terminator. After the marker, the bytes 41
// 00 2D 4E 00 42 decode as "A", a switch, U+4E2D, a switch back, and "B".
std::size_t decode_jet4_text(bytes text, char* out)
{
    const std::uint8_t* s = text.data();
    const std::size_t n = text.size();
    char* d = out;
    // Without the marker the whole value is UTF-16, and an odd last byte is dropped by the
    // division.
    if (n < 2 || s[0] != compressed_text_marker[0] || s[1] != compressed_text_marker[1])
        return static_cast<std::size_t>(put_utf16(s, n / 2, d) - out);
    // Compressed runs hold one byte per character (the high byte is zero);
    // a zero byte switches between compressed and plain UCS-2 runs. One pass:
    // each word is copied as it is checked.
    std::size_t i = 2;
    for (;;) {
        while (i < n) {
            if (i + 8 <= n) {
                const std::uint64_t v = load64(s + i);
                // Stored before the check: if the check fails d stays put, and later output
                // overwrites these bytes.
                std::memcpy(d, &v, 8);
                if (not_plain_ascii(v) == 0) {
                    d += 8;
                    i += 8;
                    continue;
                }
            } else if (n >= 8) {
                // The last few, read as the end of the last eight bytes.
                const std::size_t left = n - i;
                // Loading at s + n - 8 avoids reading past the text. With n = 13 and i = 10, left
                // is 3: the load covers bytes 5 to 12, and the shift by 40 bits leaves bytes 10 to
                // 12 at the low end.
                const std::uint64_t v = load64(s + n - 8) >> (8 * (8 - left));
                const std::uint64_t keep = ~std::uint64_t{0} >> (8 * (8 - left));
                if ((not_plain_ascii(v | (~keep & 0x0101010101010101ull)) & keep) == 0) {
                    std::memcpy(d, &v, 8);
                    d += left;
                    i = n;
                    break;
                }
            }
            // Reached when the word holds a zero or a byte from 0x80 up, or when the text is
            // shorter than eight bytes. One byte is handled, then the word test is tried again. On
            // a zero, i stays on it for the code after the loop.
            const std::uint8_t b = s[i];
            if (b == 0)
                break;
            ++i;
            if (b < 0x80) {
                *d++ = static_cast<char>(b);
            } else {
                *d++ = static_cast<char>(0xC0 | (b >> 6));
                *d++ = static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        if (i >= n)
            break;
        ++i;  // into a UCS-2 run
        std::size_t run = i;
        // Only the first byte of each pair is tested, as a zero second byte is just the high half
        // of a character below U+0100.
        while (run + 1 < n && s[run] != 0)
            run += 2;
        d = put_utf16(s + i, (run - i) / 2, d);
        i = run;
        if (i + 1 >= n)
            break;  // the end, or half a character that is dropped
        ++i;  // back to compressed
    }
    return static_cast<std::size_t>(d - out);
}

// True if the marker is followed only by bytes 0x01 to 0x7F, or by nothing. Such text has no run
// switches, and its bytes after the marker are already its UTF-8 form.
bool compressed_ascii(bytes text)
{
    const std::uint8_t* s = text.data();
    const std::size_t n = text.size();
    if (n < 2 || s[0] != compressed_text_marker[0] || s[1] != compressed_text_marker[1])
        return false;
    std::size_t i = 2;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, s + i, 8);
        if (((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) || (v & 0x8080808080808080ull))
            return false;
    }
    for (; i < n; ++i)
        if (s[i] == 0 || s[i] >= 0x80)
            return false;
    return true;
}

// Any code page other than 1250 and 1251 is read as Windows-1252. Bytes the tables leave undefined
// become U+FFFD.
std::size_t decode_code_page_text(bytes text, std::uint16_t code_page, char* out)
{
    char* d = out;
    for (const std::uint8_t b : text) {
        if (b < 0x80) {
            *d++ = static_cast<char>(b);
            continue;
        }
        char32_t c;
        switch (code_page) {
        case 1250: c = cp1250_high[b - 0x80]; break;
        case 1251: c = b >= 0xC0 ? 0x410 + (b - 0xC0) : cp1251_high[b - 0x80]; break;
        default: c = b < 0xA0 ? cp1252_high[b - 0x80] : b; break;
        }
        d = put(c, d);
    }
    return static_cast<std::size_t>(d - out);
}

// The text must not lie inside out, since the first resize may move the string's storage. That is
// also why out.data() is taken only after it.
void append_jet4_text(bytes text, std::string& out)
{
    const std::size_t old = out.size();
    out.resize(old + utf8_per_stored_byte * text.size() + decode_slack);
    out.resize(old + decode_jet4_text(text, out.data() + old));
}

// Unlike append_jet4_text this does not look for a marker, so the first two bytes are always a
// character.
void append_ucs2_text(bytes text, std::string& out)
{
    const std::size_t old = out.size();
    out.resize(old + utf8_per_stored_byte * text.size() + decode_slack);
    // The length is measured from the start of the string, so it already includes the old
    // contents.
    out.resize(static_cast<std::size_t>(put_utf16(text.data(), text.size() / 2, out.data() + old) - out.data()));
}

void append_code_page_text(bytes text, std::uint16_t code_page, std::string& out)
{
    const std::size_t old = out.size();
    out.resize(old + utf8_per_stored_byte * text.size() + decode_slack);
    out.resize(old + decode_code_page_text(text, code_page, out.data() + old));
}

// Expects 17 bytes: the sign in the top bit of the first, then the magnitude. A magnitude of 12345
// with scale 2 is appended as 123.45.
void append_decimal(bytes value, unsigned scale, std::string& out)
{
    // The magnitude as four 32-bit words, most significant first.
    std::array<std::uint32_t, 4> words{};
    for (std::size_t k = 0; k < 4; ++k)
        words[k] = u32(value, 1 + 4 * k);
    char digits[48];
    std::size_t count = 0;
    bool zero;
    do {
        std::uint64_t rest = 0;
        zero = true;
        // One pass of long division by ten over the 128-bit number, carrying the remainder into
        // the next word. As rest is below 10, each quotient fits in 32 bits. The final remainder
        // is the next digit, so digits come out least significant first; 128 bits need at most 39.
        for (auto& w : words) {
            const std::uint64_t cur = (rest << 32) | w;
            w = static_cast<std::uint32_t>(cur / 10);
            rest = cur % 10;
            zero = zero && w == 0;
        }
        digits[count++] = static_cast<char>('0' + rest);
    } while (!zero && count < sizeof digits);
    // Pads so that a digit stands before the point: magnitude 5 with scale 2 becomes 0.05.
    while (count <= scale && count < sizeof digits)
        digits[count++] = '0';
    bool all_zero = true;
    for (std::size_t k = 0; k < count; ++k)
        all_zero = all_zero && digits[k] == '0';
    // A zero value gets no minus sign even if its sign bit is set.
    if ((value[0] & 0x80) && !all_zero)
        out.push_back('-');
    for (std::size_t k = count; k-- > 0;) {
        out.push_back(digits[k]);
        if (k == scale && scale > 0)
            out.push_back('.');
    }
}

// Compares one folded code point at a time, with separate offsets because matching characters may
// differ in encoded length.
bool names_equal(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (fold(decode_utf8(a, i)) != fold(decode_utf8(b, j)))
            return false;
    }
    // Both must be used up, or a name would equal its own prefix.
    return i == a.size() && j == b.size();
}

} // namespace jet::detail::reading
