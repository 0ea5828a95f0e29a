#pragma once

#include <jet/names.h>

namespace jet::detail {

using jet::names_equal;

} // namespace jet::detail
