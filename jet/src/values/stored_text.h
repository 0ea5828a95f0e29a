#pragma once

#include "values/bytes.h"
#include "values/code_pages.h"
#include "values/text_form.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace jet::detail::reading {

// Decodes Jet 4 text into out, which has room for utf8_per_stored_byte
// times text.size() plus decode_slack bytes; returns the bytes written.
std::size_t decode_jet4_text(bytes text, char* out);
// True when the Jet 4 text is in the compressed form and holds only ASCII
// after its marker: its bytes past the marker are then its UTF-8.
bool compressed_ascii(bytes text);
// decode_jet4_text for text inside a buffer that goes on for at least
// read_slack bytes past it, into room for utf8_per_stored_byte times
// text.size() plus padded_slack bytes, all of which it may write.
std::size_t decode_jet4_text_padded(bytes text, char* out);
// The same with SSE2 alone, whatever the processor has.
std::size_t decode_jet4_text_padded_sse2(bytes text, char* out);

// Many such texts one after another into out, which has room for the sum
// of their bounds plus padded_slack: text k's end is at ends[k] - base.
// Returns the bytes written.
std::size_t decode_jet4_texts_padded(const text_span* texts, std::size_t count, char* out, std::uint32_t* ends,
                                     std::uint32_t base);
std::size_t decode_jet4_texts_padded_sse2(const text_span* texts, std::size_t count, char* out, std::uint32_t* ends,
                                          std::uint32_t base);

// Appends Jet 4 text (UCS-2, or the compressed form that starts with
// 0xFF 0xFE) to out as UTF-8.
void append_jet4_text(bytes text, std::string& out);

// Appends plain UCS-2 (UTF-16LE, no compressed form) to out as UTF-8.
void append_ucs2_text(bytes text, std::string& out);

// Appends Jet 3 text in the given Windows code page to out as UTF-8.
void append_code_page_text(bytes text, const code_page& page, std::string& out);

// Appends the 17-byte Jet decimal (sign byte, then four 32-bit words, the
// most significant first) as canonical text with scale digits after the
// point: "-12.3400", "0.05", "7".
void append_decimal(bytes value, unsigned scale, std::string& out);

} // namespace jet::detail::reading
