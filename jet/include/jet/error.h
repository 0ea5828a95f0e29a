#pragma once

#include <stdexcept>
#include <string>

namespace jet {

// The one exception type of the engine. Its message names the file, what is
// wrong and, where it applies, the page and offset, so that it can be shown
// to a person as it stands.
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace jet
