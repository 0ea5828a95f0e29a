/*
 * Formats column values as text: a formatter writes at the pointer it is given and returns the new
 * end, with no terminator. format_value picks the formatter by column type, and text_size_limit
 * gives the room to provide for the same value. append_text joins the two by growing the string to
 * that limit, formatting in place and cutting back to the returned end. A formatter that comes to
 * write more therefore needs a larger limit as well.
 */
#include "jet/value_text.h"

#include "jet/column_kinds.h"
#include "jet/dates.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jet {
namespace {

// v must be below 100, or the first character is no digit; 7 gives "07".
char* two_digits(char* out, unsigned v)
{
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

char* hex_byte(char* out, unsigned char b)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out[0] = digits[b >> 4];
    out[1] = digits[b & 0x0F];
    return out + 2;
}

} // namespace

// Twenty characters hold the longest value, "-9223372036854775808", so the conversion cannot run
// out of room.
char* detail::format_wide_integer(char* out, std::int64_t v)
{
    return std::to_chars(out, out + 20, v).ptr;
}

char* format_currency(char* out, std::int64_t units)
{
    // Through the unsigned magnitude, so that the most negative value works.
    std::uint64_t magnitude = static_cast<std::uint64_t>(units);
    if (units < 0) {
        *out++ = '-';
        magnitude = ~magnitude + 1;
    }
    // Units are ten-thousandths and all four decimals are kept: -12345 gives "-1.2345" and 5 gives
    // "0.0005".
    out = std::to_chars(out, out + 20, magnitude / 10000).ptr;
    auto fraction = static_cast<unsigned>(magnitude % 10000);
    *out++ = '.';
    out = two_digits(out, fraction / 100);
    return two_digits(out, fraction % 100);
}

char* format_double(char* out, double v)
{
    return std::to_chars(out, out + max_number_chars, v).ptr;
}

char* format_single(char* out, float v)
{
    return std::to_chars(out, out + max_number_chars, v).ptr;
}

namespace {

// The year is written as two pairs of digits, so it must lie between 0 and 9999.
char* format_civil(char* out, const civil_time& t)
{
    const auto year = static_cast<unsigned>(t.year);
    out = two_digits(out, year / 100);
    out = two_digits(out, year % 100);
    *out++ = '-';
    out = two_digits(out, t.month);
    *out++ = '-';
    out = two_digits(out, t.day);
    *out++ = ' ';
    out = two_digits(out, t.hour);
    *out++ = ':';
    out = two_digits(out, t.minute);
    *out++ = ':';
    return two_digits(out, t.second);
}

} // namespace

char* format_date_time(char* out, double days)
{
    const auto ms = date_time_milliseconds(days);
    // Without a millisecond count for this number, the number itself is written instead of a date.
    if (!ms)
        return format_double(out, days);
    std::int64_t seconds = *ms / 1000;
    auto fraction = static_cast<int>(*ms % 1000);
    // Division truncates toward zero, so -1 ms gives second 0 and fraction -1; borrowing a second
    // makes that second -1 and fraction 999.
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    out = format_civil(out, civil_from_seconds(seconds));
    // Whole seconds get no fraction; otherwise three digits are written, 50 ms as ".050".
    if (fraction != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + fraction / 100);
        out = two_digits(out, static_cast<unsigned>(fraction % 100));
    }
    return out;
}

char* format_date_time_ext(char* out, std::int64_t ticks)
{
    const auto unix_ticks = date_time_ext_unix_ticks(ticks);
    if (!unix_ticks)
        return format_integer(out, ticks);
    const seconds_and_ticks split = split_ticks(*unix_ticks);
    out = format_civil(out, civil_from_seconds(split.seconds));
    *out++ = '.';
    auto f = split.ticks;
    // Filled from the right, so that leading zeros stay: 1200 ticks give "0001200".
    for (int i = 6; i >= 0; --i) {
        out[i] = static_cast<char>('0' + f % 10);
        f /= 10;
    }
    return out + 7;
}

char* format_guid(char* out, const unsigned char* b)
{
    // The first three fields are stored with their low byte first, so their bytes are reversed;
    // the last eight go out as stored.
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    *out++ = '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = '-';
        out = hex_byte(out, b[order[i]]);
    }
    *out++ = '}';
    return out;
}

char* format_hex(char* out, std::string_view bytes)
{
    for (char c : bytes)
        out = hex_byte(out, static_cast<unsigned char>(c));
    return out;
}

std::size_t text_size_limit(const value_view& v)
{
    if (v.null)
        return 0;
    switch (kind_of(v.type).text) {
    case text_form::number: return max_number_chars;
    case text_form::verbatim: return v.bytes.size();
    case text_form::hex: return 2 * v.bytes.size();
    // The larger of the two, since format_value writes such a value as plain hex when it is not 16
    // bytes long.
    case text_form::guid: return std::max(guid_chars, 2 * v.bytes.size());
    }
    return max_number_chars;
}

char* format_value(char* out, const value_view& v)
{
    if (v.null)
        return out;
    switch (v.type) {
    case column_type::boolean:
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    case column_type::complex:
    case column_type::big_int: return format_integer(out, v.integer);
    case column_type::currency: return format_currency(out, v.integer);
    // Narrowed first, so that the shortest digits for a float come out: "0.1", not
    // "0.10000000149011612".
    case column_type::single_float: return format_single(out, static_cast<float>(v.real));
    case column_type::double_float: return format_double(out, v.real);
    case column_type::date_time: return format_date_time(out, v.real);
    case column_type::date_time_ext: return format_date_time_ext(out, v.integer);
    case column_type::text:
    case column_type::memo:
    case column_type::decimal:
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!v.bytes.empty())
            std::memcpy(out, v.bytes.data(), v.bytes.size());
        return out + v.bytes.size();
    case column_type::binary:
    case column_type::ole:
    case column_type::unknown: return format_hex(out, v.bytes);
    case column_type::replication_id:
        if (v.bytes.size() == 16)
            return format_guid(out, reinterpret_cast<const unsigned char*>(v.bytes.data()));
        return format_hex(out, v.bytes);
    }
    return out;
}

void append_text(std::string& out, const value_view& v)
{
    const std::size_t old = out.size();
    out.resize(old + text_size_limit(v));
    out.resize(static_cast<std::size_t>(format_value(out.data() + old, v) - out.data()));
}

} // namespace jet
