#pragma once

// The key derivations of Office's encryption ([MS-OFFCRYPTO]) as ACE files
// use them, apart from the file so that they can be checked on their own.

#include "file/crypto.h"

#include <cstdint>
#include <string_view>

namespace jet::detail::office {

using crypto::byte_view;
using crypto::hash_algorithm;
using crypto::key_bytes;

// The password as Office hashes it: UTF-16LE, at most 255 code units, no
// terminator. False if the text is not valid UTF-8.
bool password_bytes(std::string_view utf8, key_bytes& out);

// Agile encryption: H0 = H(salt + password), then H(i + H) for i from 0 to
// spin_count - 1, i as 32 bits little-endian.
key_bytes iterated_hash(hash_algorithm algorithm, byte_view salt, byte_view password, std::uint32_t spin_count);
// ...and the key for one purpose: H(iterated + block_key), cut to key_size
// bytes or padded to it with 0x36.
key_bytes final_key(hash_algorithm algorithm, byte_view iterated, byte_view block_key, std::size_t key_size);

// CryptoAPI RC4: the key of one block is SHA-1(base + block), base being
// SHA-1(salt + password), cut to key_bits; a 40-bit key is padded with
// zeros to 128 bits. The hash and the buffers are kept, so that the key of
// each page costs one hash and no allocation.
class cryptoapi_key {
public:
    cryptoapi_key(key_bytes base, std::size_t key_bits);
    cryptoapi_key(const cryptoapi_key& other) : cryptoapi_key(other.base_, other.key_bits_) {}
    cryptoapi_key& operator=(const cryptoapi_key&) = delete;

    // The key of one block, valid until the next call.
    byte_view of_block(byte_view block);

private:
    key_bytes base_;
    std::size_t key_bits_;
    crypto::hasher sha1_{hash_algorithm::sha1};
    key_bytes digest_{20};
    key_bytes key_{16};  // past a 40-bit key's 5 bytes, zeros
};

// The same, once.
key_bytes rc4_key(byte_view base, byte_view block, std::size_t key_bits);

// The most a descriptor may ask for: [MS-OFFCRYPTO] caps the spin count at
// ten million, which is about five seconds of SHA-512 here.
inline constexpr std::uint32_t max_spin_count = 10'000'000;

} // namespace jet::detail::office
