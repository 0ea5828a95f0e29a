/*
 * Runs RC4 in place with one cipher object per thread, reused between calls.
 */
#include "rc4.h"

#include "crypto.h"

namespace jet::detail {

void rc4_apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data)
{
    thread_local crypto::rc4_cipher cipher;
    cipher.apply(key, data);
}

} // namespace jet::detail
