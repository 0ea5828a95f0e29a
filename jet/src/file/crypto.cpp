/*
 * Wraps libcrypto's digests, AES-CBC decryption and RC4, with an RC4 of its own as a fallback, and
 * keeps key material in buffers that are wiped. Algorithms are fetched from one private library
 * context into function-local statics, which the hasher and cipher objects borrow. Each object
 * owns one OpenSSL context and sets it up again for every digest or key, so its calls do not
 * depend on earlier ones. Libcrypto failures are thrown as crypto_failure, except that an
 * unavailable RC4 selects the fallback.
 */
#include "file/crypto.h"

#include "jet/secret.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <cstring>
#include <cstdlib>
#include <string>
#include <limits>
#include <mutex>
#include <utility>

namespace jet::detail::crypto {
namespace {

// The engine's library context with the default provider, made on first
// use and kept for the life of the process (never freed: workers may still
// hash while the process exits). Algorithms are fetched once each, on first
// use too, so that a program that reads no encrypted file pays for none.
OSSL_LIB_CTX* context()
{
    // The initializer returns null instead of throwing, so a failure is remembered too and every
    // later call throws.
    static OSSL_LIB_CTX* const instance = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        if (c && !OSSL_PROVIDER_load(c, "default")) {
            OSSL_LIB_CTX_free(c);
            c = nullptr;
        }
        return c;
    }();
    if (!instance)
        throw crypto_failure("libcrypto: no library context with the default provider");
    return instance;
}

// A throw here leaves the caller's static uninitialized, so the next request tries the fetch
// again.
const EVP_MD* fetch_md(const char* name)
{
    const EVP_MD* md = EVP_MD_fetch(context(), name, nullptr);
    if (!md)
        throw crypto_failure(std::string("libcrypto offers no ") + name);
    return md;
}

const EVP_MD* md_of(hash_algorithm algorithm)
{
    switch (algorithm) {
    case hash_algorithm::sha1: {
        // Each case has a static of its own, so asking for one hash does not fetch the others.
        static const EVP_MD* const md = fetch_md("SHA1");
        return md;
    }
    case hash_algorithm::sha256: {
        static const EVP_MD* const md = fetch_md("SHA256");
        return md;
    }
    case hash_algorithm::sha384: {
        static const EVP_MD* const md = fetch_md("SHA384");
        return md;
    }
    case hash_algorithm::sha512: break;
    }
    static const EVP_MD* const md = fetch_md("SHA512");
    return md;
}

const EVP_CIPHER* fetch_cipher(const char* name)
{
    const EVP_CIPHER* cipher = EVP_CIPHER_fetch(context(), name, nullptr);
    if (!cipher)
        throw crypto_failure(std::string("libcrypto offers no ") + name);
    return cipher;
}

// The size is in bytes and selects the variant: 32 bytes are 256 bits. Other sizes throw before
// any context is touched.
const EVP_CIPHER* aes_of(std::size_t key_size)
{
    switch (key_size) {
    case 16: {
        static const EVP_CIPHER* const c = fetch_cipher("AES-128-CBC");
        return c;
    }
    case 24: {
        static const EVP_CIPHER* const c = fetch_cipher("AES-192-CBC");
        return c;
    }
    case 32: {
        static const EVP_CIPHER* const c = fetch_cipher("AES-256-CBC");
        return c;
    }
    default:
        throw crypto_failure("AES key of " + std::to_string(key_size) + " bytes");
    }
}

// RC4 lives in the legacy provider, a module that may be missing; then the
// engine's own RC4 stands in.
const EVP_CIPHER* rc4_of()
{
    // Null is a lasting answer here: the environment and the provider are looked at once, and the
    // choice then holds for the whole process.
    static const EVP_CIPHER* const cipher = []() -> const EVP_CIPHER* {
        if (std::getenv("JET_NO_OPENSSL_RC4"))
            return nullptr;
        if (!OSSL_PROVIDER_try_load(context(), "legacy", 1))
            return nullptr;
        return EVP_CIPHER_fetch(context(), "RC4", nullptr);
    }();
    return cipher;
}

void check(int ok, const char* what)
{
    // Only 1 counts as success, because some libcrypto calls report failure with negative values
    // as well as 0.
    if (ok != 1)
        throw crypto_failure(std::string("libcrypto failed: ") + what);
}

int int_size(std::size_t n)
{
    // These calls take lengths as int; a larger size would be changed by the cast, so it is
    // refused.
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw crypto_failure("libcrypto: data too long for one call");
    return static_cast<int>(n);
}

} // namespace

