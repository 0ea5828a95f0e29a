#pragma once

#include <cstdint>
#include <span>

namespace jet::detail {

// RC4, which Jet uses to obscure the header of page 0 and, when the database
// key is set, every other page. Applying it twice with the same key restores
// the input. For a few calls; a reader of many pages keeps a
// crypto::rc4_cipher of its own.
void rc4_apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

} // namespace jet::detail
