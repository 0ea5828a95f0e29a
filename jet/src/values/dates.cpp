/*
 * Turns stored date values into whole units since 1970-01-01, and such counts into calendar
 * fields. The date_time functions check the range first and give nullopt outside it. split_ticks
 * and civil_from_seconds check no range, but round negative counts down, so the part left over is
 * never negative.
 */
#include "jet/dates.h"

#include "values/dates.h"

#include <chrono>
#include <cmath>

namespace jet {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;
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

// From days since 1970-01-01.
civil_date civil_from_days(std::int64_t z)
{
    const std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::days{z}}};
    return {static_cast<int>(d.year()), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())};
}

} // namespace

namespace {

// Date/Time in units since 1970-01-01, units_per_day to a day, rounded to
// the nearest unit.
std::optional<std::int64_t> date_time_units(double days, std::int64_t units_per_day)
{
    // Written as a negated test so that NaN, which fails both comparisons, is rejected too.
    if (!(days > first_access_day - 1.0 && days < past_last_access_day))
        return std::nullopt;
    const double whole = std::trunc(days);
    // The fraction counts forward from midnight even when the day is negative: -1.25 is day -1 and
    // a quarter of a day, so 06:00 on 1899-12-29.
    auto units = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * static_cast<double>(units_per_day)));
    auto day = static_cast<std::int64_t>(whole);
    if (units >= units_per_day) {  // rounded up to midnight: the next calendar day
        units -= units_per_day;
        ++day;
    }
    // Checked again because rounding can carry past the end: in seconds, 2958465.9999999 rounds up
    // to day 2958466.
    if (day >= static_cast<std::int64_t>(past_last_access_day))
        return std::nullopt;
    return (day + access_epoch_from_unix) * units_per_day + units;
}

} // namespace

std::optional<std::int64_t> date_time_seconds(double days)
{
    return date_time_units(days, seconds_per_day);
}

std::optional<std::int64_t> date_time_milliseconds(double days)
{
    return date_time_units(days, seconds_per_day * 1000);
}

std::optional<std::int64_t> date_time_ext_unix_ticks(std::int64_t ticks)
{
    constexpr std::int64_t per_day = seconds_per_day * 10'000'000;
    constexpr std::int64_t days_to_unix_epoch = 719'162;  // 0001-01-01 to 1970-01-01
    constexpr std::int64_t past_last = 3'652'059 * per_day;  // 10000-01-01
    if (ticks < 0 || ticks >= past_last)
        return std::nullopt;
    return ticks - days_to_unix_epoch * per_day;
}

seconds_and_ticks split_ticks(std::int64_t unix_ticks)
{
    constexpr std::int64_t per_second = 10'000'000;
    std::int64_t seconds = unix_ticks / per_second;
    std::int64_t fraction = unix_ticks % per_second;
    // Division truncates toward zero, so a negative remainder borrows one second: -1 tick becomes
    // second -1 and fraction 9,999,999.
    if (fraction < 0) {
        fraction += per_second;
        --seconds;
    }
    return {seconds, static_cast<std::uint32_t>(fraction)};
}

civil_time civil_from_seconds(std::int64_t seconds)
{
    std::int64_t days = seconds / seconds_per_day;
    std::int64_t in_day = seconds % seconds_per_day;
    // The same borrow for days: second -1 becomes day -1 and 86,399, which is 1969-12-31 23:59:59.
    if (in_day < 0) {
        in_day += seconds_per_day;
        --days;
    }
    const civil_date date = civil_from_days(days);
    const auto s = static_cast<unsigned>(in_day);
    return {date.year, date.month, date.day, s / 3600, s / 60 % 60, s % 60};
}

} // namespace jet
