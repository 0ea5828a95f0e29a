#include "jet/value_text.h"

#include "jet/column_kinds.h"
#include "values/dates.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jet {
namespace {

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t access_epoch_from_unix = -std::int64_t{detail::unix_epoch_day};
// 0100-01-01 and the day after 9999-12-31, in days since 1899-12-30. A
// negative value's date is its integer part, so -657434.5 is still in range.
constexpr double first_access_day = -657434.0;
constexpr double past_last_access_day = 2958466.0;

struct civil_date {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian calendar from days since 1970-01-01, by whole 400-year
// eras so that negative days need no special case.
civil_date civil_from_days(std::int64_t z)
{
    z += 719468;  // shift the epoch to 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::uint32_t>(z - era * 146097);
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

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

char* format_date_time(char* out, double days)
{
    if (!(days > first_access_day - 1.0 && days < past_last_access_day))
        return format_double(out, days);
    const double whole = std::trunc(days);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
    auto day = static_cast<std::int64_t>(whole);
    if (seconds >= 86400) {  // rounded up to midnight: the next calendar day
        seconds -= 86400;
        ++day;
    }
    if (day >= static_cast<std::int64_t>(past_last_access_day))
        return format_double(out, days);
    const civil_date date = civil_from_days(day + access_epoch_from_unix);
    const auto year = static_cast<unsigned>(date.year);
    out = two_digits(out, year / 100);
    out = two_digits(out, year % 100);
    *out++ = '-';
    out = two_digits(out, date.month);
    *out++ = '-';
    out = two_digits(out, date.day);
    *out++ = ' ';
    const auto s = static_cast<unsigned>(seconds);
    out = two_digits(out, s / 3600);
    *out++ = ':';
    out = two_digits(out, s / 60 % 60);
    *out++ = ':';
    return two_digits(out, s % 60);
}

char* format_date_time_ext(char* out, std::int64_t ticks)
{
    constexpr std::int64_t per_second = 10'000'000;
    constexpr std::int64_t per_day = 86'400 * per_second;
    constexpr std::int64_t days_to_unix_epoch = 719'162;  // 0001-01-01 to 1970-01-01
    constexpr std::int64_t past_last = 3'652'059 * per_day;  // 10000-01-01
    if (ticks < 0 || ticks >= past_last)
        return format_integer(out, ticks);
    const civil_date date = civil_from_days(ticks / per_day - days_to_unix_epoch);
    const auto year = static_cast<unsigned>(date.year);
    out = two_digits(out, year / 100);
    out = two_digits(out, year % 100);
    *out++ = '-';
    out = two_digits(out, date.month);
    *out++ = '-';
    out = two_digits(out, date.day);
    *out++ = ' ';
    const std::int64_t in_day = ticks % per_day;
    const auto s = static_cast<unsigned>(in_day / per_second);
    out = two_digits(out, s / 3600);
    *out++ = ':';
    out = two_digits(out, s / 60 % 60);
    *out++ = ':';
    out = two_digits(out, s % 60);
    *out++ = '.';
    auto fraction = static_cast<std::uint32_t>(in_day % per_second);
    for (int i = 6; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + 7;
}

char* format_guid(char* out, const unsigned char* b)
{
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
    case column_type::single_float: return format_single(out, static_cast<float>(v.real));
    case column_type::double_float: return format_double(out, v.real);
    case column_type::date_time: return format_date_time(out, v.real);
    case column_type::date_time_ext: return format_date_time_ext(out, v.integer);
    case column_type::text:
    case column_type::memo:
    case column_type::decimal:
        if (!v.bytes.empty())
            std::memcpy(out, v.bytes.data(), v.bytes.size());
        return out + v.bytes.size();
    case column_type::binary:
    case column_type::ole: return format_hex(out, v.bytes);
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
