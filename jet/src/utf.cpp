/*
 * Converts text between UTF-16 and UTF-8. The two directions treat bad input differently: reading
 * UTF-16LE replaces a lone surrogate and goes on, while reading UTF-8 throws on the first
 * malformed sequence.
 */
#include "utf.h"

#include <stdexcept>

namespace jet::detail {
namespace {

// The callers pass no surrogates and nothing above 0x10FFFF; neither is checked here. U+20AC, for
// example, takes the three-byte branch and becomes E2 82 AC.
void append_code_point(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

void append_utf16le_as_utf8(std::span<const std::uint8_t> in, std::string& out)
{
    // An odd last byte is ignored: 5 bytes make 2 units.
    const std::size_t units = in.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = in[2 * i] | (in[2 * i + 1] << 8);
        if (c < 0x80) {  // the common case, kept tight
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const char32_t low = in[2 * i + 2] | (in[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra step of i then skips the low half, which would otherwise be
                // read again as a lone surrogate.
                append_code_point(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), out);
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        append_code_point(c, out);
    }
}

std::u16string utf8_to_utf16(std::string_view in)
{
    std::u16string out;
    // Enough for any input, since no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(in.size());
    std::size_t i = 0;
    auto fail = [] { throw std::invalid_argument("text is not valid UTF-8"); };
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        char32_t c = 0;
        std::size_t extra = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            fail();
        }
        // i + extra is the index of the sequence's last byte, so this must hold before the loop
        // reads ahead.
        if (i + extra >= in.size())
            fail();
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(in[i + k]);
            if ((cb & 0xC0) != 0x80)
                fail();
            c = (c << 6) | (cb & 0x3F);
        }
        static constexpr char32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
        // Rejects characters written longer than needed, such as C0 80 for 0, as well as
        // surrogates and values past the end of Unicode.
        if (c < min_for_length[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            fail();
        if (c >= 0x10000) {
            // Splits into two halves of 10 bits: 0x1F600 leaves 0xF600, which gives D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += extra + 1;
    }
    return out;
}

} // namespace jet::detail
