#pragma once

#include <cstdint>

namespace jet::detail {

// Dates are days since 1899-12-30; 1970-01-01 is this day.
inline constexpr std::int32_t unix_epoch_day = 25569;

} // namespace jet::detail
