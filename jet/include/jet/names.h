#pragma once

#include <string_view>

namespace jet {

// Whether two names (UTF-8) name the same table or column, as Jet matches
// them: ignoring case, for ASCII and for the letters of Latin-1, Latin
// Extended-A, Greek and Cyrillic. The reader finds names with it and the
// writer refuses a name equal to one it already has, so that every name
// written can be found again. Whoever else matches names uses it too, so
// that a name found in one place is found in every other.
bool names_equal(std::string_view a, std::string_view b);

} // namespace jet
