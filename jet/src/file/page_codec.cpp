/*
 * Decodes pages with RC4 under a key made from the database key and the page number, so pages can
 * come in any order.
 */
#include "file/page_codec.h"

#include "file/crypto.h"
#include "file/format.h"

namespace jet::detail::reading {
namespace {

class jet_codec final : public page_codec {
public:
    explicit jet_codec(std::uint32_t key) : key_(key) {}

    void decode(std::uint32_t page, std::span<std::uint8_t> bytes) override
    {
        rc4_.apply(page_key(key_, page), bytes);
    }

    std::unique_ptr<page_codec> clone() const override { return std::make_unique<jet_codec>(key_); }

private:
    std::uint32_t key_;
    crypto::rc4_cipher rc4_;
};

} // namespace

std::unique_ptr<page_codec> make_jet_codec(std::uint32_t database_key)
{
    // Without a database key there is no codec, and page_source::decode leaves pages as read.
    if (database_key == 0)
        return nullptr;
    return std::make_unique<jet_codec>(database_key);
}

} // namespace jet::detail::reading
