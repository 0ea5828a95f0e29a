#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace jet::detail {

// Appends UTF-16LE bytes (Jet 4's UCS-2; surrogate pairs are joined, lone
// surrogates become U+FFFD) to out as UTF-8.
void append_utf16le_as_utf8(std::span<const std::uint8_t> utf16le, std::string& out);

// Converts UTF-8 to UTF-16 code units. Throws std::invalid_argument on
// malformed input.
std::u16string utf8_to_utf16(std::string_view utf8);

} // namespace jet::detail
