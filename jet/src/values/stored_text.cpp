/*
 * Decodes stored text to UTF-8 and stored decimals to digits. Text is either UTF-16LE throughout
 * or, after a two-byte marker, runs of single bytes alternating with UTF-16LE runs, which
 * decode_jet4_text passes to put_utf16. The padded entry points go through a pair of function
 * pointers chosen once for the processor. The append functions enlarge the string for the longest
 * result, decode straight into it and cut it to the length written, since the decoders store whole
 * words and may write past the end they return.
 */
#include "values/stored_text.h"

#include "values/code_pages.h"
#include "values/utf8.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include "values/stored_text_simd.h"

#include <emmintrin.h>
#endif

namespace jet::detail::reading {
namespace {

inline std::uint64_t load64(const std::uint8_t* s)
{
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    return v;
}

// UTF-16LE code units to UTF-8; surrogate pairs are joined, lone surrogates
// become U+FFFD. Runs of ASCII go eight at a time, runs of CJK four at a
// time; the output may run decode_slack bytes past what is returned.
char* put_utf16(const std::uint8_t* s, std::size_t units, char* d)
{
    std::size_t i = 0;
    while (i < units) {
#if defined(__SSE2__)
        if (i + 8 <= units) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
            const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
            // A unit below 0x80 has none of the masked bits, so all eight must compare equal to
            // zero before they are narrowed to bytes.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
                d += 8;
                i += 8;
                continue;
            }
        }
#endif
        if (i + 4 <= units) {
            const std::uint64_t v = load64(s + 2 * i);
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
            if (utf8::three_bytes(c0) && utf8::three_bytes(c1) && utf8::three_bytes(c2) && utf8::three_bytes(c3)) {
                const std::uint32_t w0 = utf8::three_byte_word(c0), w1 = utf8::three_byte_word(c1),
                                    w2 = utf8::three_byte_word(c2), w3 = utf8::three_byte_word(c3);
                // Each word holds three bytes but is stored as four. The next store overwrites the
                // surplus byte, so the order must stay ascending; the last one spills a byte past
                // the new d.
                std::memcpy(d, &w0, 4);
                std::memcpy(d + 3, &w1, 4);
                std::memcpy(d + 6, &w2, 4);
                std::memcpy(d + 9, &w3, 4);
                d += 12;
                i += 4;
                continue;
            }
        }
        // No group matched: decode one unit, or one surrogate pair, and try the groups again from
        // there.
        const std::uint32_t c = s[2 * i] | (s[2 * i + 1] << 8);
        ++i;
        // 0xD800 to 0xDFFF share their top five bits, so one test catches both halves of a pair.
        if ((c & 0xF800) != 0xD800) [[likely]] {
            d = utf8::put_unit(c, d);
            continue;
        }
        // i is already at the next unit. D83D followed by DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        if (c < 0xDC00 && i < units) {
            const char32_t low = s[2 * i] | (s[2 * i + 1] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                d = utf8::put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), d);
                ++i;
                continue;
            }
        }
        // The unit after a lone surrogate has not been consumed; it is decoded by itself in the
        // next round.
        d = utf8::put(utf8::replacement, d);
    }
    return d;
}

// Zero bytes and bytes from 0x80 up, as the high bit of each byte.
inline std::uint64_t not_plain_ascii(std::uint64_t v)
{
    // Only whether the result is zero is exact: the borrow from a zero byte can also mark a 0x01
    // just above it. A word without zero bytes or bytes from 0x80 up gives 0.
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) | (v & 0x8080808080808080ull);
}

} // namespace

