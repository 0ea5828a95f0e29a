#pragma once

#include <string_view>

namespace jet {

// Whether two table, column or index names (UTF-8) are the same name to
// Access, which ignores case.
bool names_equal(std::string_view a, std::string_view b);

} // namespace jet
