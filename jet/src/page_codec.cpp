/*
 * Decodes pages with RC4 in place, under a key that differs per page: the database key XORed with
 * the page number.
 */
#include "page_codec.h"

#include "crypto.h"

#include <array>

namespace jet::detail::reading {
namespace {

class jet_codec final : public page_codec {
public:
    explicit jet_codec(std::uint32_t key) : key_(key) {}

    void decode(std::uint32_t page, std::span<std::uint8_t> bytes) override
    {
        // Key 0x01020304 on page 5 makes 0x01020301, passed low byte first as 01 03 02 01.
        const std::uint32_t k = key_ ^ page;
        const std::array<std::uint8_t, 4> key = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                                 static_cast<std::uint8_t>(k >> 16),
                                                 static_cast<std::uint8_t>(k >> 24)};
        rc4_.apply(key, bytes);
    }

    // The copy takes the key but has a cipher of its own.
    std::unique_ptr<page_codec> clone() const override { return std::make_unique<jet_codec>(key_); }

private:
    std::uint32_t key_;
    crypto::rc4_cipher rc4_;
};

} // namespace

std::unique_ptr<page_codec> make_jet_codec(std::uint32_t database_key)
{
    // Null means that no decoding is needed.
    if (database_key == 0)
        return nullptr;
    return std::make_unique<jet_codec>(database_key);
}

} // namespace jet::detail::reading
