#include "names.h"

namespace jet::detail {
namespace {

// Malformed UTF-8 reads as U+FFFD, one per bad sequence.
char32_t decode_utf8(std::string_view s, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80)
        return b;
    std::size_t extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    if (extra == 0)
        return 0xFFFD;
    for (; extra && i < s.size(); --extra, ++i) {
        const auto cb = static_cast<unsigned char>(s[i]);
        if ((cb & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (cb & 0x3F);
    }
    return extra ? 0xFFFD : c;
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
    using detail::decode_utf8;
    using detail::fold;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (fold(decode_utf8(a, i)) != fold(decode_utf8(b, j)))
            return false;
    }
    return i == a.size() && j == b.size();
}

} // namespace jet
