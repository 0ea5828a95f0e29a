#pragma once

#include "jet/types.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace jetdb {

// Value formats, each writing into out (which has room for the maximum noted)
// and returning the end of what it wrote.

constexpr std::size_t max_number_chars = 32;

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

inline char* format_u32(char* out, std::uint32_t v)
{
    const auto n = static_cast<unsigned>((v + digit_count_steps[31 - std::countl_zero(v | 1)]) >> 32);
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
// Days since 1899-12-30 as "YYYY-MM-DD HH:MM:SS", to the nearest second. As
// in Access, the integer part counts days (backwards when negative) and the
// fraction, whatever the sign, is the time of day. Values outside the dates
// Access accepts (the years 100 to 9999) and non-finite ones are written as
// numbers instead.
char* format_date_time(char* out, double days);
// A 16-byte GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the first three
// groups stored little-endian. Needs 38 chars.
char* format_guid(char* out, const unsigned char* bytes16);
constexpr std::size_t guid_chars = 38;
// Two upper-case hex digits per byte. Needs 2 * size chars.
char* format_hex(char* out, std::string_view bytes);

// Where finished output goes.
class byte_sink {
public:
    virtual ~byte_sink() = default;
    virtual void write(const char* data, std::size_t size) = 0;
};

// Writes CSV as RFC 4180 quotes it, one line per row ending in "\n".
//
// Rows are built in one buffer and handed to the sink in blocks that end at
// a row end, so a reader of the output never sees half a row, and an error
// before the first block leaves the output empty. The buffer grows only to
// hold the largest row, never with the number of rows.
class csv_writer {
public:
    explicit csv_writer(byte_sink& sink, std::size_t block_size = std::size_t{1} << 20);
    csv_writer(const csv_writer&) = delete;
    csv_writer& operator=(const csv_writer&) = delete;

    // A text field, quoted when it holds a comma, a double quote, CR or LF.
    // An empty text is written as "" so that it stays apart from NULL.
    void text(std::string_view utf8);
    // A typed cell as the reader hands it out; NULL is an empty field.
    void value(const jet::value_view& v)
    {
        // Integers and texts, the usual cells, without a call.
        if (!v.null && v.type <= jet::column_type::long_integer) {
            separate();
            char* const start = reserve(max_number_chars);
            size_ += static_cast<std::size_t>(format_integer(start, v.integer) - start);
        } else if (!v.null && v.type == jet::column_type::text) {
            text(v.bytes);
        } else {
            other_value(v);
        }
    }
    void end_row();

    // Hands every completed row to the sink.
    void flush();
    // Forgets the row being built.
    void drop_unfinished_row();
    // Forgets the row being built and every completed row not yet flushed.
    void discard();

private:
    char* reserve(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return buffer_.get() + size_;
    }
    void grow(std::size_t n);
    void other_value(const jet::value_view& v);
    void separate()
    {
        if (row_started_) {
            *reserve(1) = ',';
            ++size_;
        }
        row_started_ = true;
    }

    byte_sink& sink_;
    std::size_t block_size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;       // bytes in the buffer
    std::size_t committed_ = 0;  // bytes up to the end of the last completed row
    bool row_started_ = false;
};

} // namespace jetdb
