#pragma once

#include <cstdint>
#include <optional>

namespace jet {

// Date/Time and Date/Time Extended values as moments of the proleptic
// Gregorian calendar, for every side that shows or converts them.

struct civil_time {
    std::int64_t year;
    unsigned month;   // 1..12
    unsigned day;     // 1..31
    unsigned hour;
    unsigned minute;
    unsigned second;
};

// Date/Time (days since 1899-12-30) as seconds since 1970-01-01, to the
// nearest second. As in Access, the integer part counts days (backwards
// when negative) and the fraction, whatever the sign, is the time of day.
// Nothing for values outside the dates Access accepts (the years 100 to
// 9999) and for non-finite ones.
std::optional<std::int64_t> date_time_seconds(double days);
// The same as milliseconds since 1970-01-01, to the nearest millisecond.
std::optional<std::int64_t> date_time_milliseconds(double days);

// Date/Time Extended (100-ns ticks since 0001-01-01 00:00:00) as ticks since
// 1970-01-01; nothing outside the years 1 to 9999.
std::optional<std::int64_t> date_time_ext_unix_ticks(std::int64_t ticks);

// Ticks since 1970-01-01 as whole seconds (the floor, also before 1970)
// and the ticks past them (0 to 9,999,999).
struct seconds_and_ticks {
    std::int64_t seconds;
    std::uint32_t ticks;
};
seconds_and_ticks split_ticks(std::int64_t unix_ticks);

// Seconds since 1970-01-01 (before it when negative) as a calendar date and
// time of day.
civil_time civil_from_seconds(std::int64_t seconds);

} // namespace jet
