#pragma once

#include "jet/types.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace jet {

// Values as text, the one way every part of the program shows them. Each
// format_ function writes into out, which has room for the maximum noted,
// and returns the end of what it wrote; nothing is allocated, so that an
// export can call them for every cell.

constexpr std::size_t max_number_chars = 32;
constexpr std::size_t guid_chars = 38;

namespace detail {

inline constexpr char digit_pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

// Per bit length of a 32-bit value: its digit count in the high half, plus
// what pushes a value past the next power of ten into one more digit.
inline constexpr auto digit_count_steps = [] {
    std::array<std::uint64_t, 32> t{};
    for (unsigned bits = 0; bits < 32; ++bits) {
        std::uint64_t low = std::uint64_t{1} << bits;
        std::uint64_t digits = 0;
        std::uint64_t power = 1;
        while (power <= low) {
            power *= 10;
            ++digits;
        }
        t[bits] = digits << 32;
        if (power < (low << 1))
            t[bits] += (std::uint64_t{1} << 32) - power;
    }
    return t;
}();

inline std::uint64_t digit_pair(std::uint64_t i)
{
    std::uint16_t p;
    std::memcpy(&p, digit_pairs + 2 * i, 2);
    return p;
}

// x < 10^8 as eight digits with leading zeros, the first in the lowest
// byte: x / 10^6 in 32.32 fixed point, rounded up, gives a pair of digits
// in its integer part, and the fraction times 100 gives the next (checked
// for every 32-bit value against std::to_chars).
inline std::uint64_t eight_digits(std::uint32_t x)
{
    std::uint64_t t = ((std::uint64_t{x} * 281474977) >> 16) + 1;
    std::uint64_t r = digit_pair(t >> 32);
    t = (t & 0xFFFFFFFF) * 100;
    r |= digit_pair(t >> 32) << 16;
    t = (t & 0xFFFFFFFF) * 100;
    r |= digit_pair(t >> 32) << 32;
    t = (t & 0xFFFFFFFF) * 100;
    return r | digit_pair(t >> 32) << 48;
}

// Writes 8 bytes at out whatever the length, as format_integer's room allows.
inline char* format_u32(char* out, std::uint32_t v)
{
    const auto n = static_cast<unsigned>((v + digit_count_steps[31 - std::countl_zero(v | 1)]) >> 32);
    if constexpr (std::endian::native == std::endian::little) {
        // No loop and no division below 10^8: the digits are made in one
        // word and its leading zeros shifted out.
        if (n <= 4) {
            // v / 100 in 32.32 fixed point, rounded up, the same way.
            const std::uint64_t t = std::uint64_t{v} * 42949673;
            const std::uint32_t digits = static_cast<std::uint32_t>(
                (digit_pair(t >> 32) | digit_pair(((t & 0xFFFFFFFF) * 100) >> 32) << 16) >> (8 * (4 - n)));
            std::memcpy(out, &digits, 4);
            return out + n;
        }
        if (n <= 8) {
            const std::uint64_t digits = eight_digits(v) >> (8 * (8 - n));
            std::memcpy(out, &digits, 8);
            return out + n;
        }
        const std::uint32_t high = v / 100000000;
        const std::uint64_t low = eight_digits(v % 100000000);
        if (high >= 10)
            std::memcpy(out, digit_pairs + 2 * high, 2);
        else
            *out = static_cast<char>('0' + high);
        std::memcpy(out + (n - 8), &low, 8);
        return out + n;
    }
    char* p = out + n;
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10)
        std::memcpy(p - 2, digit_pairs + 2 * v, 2);
    else
        p[-1] = static_cast<char>('0' + v);
    return out + n;
}

char* format_wide_integer(char* out, std::int64_t v);

} // namespace detail

// Decimal; needs max_number_chars of room whatever its length. Inline, as
// integers are most of the cells of most tables.
inline char* format_integer(char* out, std::int64_t v)
{
    constexpr std::int64_t u32_max = 0xFFFFFFFF;
    if (v >= 0 && v <= u32_max)
        return detail::format_u32(out, static_cast<std::uint32_t>(v));
    if (v < 0 && v >= -u32_max) {
        *out = '-';
        return detail::format_u32(out + 1, static_cast<std::uint32_t>(-v));
    }
    return detail::format_wide_integer(out, v);
}

// Units of 1/10,000 as a decimal with four fraction digits: "-12.3400".
char* format_currency(char* out, std::int64_t units);
// The shortest text that reads back as the same value of the same width.
char* format_double(char* out, double v);
char* format_single(char* out, float v);
// Days since 1899-12-30 as "YYYY-MM-DD HH:MM:SS", to the nearest millisecond,
// with ".fff" after the seconds when they have a fraction left. As
// in Access, the integer part counts days (backwards when negative) and the
// fraction, whatever the sign, is the time of day. Values outside the dates
// Access accepts (the years 100 to 9999) and non-finite ones are written as
// numbers instead.
char* format_date_time(char* out, double days);
// YYYY-MM-DD HH:MM:SS.fffffff from 100-ns ticks since 0001-01-01; a value
// outside the years 1 to 9999 as its number of ticks.
char* format_date_time_ext(char* out, std::int64_t ticks);
// A 16-byte GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the first three
// groups stored little-endian. Needs guid_chars.
char* format_guid(char* out, const unsigned char* bytes16);
// Two upper-case hex digits per byte. Needs 2 * size chars.
char* format_hex(char* out, std::string_view bytes);

// The room format_value needs for v.
std::size_t text_size_limit(const value_view& v);

// A cell as text: integers and booleans (0 or 1) in decimal, the other
// numbers and dates as above, text, memo and decimal as they are, binary and
// OLE in hex, a replication id as a GUID. NULL writes nothing.
char* format_value(char* out, const value_view& v);
void append_text(std::string& out, const value_view& v);

} // namespace jet