std::size_t decode_jet4_text(bytes text, char* out)
{
    const std::uint8_t* s = text.data();
    const std::size_t n = text.size();
    char* d = out;
    // Without the marker everything is UTF-16LE, and n / 2 drops an odd last byte.
    if (n < 2 || s[0] != compressed_text_marker[0] || s[1] != compressed_text_marker[1])
        return static_cast<std::size_t>(put_utf16(s, n / 2, d) - out);
    // Compressed runs hold one byte per character (the high byte is zero);
    // a zero byte switches between compressed and plain UCS-2 runs. One pass:
    // each word is copied as it is checked.
    std::size_t i = 2;
    for (;;) {
        while (i < n) {
#if defined(__SSE2__)
            if (i + 16 <= n) {
                // Sixteen at a time: the bytes up to the first zero or
                // non-ASCII one are copied as they are.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
                const unsigned stop =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), v)));
                // The lowest set bit is the index of the first byte that stops the copy. With a
                // zero at byte 5, d and i move by 5 and the other bytes just stored are
                // overwritten or left past the end; the single-byte step below then handles the
                // zero.
                const unsigned plain = stop ? static_cast<unsigned>(__builtin_ctz(stop)) : 16u;
                d += plain;
                i += plain;
                if (plain == 16)
                    continue;
            } else
#endif
            if (i + 8 <= n) {
                const std::uint64_t v = load64(s + i);
                std::memcpy(d, &v, 8);
                if (not_plain_ascii(v) == 0) {
                    d += 8;
                    i += 8;
                    continue;
                }
            } else if (n >= 8) {
                // The last few, read as the end of the last eight bytes.
                const std::size_t left = n - i;
                // With n = 20 and i = 17, left is 3: bytes 12 to 19 are loaded and shifted right
                // by 40 bits, leaving bytes 17 to 19 lowest. left is 1 to 7 here, so the shift
                // stays below 64.
                const std::uint64_t v = load64(s + n - 8) >> (8 * (8 - left));
                const std::uint64_t keep = ~std::uint64_t{0} >> (8 * (8 - left));
                // The shift filled the upper bytes with zeros, which would count as run ends, so
                // they are set to 0x01 for the test.
                if ((not_plain_ascii(v | (~keep & 0x0101010101010101ull)) & keep) == 0) {
                    std::memcpy(d, &v, 8);
                    d += left;
                    i = n;
                    break;
                }
            }
            // Reached at a stopping byte, in a group that is not all plain, or in a text too short
            // for a whole word.
            const std::uint8_t b = s[i];
            // i stays on the zero byte, so that the check after the loop can tell a switch from
            // the end of the text.
            if (b == 0)
                break;
            ++i;
            if (b < 0x80)
                *d++ = static_cast<char>(b);
            else
                d = utf8::put_two(b, d);
        }
        if (i >= n)
            break;
        ++i;  // into a UCS-2 run
        std::size_t run = i;
        // Only a zero in the low-byte position ends the run. After the marker, 41 00 42 30 00 43
        // reads as A, a switch, U+3042, a switch back, and C.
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

#if defined(JET_SSSE3_TEXT)
// reader_text_ssse3.cpp
std::size_t decode_jet4_text_padded_ssse3(bytes text, char* out);
std::size_t decode_jet4_texts_padded_ssse3(const text_span* texts, std::size_t count, char* out, std::uint32_t* ends,
                                           std::uint32_t base);
#endif

std::size_t decode_jet4_text_padded_sse2(bytes text, char* out)
{
#if defined(__SSE2__)
    return simd::decode_jet4_padded<false>(text.data(), text.size(), out);
#else
    // decode_jet4_text reads nothing beyond the text, so it does not depend on padding.
    return decode_jet4_text(text, out);
#endif
}

std::size_t decode_jet4_texts_padded_sse2(const text_span* texts, std::size_t count, char* out, std::uint32_t* ends,
                                          std::uint32_t base)
{
#if defined(__SSE2__)
    return simd::decode_jet4_texts<false>(texts, count, out, ends, base);
#else
    char* d = out;
    // Texts are written back to back, and each end includes base: lengths 3 and 4 with base 100
    // give ends 103 and 107.
    for (std::size_t k = 0; k < count; ++k) {
        d += decode_jet4_text(bytes(texts[k].data, texts[k].size), d);
        ends[k] = base + static_cast<std::uint32_t>(d - out);
    }
    return static_cast<std::size_t>(d - out);
#endif
}

