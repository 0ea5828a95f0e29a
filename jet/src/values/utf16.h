#pragma once

#include <string>
#include <string_view>

namespace jet::detail {

// UTF-8 to UTF-16 into a reused buffer; false on malformed input.
bool decode_utf8(std::string_view utf8, std::u16string& out);

} // namespace jet::detail
