#pragma once

// The Jet 4 text decoder for text inside a larger buffer: it reads sixteen
// bytes at a time past the end of the text and writes past the end of what
// it returns (text_form.h gives the limits). Included by one source file
// per instruction set; everything here has internal linkage so that no
// copy built for one set is linked into another's callers.

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include "values/text_form.h"
#include "values/utf8.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jet::detail::reading {
namespace {

namespace simd {

inline std::uint32_t unit_at(const std::uint8_t* p, std::size_t k)
{
    return p[2 * k] | (p[2 * k + 1] << 8);
}

#if defined(__SSSE3__)
// Where each output byte of eight three-byte characters comes from: the
// lead and middle bytes are the 16-bit lanes of one register, the last
// bytes the low half of another.
struct three_byte_masks {
    alignas(16) std::array<std::int8_t, 16> lead_mid_lo, last_lo, lead_mid_hi, last_hi;
};

constexpr three_byte_masks make_three_byte_masks()
{
    three_byte_masks m{};
    for (int t = 0; t < 32; ++t) {
        const int unit = t / 3, part = t % 3;
        const bool in = t < 24;
        const auto lead_mid = static_cast<std::int8_t>(in && part < 2 ? 2 * unit + part : -128);
        const auto last = static_cast<std::int8_t>(in && part == 2 ? unit : -128);
        if (t < 16) {
            m.lead_mid_lo[t] = lead_mid;
            m.last_lo[t] = last;
        } else {
            m.lead_mid_hi[t - 16] = lead_mid;
            m.last_hi[t - 16] = last;
        }
    }
    return m;
}

inline constexpr three_byte_masks three_bytes = make_three_byte_masks();

inline __m128i mask_at(const std::array<std::int8_t, 16>& m)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m.data()));
}
#endif

// Eight characters from U+0800 up, none a surrogate: 24 bytes at d.
template <bool Shuffle>
inline void put_eight_wide(__m128i v, const std::uint8_t* p, char* d)
{
#if defined(__SSSE3__)
    if constexpr (Shuffle) {
        const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(0xE0));
        const __m128i mid = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i last = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i lead_mid = _mm_or_si128(lead, _mm_slli_epi16(mid, 8));
        const __m128i lasts = _mm_packus_epi16(last, last);
        const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(lead_mid, mask_at(three_bytes.lead_mid_lo)),
                                        _mm_shuffle_epi8(lasts, mask_at(three_bytes.last_lo)));
        const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(lead_mid, mask_at(three_bytes.lead_mid_hi)),
                                        _mm_shuffle_epi8(lasts, mask_at(three_bytes.last_hi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), hi);
        return;
    }
#endif
    (void)v;
    for (std::size_t k = 0; k < 8; ++k) {
        const std::uint32_t w = utf8::three_byte_word(unit_at(p, k));
        std::memcpy(d + 3 * k, &w, 4);
    }
}

struct run_end {
    char* out;
    std::size_t units;  // the units read
};

// UCS-2 units to UTF-8, eight at a time; surrogate pairs are joined, lone
// surrogates become U+FFFD. With Terminated, the run ends before the first
// unit whose low byte is zero, as inside the compressed form.
template <bool Shuffle, bool Terminated>
inline run_end put_ucs2_run(const std::uint8_t* p, std::size_t units, char* d)
{
    const __m128i zero = _mm_setzero_si128();
    std::size_t j = 0;
    while (j < units) {
        const std::uint8_t* const q = p + 2 * j;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const std::size_t left = units - j;
        // Two mask bits per unit: the units before the stop are taken.
        unsigned stop = 1u << (2 * (left < 8 ? left : 8));
        if constexpr (Terminated)
            stop |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), zero)))
                & 0x5555u;
        const unsigned taken_bits = static_cast<unsigned>(__builtin_ctz(stop));
        const unsigned taken = taken_bits / 2;
        const unsigned valid = (1u << taken_bits) - 1;
        const unsigned ascii = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero)));
        std::size_t used = taken;
        if ((~ascii & valid) == 0) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
            d += taken;
        } else {
            const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
            const unsigned not_wide = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi16(high, zero), _mm_cmpeq_epi16(high, _mm_set1_epi16(static_cast<short>(0xD800))))));
            if ((not_wide & valid) == 0) {
                put_eight_wide<Shuffle>(v, q, d);
                d += 3 * taken;
            } else {
                // Mixed lengths or surrogates: one at a time, without
                // branches on the length; a pair may reach past the eight.
                std::size_t m = 0;
                while (m < taken) {
                    const std::uint32_t c = unit_at(q, m);
                    ++m;
                    if ((c & 0xF800) != 0xD800) [[likely]] {
                        d = utf8::put_unit(c, d);
                        continue;
                    }
                    if (c < 0xDC00 && j + m < units && (!Terminated || q[2 * m] != 0)) {
                        const std::uint32_t low = unit_at(q, m);
                        if (low >= 0xDC00 && low < 0xE000) {
                            d = utf8::put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), d);
                            ++m;
                            continue;
                        }
                    }
                    d = utf8::put(utf8::replacement, d);
                }
                used = m;
            }
        }
        j += used;
        if (taken < 8)
            break;
    }
    return {d, j};
}