namespace {

struct padded_decoders {
    std::size_t (*one)(bytes, char*);
    std::size_t (*many)(const text_span*, std::size_t, char*, std::uint32_t*, std::uint32_t);
};

padded_decoders pick_padded_decoders()
{
#if defined(JET_SSSE3_TEXT)
    // The pick runs during static initialisation, so the processor data is set up explicitly
    // before it is queried.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        return {decode_jet4_text_padded_ssse3, decode_jet4_texts_padded_ssse3};
#endif
    return {decode_jet4_text_padded_sse2, decode_jet4_texts_padded_sse2};
}

// Set while this file's statics are initialised; static initialisers elsewhere must not count on
// the padded functions before that.
const padded_decoders padded = pick_padded_decoders();

} // namespace

std::size_t decode_jet4_text_padded(bytes text, char* out)
{
    return padded.one(text, out);
}

std::size_t decode_jet4_texts_padded(const text_span* texts, std::size_t count, char* out, std::uint32_t* ends,
                                     std::uint32_t base)
{
    return padded.many(texts, count, out, ends, base);
}

// True when every byte after the marker is 0x01 to 0x7F, so that those bytes are already the
// decoded text. A marker with nothing after it also gives true.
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

void append_jet4_text(bytes text, std::string& out)
{
    const std::size_t old = out.size();
    // The string is enlarged before data() is taken, because the resize may move its buffer.
    out.resize(old + utf8_per_stored_byte * text.size() + decode_slack);
    out.resize(old + decode_jet4_text(text, out.data() + old));
}

// Looks for no marker: the marker's bytes at the start would be decoded as an ordinary unit.
void append_ucs2_text(bytes text, std::string& out)
{
    const std::size_t old = out.size();
    out.resize(old + utf8_per_stored_byte * text.size() + decode_slack);
    // Measured from the start of the string, so the difference already includes old.
    out.resize(static_cast<std::size_t>(put_utf16(text.data(), text.size() / 2, out.data() + old) - out.data()));
}

void append_code_page_text(bytes text, const code_page& page, std::string& out)
{
    const std::size_t old = out.size();
    out.resize(old + utf8_per_stored_byte * text.size() + decode_slack);
    out.resize(old + page.decode(text, out.data() + old));
}

// value needs at least 17 bytes: one whose top bit is the sign, then the 16 of the magnitude.
void append_decimal(bytes value, unsigned scale, std::string& out)
{
    // The magnitude as four 32-bit words, most significant first.
    std::array<std::uint32_t, 4> words{};
    for (std::size_t k = 0; k < 4; ++k)
        words[k] = u32(value, 1 + 4 * k);
    char digits[48];
    std::size_t count = 0;
    bool zero;
    // Each pass divides the whole 128-bit number by ten, carrying the remainder into the next
    // word, and yields the lowest digit left. At most 39 digits come out, so the buffer suffices.
    do {
        std::uint64_t rest = 0;
        zero = true;
        for (auto& w : words) {
            const std::uint64_t cur = (rest << 32) | w;
            w = static_cast<std::uint32_t>(cur / 10);
            rest = cur % 10;
            zero = zero && w == 0;
        }
        digits[count++] = static_cast<char>('0' + rest);
    } while (!zero && count < sizeof digits);
    // Pads until one digit stands before the point: 5 at scale 3 becomes four digits and prints as
    // 0.005.
    while (count <= scale && count < sizeof digits)
        digits[count++] = '0';
    // A zero with its sign bit set is written without a minus.
    bool all_zero = true;
    for (std::size_t k = 0; k < count; ++k)
        all_zero = all_zero && digits[k] == '0';
    if ((value[0] & 0x80) && !all_zero)
        out.push_back('-');
    for (std::size_t k = count; k-- > 0;) {
        out.push_back(digits[k]);
        if (k == scale && scale > 0)
            out.push_back('.');
    }
}

} // namespace jet::detail::reading
