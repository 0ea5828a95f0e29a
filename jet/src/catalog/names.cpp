#include "catalog/names.h"

#include "values/utf8.h"

namespace jet::detail {
namespace {

// A byte that starts no well-formed character reads as U+FFFD.
char32_t next_character(const unsigned char*& p, const unsigned char* end)
{
    char32_t c;
    if (utf8::next(p, end, c))
        return c;
    ++p;
    return utf8::replacement;
}

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs an upper-case letter with the next code
        // point, except in the run 0x139..0x148 and 0x179..0x17E where the
        // pairs start on odd code points.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c + 1 : c;
        if (c == 0x178)
            return 0xFF;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

} // namespace
} // namespace jet::detail

namespace jet {

bool names_equal(std::string_view a, std::string_view b)
{
    using detail::fold;
    using detail::next_character;
    const auto* i = reinterpret_cast<const unsigned char*>(a.data());
    const auto* j = reinterpret_cast<const unsigned char*>(b.data());
    const auto* const a_end = i + a.size();
    const auto* const b_end = j + b.size();
    while (i < a_end && j < b_end) {
        if (fold(next_character(i, a_end)) != fold(next_character(j, b_end)))
            return false;
    }
    return i == a_end && j == b_end;
}

} // namespace jet
