/*
 * Builds decoding tables for the listed code pages and converts stored text through them.
 * find_code_page() asks iconv about each high byte, and about each pair where a byte proves to be
 * a lead, and keeps the answers for the rest of the run. decode() and byte_of() then work from the
 * tables alone, without iconv. Bytes below 0x80 are ASCII in each page and have no table entry.
 */
#include "values/code_pages.h"

#include "values/utf8.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <iconv.h>

namespace jet::detail {
namespace {

// Both are negative, so no character can be mistaken for them.
constexpr long invalid = -1;
constexpr long incomplete = -2;

// One character from n bytes, or invalid, or incomplete when the bytes
// begin a longer sequence.
long convert(iconv_t cd, const std::uint8_t* bytes, std::size_t n)
{
    // Puts the converter back into its initial state, so that nothing is left over from the
    // previous call, which may have ended in the middle of a sequence.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // n must be 1 or 2, as the copy below relies on it.
    char in[2];
    std::memcpy(in, bytes, n);
    char* ip = in;
    std::size_t il = n;
    unsigned char out[16];
    char* op = reinterpret_cast<char*>(out);
    std::size_t ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1))
        return errno == EINVAL ? incomplete : invalid;
    // Flushed: the converters of 1255 and 1258 hold a letter back to join
    // it with a diacritic that may follow, which Windows does not.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1) || sizeof out - ol != 4)
        return invalid;
    const auto c = static_cast<long>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned long>(out[3]) << 24);
    // Zero is refused because the table uses it to mark a lead byte, and values from 0x10000 up
    // because an entry is a char16_t.
    return c > 0 && c < 0x10000 ? c : invalid;
}

} // namespace

std::size_t code_page::decode(std::span<const std::uint8_t> text, char* out) const
{
    char* d = out;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = text[i];
        if (b < 0x80) {
            *d++ = static_cast<char>(b);
            continue;
        }
        char32_t c = high_[b - 0x80];
        if (c == lead) {
            // Every trail byte of these code pages is 0x40 or above; a
            // lower one is a character of its own.
            if (i + 1 < n && text[i + 1] >= 0x40) {
                // Each lead byte owns a row of 256 entries: 0x81 followed by 0x40 is entry 0x140.
                // The trail byte is consumed even when the pair makes no character.
                c = pairs_[static_cast<std::size_t>(b - 0x80) << 8 | text[i + 1]];
                ++i;
            } else {
                c = utf8::replacement;
            }
        }
        d = utf8::put(c, d);
    }
    return static_cast<std::size_t>(d - out);
}

// Searches the high bytes in order, so the lowest byte wins if two share a character. Characters
// that exist only as pairs give -1.
int code_page::byte_of(char32_t c) const
{
    if (c < 0x80)
        return static_cast<int>(c);
    for (std::size_t i = 0; i < high_.size(); ++i)
        if (high_[i] == c && c != lead)
            return static_cast<int>(0x80 + i);
    return -1;
}

const code_page* find_code_page(std::uint16_t number)
{
    struct slot {
        std::once_flag once;
        std::unique_ptr<code_page> page;
    };
    // Static, so a returned pointer stays valid and later calls get the same one. The once_flag
    // makes other threads wait while a page is being built.
    static std::array<slot, windows_code_pages.size()> slots;
    for (std::size_t k = 0; k < windows_code_pages.size(); ++k) {
        if (windows_code_pages[k] != number)
            continue;
        std::call_once(slots[k].once, [&] {
            const std::string name = "CP" + std::to_string(number);
            const iconv_t cd = iconv_open("UTF-32LE", name.c_str());
            // The slot counts as done with a null page, so a missing converter gives nullptr on
            // later calls without another try.
            if (cd == reinterpret_cast<iconv_t>(-1))
                return;
            std::unique_ptr<code_page> cp(new code_page);
            cp->number_ = number;
            for (unsigned b = 0x80; b <= 0xFF; ++b) {
                const std::uint8_t one[1] = {static_cast<std::uint8_t>(b)};
                const long c = convert(cd, one, 1);
                if (c == incomplete) {
                    cp->high_[b - 0x80] = code_page::lead;
                    // Takes effect at the first lead byte only; later calls ask for the same size
                    // and keep the pairs already stored. Pairs that iconv rejects keep the
                    // replacement character.
                    cp->pairs_.resize(0x80 * 0x100, utf8::replacement);
                    for (unsigned t = 0x40; t <= 0xFF; ++t) {
                        const std::uint8_t two[2] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(t)};
                        const long p = convert(cd, two, 2);
                        if (p >= 0)
                            cp->pairs_[(b - 0x80) << 8 | t] = static_cast<char16_t>(p);
                    }
                } else {
                    cp->high_[b - 0x80] = static_cast<char16_t>(c >= 0 ? c : static_cast<long>(b));
                }
            }
            iconv_close(cd);
            slots[k].page = std::move(cp);
        });
        return slots[k].page.get();
    }
    return nullptr;
}

} // namespace jet::detail
