/*
 * Converts UTF-8 to UTF-16 by sizing the buffer for the worst case, writing through a pointer and
 * trimming to the units written.
 */
#include "values/utf16.h"

#include "values/utf8.h"

namespace jet::detail {

bool decode_utf8(std::string_view s, std::u16string& out)
{
    // Never more code units than bytes.
    out.resize(s.size());
    char16_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        char32_t cp;
        if (!utf8::next(p, end, cp))
            return false;
        // A surrogate pair: U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

} // namespace jet::detail
