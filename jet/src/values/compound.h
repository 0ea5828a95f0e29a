#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jet::detail {

// The bytes of a stream directly inside the root storage of an OLE2
// compound file ([MS-CFB]) held whole in memory, its name matched ignoring
// ASCII case as the format asks; nullopt when the bytes are no compound
// file, it has no such stream, or its sectors do not hold together (every
// chain is bounded by the file's sectors and checked against them).
std::optional<std::string> compound_stream(std::string_view file, std::u16string_view name);

} // namespace jet::detail