// RC4 as published (RFC 6229 gives its test vectors), for when OpenSSL
// offers none.
void own_rc4(byte_view key, std::span<std::uint8_t> data)
{
    // The key schedule takes indexes modulo the key size, which must not be 0; the data stays as
    // it is.
    if (key.empty())
        return;
    std::array<std::uint8_t, 256> s{};
    for (unsigned i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        // The key repeats over all 256 steps, and the mask keeps j inside the table. With key
        // bytes 1, 2, 3, j becomes 1, then 1 + 0 + 2 = 3 (the first swap put 0 in s[1]), then 3 +
        // 2 + 3 = 8.
        j = (j + s[i] + key[i % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    unsigned a = 0;
    j = 0;
    for (auto& byte : data) {
        a = (a + 1) & 0xFF;
        j = (j + s[a]) & 0xFF;
        std::swap(s[a], s[j]);
        byte ^= s[(s[a] + s[j]) & 0xFF];
    }
    // The table is derived from the key, so it is wiped like one.
    cleanse_memory(s.data(), s.size());
}

key_bytes& key_bytes::operator=(const key_bytes& other)
{
    if (this != &other) {
        // Wiped before assigning: a 16-byte key copied over a 32-byte one could otherwise leave
        // the old last 16 bytes in the storage. The self check keeps this from wiping the source.
        cleanse_memory(bytes_.data(), bytes_.size());
        bytes_ = other.bytes_;
    }
    return *this;
}

key_bytes& key_bytes::operator=(key_bytes&& other) noexcept
{
    if (this != &other) {
        cleanse_memory(bytes_.data(), bytes_.size());
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

key_bytes::~key_bytes()
{
    // Covers only the current size, which is why resize wipes whatever it cuts off.
    cleanse_memory(bytes_.data(), bytes_.size());
}

void key_bytes::resize(std::size_t size, std::uint8_t pad)
{
    if (size <= bytes_.size()) {
        // The tail is wiped while it still belongs to the vector: cutting 20 bytes to 16 clears
        // bytes 16 to 19.
        cleanse_memory(bytes_.data() + size, bytes_.size() - size);
        bytes_.resize(size);
        return;
    }
    // Grown through a new vector, since a reallocation inside the old one would free its storage
    // unwiped. From 20 to 32 bytes, the last 12 are pad.
    std::vector<std::uint8_t> grown(size, pad);
    std::copy(bytes_.begin(), bytes_.end(), grown.begin());
    cleanse_memory(bytes_.data(), bytes_.size());
    bytes_ = std::move(grown);
}

// --- hashes

struct hasher::state {
    EVP_MD_CTX* ctx = nullptr;
    // Borrowed from md_of's static, so it is not freed here.
    const EVP_MD* md = nullptr;
    ~state() { EVP_MD_CTX_free(ctx); }
};

hasher::hasher(hash_algorithm algorithm) : state_(std::make_unique<state>())
{
    state_->md = md_of(algorithm);
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx)
        throw crypto_failure("libcrypto: no digest context");
    size_ = static_cast<std::size_t>(EVP_MD_get_size(state_->md));
}

hasher::~hasher() = default;

void hasher::digest_into(std::initializer_list<byte_view> parts, std::span<std::uint8_t> out)
{
    // Starting afresh also discards whatever an earlier call that threw left in the context.
    check(EVP_DigestInit_ex2(state_->ctx, state_->md, nullptr), "digest init");
    for (const byte_view& p : parts)
        check(EVP_DigestUpdate(state_->ctx, p.data(), p.size()), "digest update");
    // The final step writes a whole digest whatever the span's length, so this must come before
    // it. All parts are absorbed by then, so out may overlap one of them, as when a hash is
    // iterated in place.
    if (out.size() != size_)
        throw crypto_failure("digest buffer of the wrong size");
    unsigned int n = 0;
    check(EVP_DigestFinal_ex(state_->ctx, out.data(), &n), "digest final");
}

key_bytes hasher::digest(std::initializer_list<byte_view> parts)
{
    key_bytes out(size_);
    digest_into(parts, out.span());
    return out;
}

// --- AES

struct aes_cbc_decryptor::state {
    EVP_CIPHER_CTX* ctx = nullptr;
    ~state() { EVP_CIPHER_CTX_free(ctx); }
};

aes_cbc_decryptor::aes_cbc_decryptor() : state_(std::make_unique<state>())
{
    state_->ctx = EVP_CIPHER_CTX_new();
    if (!state_->ctx)
        throw crypto_failure("libcrypto: no cipher context");
}

aes_cbc_decryptor::~aes_cbc_decryptor() = default;

void aes_cbc_decryptor::decrypt(byte_view key, byte_view iv, std::span<std::uint8_t> data)
{
    const EVP_CIPHER* cipher = aes_of(key.size());
    // A 4096-byte page passes; 4100 bytes leave a remainder of 4 and throw.
    if (iv.size() != 16 || data.size() % 16 != 0)
        throw crypto_failure("AES: IV or data not of whole blocks");
    check(EVP_DecryptInit_ex2(state_->ctx, cipher, key.data(), iv.data(), nullptr), "AES init");
    // With padding on, the update would hold back the last block for a final call. Off, it writes
    // every block at once, and no final call is needed.
    check(EVP_CIPHER_CTX_set_padding(state_->ctx, 0), "AES padding");
    int n = 0;
    check(EVP_DecryptUpdate(state_->ctx, data.data(), &n, data.data(), int_size(data.size())), "AES");
}

// --- RC4

struct rc4_cipher::state {
    EVP_CIPHER_CTX* ctx = nullptr;
    // Matches no real length, so the first apply() sets it.
    int key_length = -1;
    ~state() { EVP_CIPHER_CTX_free(ctx); }
};

rc4_cipher::rc4_cipher() : state_(std::make_unique<state>())
{
    // The context stays null, which is how apply() knows to use own_rc4.
    if (!rc4_of())
        return;
    state_->ctx = EVP_CIPHER_CTX_new();
    if (!state_->ctx)
        throw crypto_failure("libcrypto: no cipher context");
    // The cipher is set once; each apply() only sets the key, which is all
    // that RC4 needs to start its stream afresh.
    check(EVP_CipherInit_ex2(state_->ctx, rc4_of(), nullptr, nullptr, 0, nullptr), "RC4 init");
}

rc4_cipher::~rc4_cipher() = default;

void rc4_cipher::apply(byte_view key, std::span<std::uint8_t> data)
{
    if (key.empty() || data.empty())
        return;
    if (!state_->ctx) {
        own_rc4(key, data);
        return;
    }
    const int length = int_size(key.size());
    // The length must be set before the key, as it decides how many key bytes are read. It is
    // recorded only after success, so a failed attempt is repeated next time.
    if (length != state_->key_length) {
        check(EVP_CIPHER_CTX_set_key_length(state_->ctx, length), "RC4 key length");
        state_->key_length = length;
    }
    check(EVP_CipherInit_ex2(state_->ctx, nullptr, key.data(), nullptr, 0, nullptr), "RC4 key");
    int n = 0;
    check(EVP_CipherUpdate(state_->ctx, data.data(), &n, data.data(), int_size(data.size())), "RC4");
}

void rc4_apply(byte_view key, std::span<std::uint8_t> data)
{
    // One per thread, so the context needs no lock and is set up only on a thread's first call.
    thread_local rc4_cipher cipher;
    cipher.apply(key, data);
}

bool rc4_from_openssl()
{
    // Asking may itself load the legacy provider, if nothing has used RC4 before.
    return rc4_of() != nullptr;
}

} // namespace jet::detail::crypto
