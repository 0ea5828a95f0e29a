#include "write/encode.h"

#include "file/format.h"
#include "values/code_pages.h"
#include "values/text_form.h"
#include "values/utf8.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace jet::detail {

bool plain_ascii(std::string_view text)
{
    // Eight bytes at a time: no high bit set and no zero byte.
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        if ((x & highs) || ((x - ones) & ~x & highs))
            return false;
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0 || c >= 0x80)
            return false;
    }
    return true;
}

void append_jet4_ascii(std::string_view text, byte_buffer& out)
{
    if (text.size() <= 2) {
        std::uint8_t* p = out.extend(2 * text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            put_u16(p + 2 * i, static_cast<unsigned char>(text[i]));
        return;
    }
    std::uint8_t* p = out.extend(2 + text.size());
    p[0] = compressed_text_marker[0];
    p[1] = compressed_text_marker[1];
    std::memcpy(p + 2, text.data(), text.size());
}

void append_jet4_text(std::u16string_view text, bool may_compress, byte_buffer& out)
{
    const std::size_t n = text.size();
    const auto plain = [&] {
        std::uint8_t* p = out.extend(2 * n);
        for (std::size_t i = 0; i < n; ++i)
            put_u16(p + 2 * i, static_cast<std::uint16_t>(text[i]));
    };
    // A zero byte switches between one-byte and UCS-2 runs, so no character
    // with a zero low byte can appear in the compressed form at all.
    if (!may_compress || n <= 2
        || std::any_of(text.begin(), text.end(), [](char16_t c) { return (c & 0xFF) == 0; })) {
        plain();
        return;
    }
    const auto narrow = [](char16_t c) { return c <= 0xFF; };
    // Runs of narrow characters go in one byte each when that saves more
    // than the switching bytes cost; the form starts in one-byte mode.
    const std::size_t start = out.size();
    std::uint8_t* p = out.extend(2 + 2 * n + n);  // room for the worst case
    std::size_t w = 0;
    p[w++] = compressed_text_marker[0];
    p[w++] = compressed_text_marker[1];
    bool compressed = true;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        const bool run_narrow = narrow(text[i]);
        while (j < n && narrow(text[j]) == run_narrow)
            ++j;
        const std::size_t k = j - i;
        bool one_byte = run_narrow;
        if (run_narrow && !compressed)
            one_byte = k > (j == n ? 1u : 2u);
        if (one_byte != compressed) {
            p[w++] = 0;
            compressed = one_byte;
        }
        for (; i < j; ++i) {
            if (compressed) {
                p[w++] = static_cast<std::uint8_t>(text[i]);
            } else {
                put_u16(p + w, static_cast<std::uint16_t>(text[i]));
                w += 2;
            }
        }
    }
    if (w >= 2 * n) {
        out.shrink(start);
        plain();
        return;
    }
    out.shrink(start + w);
}

bool append_cp1252(std::u16string_view text, byte_buffer& out)
{
    static const code_page* const windows_1252 = find_code_page(code_page_windows_1252);
    if (!windows_1252)
        throw std::runtime_error("the C library has no converter for Windows-1252");
    const std::size_t start = out.size();
    for (const char16_t c : text) {
        const int b = windows_1252->byte_of(c);
        if (c == 0 || b < 0) {
            out.shrink(start);
            return false;
        }
        out.u8(static_cast<std::uint8_t>(b));
    }
    return true;
}

} // namespace jet::detail
