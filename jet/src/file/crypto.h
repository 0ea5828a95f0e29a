#pragma once

// The ciphers and hashes the engine needs, from OpenSSL's libcrypto. The
// algorithms are fetched once each, on first use, in a library context of
// the engine's own, so that the process's default providers stay as the
// program set them.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace jet::detail::crypto {

using byte_view = std::span<const std::uint8_t>;

// A byte buffer that is cleansed when it is changed in size or destroyed:
// for keys, hashes of the password and the password's own bytes.
class key_bytes {
public:
    key_bytes() = default;
    explicit key_bytes(std::size_t size) : bytes_(size) {}
    explicit key_bytes(byte_view from) : bytes_(from.begin(), from.end()) {}
    key_bytes(const key_bytes& other) : bytes_(other.bytes_) {}
    key_bytes& operator=(const key_bytes& other);
    key_bytes(key_bytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    key_bytes& operator=(key_bytes&& other) noexcept;
    ~key_bytes();

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    operator byte_view() const { return bytes_; }
    std::span<std::uint8_t> span() { return bytes_; }
    // Keeps the first size bytes, or adds pad bytes up to size.
    void resize(std::size_t size, std::uint8_t pad = 0);

private:
    std::vector<std::uint8_t> bytes_;
};

enum class hash_algorithm { sha1, sha256, sha384, sha512 };

// A hash whose context is set up once and used again for every digest, so
// that an iterated hash costs the hashing alone.
class hasher {
public:
    explicit hasher(hash_algorithm algorithm);
    ~hasher();
    hasher(const hasher&) = delete;
    hasher& operator=(const hasher&) = delete;

    std::size_t size() const { return size_; }
    // The digest of the parts, one after another.
    key_bytes digest(std::initializer_list<byte_view> parts);
    // The same into out, which is size() bytes long.
    void digest_into(std::initializer_list<byte_view> parts, std::span<std::uint8_t> out);

private:
    struct state;
    std::unique_ptr<state> state_;
    std::size_t size_ = 0;
};

// AES in CBC mode without padding, decrypting; the context is kept between
// calls. The key is 16, 24 or 32 bytes, the IV 16, the data whole blocks.
class aes_cbc_decryptor {
public:
    aes_cbc_decryptor();
    ~aes_cbc_decryptor();
    aes_cbc_decryptor(const aes_cbc_decryptor&) = delete;
    aes_cbc_decryptor& operator=(const aes_cbc_decryptor&) = delete;

    void decrypt(byte_view key, byte_view iv, std::span<std::uint8_t> data);

private:
    struct state;
    std::unique_ptr<state> state_;
};

// RC4, applied in place from the start of its key stream: applying it twice
// with the same key restores the input. From OpenSSL's legacy provider,
// which is loaded into the engine's own library context on first use. Where
// that provider is missing at run time (OpenSSL built without it, its module
// not installed), the engine's own RC4 does the same, so that encoded files
// stay readable everywhere.
class rc4_cipher {
public:
    rc4_cipher();
    ~rc4_cipher();
    rc4_cipher(const rc4_cipher&) = delete;
    rc4_cipher& operator=(const rc4_cipher&) = delete;

    void apply(byte_view key, std::span<std::uint8_t> data);

private:
    struct state;
    std::unique_ptr<state> state_;
};

// Whether RC4 comes from OpenSSL (true) or from the engine's own code.
// JET_NO_OPENSSL_RC4 in the environment makes it the engine's own, for
// comparing the two.
bool rc4_from_openssl();

// The engine's own RC4, which rc4_cipher falls back on.
void own_rc4(byte_view key, std::span<std::uint8_t> data);

// RC4 through a cipher of the calling thread's, for a few calls (a page the
// writer encodes); a reader of many pages keeps an rc4_cipher of its own.
// Page 0's header takes own_rc4, so that a file that is not encoded never
// loads OpenSSL's legacy provider.
void rc4_apply(byte_view key, std::span<std::uint8_t> data);

// Thrown when libcrypto fails where it should not (out of memory, a broken
// installation); the reader turns it into a jet::error naming the file.
class crypto_failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace jet::detail::crypto