#if defined(__SSSE3__)
// Eight units from p as three-byte characters, 24 bytes at d; wide stays
// true only if the first count (at most eight) of them are such characters.
inline void put_wide_block(const std::uint8_t* p, std::size_t count, char* d, bool& wide)
{
    assert(count <= 8);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
    const unsigned not_wide = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi16(high, _mm_setzero_si128()), _mm_cmpeq_epi16(high, _mm_set1_epi16(static_cast<short>(0xD800))))));
    wide &= (not_wide & ((1u << (2 * count)) - 1)) == 0;
    put_eight_wide<true>(v, p, d);
}

// The compressed form of a text of at most 63 bytes after its marker, as
// most texts are: at most five runs, one-byte ones of up to 32 ASCII
// characters between UCS-2 ones of up to 16 three-byte characters. The
// runs are written whatever their lengths, without branches on where they
// end, which would be mispredicted text after text. zeros and highs mark
// the text's zero bytes and bytes from 0x80 up; ends the zero bytes that
// can end a UCS-2 run. False, with d left as it was, for any other text.
inline bool put_five_runs(const std::uint8_t* t, std::size_t length, std::uint64_t zeros, std::uint64_t highs,
                          std::uint64_t ends, char*& out)
{
    char* d = out;
    const std::uint64_t stops = zeros | highs | (std::uint64_t{1} << length);
    bool ok = true;
    const auto one_byte = [&](std::size_t p) {
        const std::size_t end = p + static_cast<std::size_t>(__builtin_ctzll(stops >> p));
        ok &= (end - p <= 32) & !((highs >> end) & 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p + 16)));
        d += end - p;
        return end;
    };
    const auto ucs2 = [&](std::size_t q) {
        // The run ends at a zero low byte or where whole units run out.
        const std::size_t last = q + 2 * ((length - q) / 2);
        const std::uint64_t same_parity = q % 2 ? 0xAAAAAAAAAAAAAAAAull : 0x5555555555555555ull;
        const std::size_t end =
            q + static_cast<std::size_t>(__builtin_ctzll(((ends & same_parity) | (std::uint64_t{1} << last)) >> q));
        // A longer run fails the text; what is written stays within the
        // sixteen that the blocks hold.
        const std::size_t units = (end - q) / 2;
        ok &= units <= 16;
        const std::size_t held = units <= 16 ? units : 16;
        put_wide_block(t + q, held < 8 ? held : 8, d, ok);
        put_wide_block(t + q + 16, held > 8 ? held - 8 : 0, d + 24, ok);
        d += 3 * held;
        return end;
    };
    // Past the end, a run is empty.
    const auto after = [length](std::size_t end) { return end + 1 < length ? end + 1 : length; };
    std::size_t end = one_byte(0);
    end = ucs2(after(end));
    end = one_byte(after(end));
    // Most mixed texts end here, a UCS-2 run between two one-byte ones (a
    // branch that seldom goes the other way).
    if (end < length) {
        end = ucs2(after(end));
        end = one_byte(after(end));
    }
    if (!(ok && end == length))
        return false;
    out = d;
    return true;
}
#endif

