#pragma once

#include "values/byte_buffer.h"
#include "values/utf16.h"

#include <string>
#include <string_view>

namespace jet::detail {

// Jet 4 text: the "compressed unicode" form (0xFF 0xFE, then runs of one
// byte per character and runs of UCS-2, a zero byte between them) when that
// is shorter, UCS-2 otherwise.
void append_jet4_text(std::u16string_view text, bool may_compress, byte_buffer& out);

// The same for text known to be ASCII without NUL: straight from UTF-8.
void append_jet4_ascii(std::string_view text, byte_buffer& out);

// Whether every byte is in 0x01..0x7F.
bool plain_ascii(std::string_view text);

// Jet 3 text is stored in the database's code page (here Windows-1252);
// false when a character has no place in it.
bool append_cp1252(std::u16string_view text, byte_buffer& out);

} // namespace jet::detail