// Jet 4 text: UCS-2, or the compressed form that starts with its marker,
// where a zero byte switches between one-byte runs and UCS-2 runs.
template <bool Shuffle>
[[gnu::always_inline]] inline std::size_t decode_jet4_padded(const std::uint8_t* s, std::size_t n, char* out)
{
    char* d = out;
    if (n < 2 || s[0] != compressed_text_marker[0] || s[1] != compressed_text_marker[1])
        return static_cast<std::size_t>(put_ucs2_run<Shuffle, false>(s, n / 2, d).out - out);
    const __m128i zero = _mm_setzero_si128();
    if (n <= 2 + 64) {
        // Most texts are short: all of it is loaded at once, and the masks
        // of its zero bytes and bytes from 0x80 up give where each run ends
        // without loading again.
        const std::uint8_t* const t = s + 2;
        const std::size_t length = n - 2;
        std::uint64_t zeros = 0, highs = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), v);
            zeros |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))))
                << (16 * k);
            highs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * k);
        }
        const std::uint64_t valid = length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
        zeros &= valid;
        highs &= valid;
        if ((zeros | highs) == 0)
            return length;  // ASCII alone, copied already
        // A run of UCS-2 ends before a zero low byte of a whole unit.
        const std::uint64_t ends = zeros & (length > 1 ? (std::uint64_t{1} << (length - 1)) - 1 : 0);
#if defined(__SSSE3__)
        if constexpr (Shuffle)
            if (length < 64 && put_five_runs(t, length, zeros, highs, ends, d))
                return static_cast<std::size_t>(d - out);
#endif
        std::size_t pos = 0;
        while (pos < length) {
            const std::uint64_t ahead = (zeros | highs) >> pos;
            const std::size_t stop = ahead ? pos + static_cast<std::size_t>(__builtin_ctzll(ahead)) : length;
            for (std::size_t k = 0; k < stop - pos; k += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos + k)));
            d += stop - pos;
            pos = stop;
            if (pos >= length)
                break;
            const std::uint8_t b = t[pos];
            if (b != 0) {
                d = utf8::put_two(b, d);
                ++pos;
                continue;
            }
            const std::size_t q = pos + 1;
            const std::uint64_t same_parity = q % 2 ? 0xAAAAAAAAAAAAAAAAull : 0x5555555555555555ull;
            const std::uint64_t end = q < 64 ? (ends & same_parity) >> q : 0;
            const std::size_t units = end ? static_cast<std::size_t>(__builtin_ctzll(end)) / 2 : (length - q) / 2;
            d = put_ucs2_run<Shuffle, false>(t + q, units, d).out;
            pos = q + 2 * units;
            if (pos + 1 >= length)
                break;  // the end, or half a character that is dropped
            ++pos;      // the zero byte back to one-byte runs
        }
        return static_cast<std::size_t>(d - out);
    }
    std::size_t i = 2;
    while (i < n) {
        // ASCII sixteen at a time, copied as it is checked, up to a zero
        // byte, a byte from 0x80 up or the end.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        const std::size_t left = n - i;
        const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, zero), v)))
            | (1u << (left < 16 ? left : 16));
        const unsigned plain = static_cast<unsigned>(__builtin_ctz(stop));
        d += plain;
        i += plain;
        if (plain == 16 || i >= n)
            continue;
        const std::uint8_t b = s[i];
        ++i;
        if (b != 0) {
            d = utf8::put_two(b, d);
            continue;
        }
        const run_end r = put_ucs2_run<Shuffle, true>(s + i, (n - i) / 2, d);
        d = r.out;
        i += 2 * r.units;
        if (i + 1 >= n)
            break;  // the end, or half a character that is dropped
        ++i;        // the zero byte back to one-byte runs
    }
    return static_cast<std::size_t>(d - out);
}

template <bool Shuffle>
inline std::size_t decode_jet4_texts(const text_span* texts, std::size_t count, char* out, std::uint32_t* ends,
                                     std::uint32_t base)
{
    char* d = out;
    for (std::size_t k = 0; k < count; ++k) {
        d += decode_jet4_padded<Shuffle>(texts[k].data, texts[k].size, d);
        ends[k] = base + static_cast<std::uint32_t>(d - out);
    }
    return static_cast<std::size_t>(d - out);
}

} // namespace simd

} // namespace
} // namespace jet::detail::reading
