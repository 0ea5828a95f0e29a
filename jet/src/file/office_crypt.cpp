/*
 * Sets up the decryption of Office-encrypted ACE files: from the information in page 0 and a
 * password it builds the codec that later decodes the other pages. make_office_codec checks the
 * bounds and the version and goes on to cryptoapi or agile. Both check the descriptor before they
 * look at the password, then derive keys from it, test them against the stored verifier and hand
 * the resulting key to a page_codec. What is wrong with the file or the password is thrown as
 * encryption_problem. The slow password work is done once; a page then costs one hash and one
 * decryption.
 */
#include "file/office_crypt.h"

#include "file/format.h"
#include "file/page_codec.h"
#include "values/utf16.h"

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace jet::detail::office {

// Each UTF-16 unit becomes two bytes, low byte first: "Aé" gives 41 00 E9 00. The limit of 255
// counts units, not characters, so the cut can fall between the halves of a surrogate pair. out is
// replaced even when the result is false; password_of throws in that case.
bool password_bytes(std::string_view utf8, key_bytes& out)
{
    std::u16string units;
    const bool ok = decode_utf8(utf8, units);
    const std::size_t n = std::min<std::size_t>(units.size(), 255);
    key_bytes bytes(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(units[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    cleanse_memory(units.data(), units.capacity() * sizeof(char16_t));
    out = std::move(bytes);
    return ok;
}

// A spin_count of 0 returns the plain H0; 100000 costs 100001 hashes. Each round hashes the result
// of the one before, so the rounds can be neither reordered nor shared out.
key_bytes iterated_hash(hash_algorithm algorithm, byte_view salt, byte_view password, std::uint32_t spin_count)
{
    crypto::hasher h(algorithm);
    key_bytes current = h.digest({salt, password});
    key_bytes next(h.size());
    for (std::uint32_t i = 0; i < spin_count; ++i) {
        const std::array<std::uint8_t, 4> counter = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                                     static_cast<std::uint8_t>(i >> 16),
                                                     static_cast<std::uint8_t>(i >> 24)};
        h.digest_into({counter, current}, next.span());
        std::swap(current, next);
    }
    return current;
}

key_bytes final_key(hash_algorithm algorithm, byte_view iterated, byte_view block_key, std::size_t key_size)
{
    crypto::hasher h(algorithm);
    key_bytes key = h.digest({iterated, block_key});
    // A 20-byte SHA-1 digest grows to 32 bytes for a 256-bit key, the last 12 being 0x36; a
    // 64-byte SHA-512 digest is cut to its first 32.
    key.resize(key_size, 0x36);
    return key;
}

cryptoapi_key::cryptoapi_key(key_bytes base, std::size_t key_bits) : base_(std::move(base)), key_bits_(key_bits) {}

// Only the first key_bits / 8 bytes of key_ are rewritten, so its tail keeps the zeros it was made
// with. With 40 bits, 5 digest bytes are copied and 16 bytes returned, 11 of them zeros; with 56
// bits 7 bytes are returned, with 128 bits 16.
byte_view cryptoapi_key::of_block(byte_view block)
{
    sha1_.digest_into({base_, block}, digest_.span());
    std::copy_n(digest_.data(), key_bits_ / 8, key_.data());
    return byte_view(key_).first(key_bits_ == 40 ? 16 : key_bits_ / 8);
}

key_bytes rc4_key(byte_view base, byte_view block, std::size_t key_bits)
{
    cryptoapi_key key(key_bytes(base), key_bits);
    return key_bytes(key.of_block(block));
}

} // namespace jet::detail::office

namespace jet::detail::reading {
namespace {

using office::byte_view;
using office::hash_algorithm;
using office::key_bytes;
using reason = encryption_problem::reason;

// Where the encryption information starts in page 0: its length (16 bits),
// then the information itself.
constexpr std::size_t info_length_offset = ace_encryption_offset;
constexpr std::size_t info_offset = info_length_offset + 2;

// CryptoAPI's encryption header (after the version, flags and its size).
constexpr std::uint32_t flag_cryptoapi = 0x04;
constexpr std::uint32_t flag_external = 0x10;
constexpr std::uint32_t flag_aes = 0x20;
constexpr std::uint32_t algorithm_rc4 = 0x6801;
constexpr std::uint32_t algorithm_sha1 = 0x8004;

// The block keys of agile encryption's password key encryptor.
constexpr std::array<std::uint8_t, 8> block_verifier_input = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr std::array<std::uint8_t, 8> block_verifier_value = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr std::array<std::uint8_t, 8> block_key_value = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};

[[noreturn]] void fail(reason why, std::size_t offset, std::string what)
{
    throw encryption_problem{why, offset, std::move(what)};
}

[[noreturn]] void damaged(std::size_t offset, std::string what)
{
    fail(reason::damaged, offset, "the encryption information is damaged: " + std::move(what));
}

// Text that is not UTF-8 counts as a wrong password, not as a damaged file. The offset is 0
// because no place in page 0 is to blame.
key_bytes password_of(const secret_string& password)
{
    key_bytes out;
    if (!office::password_bytes(password.view(), out))
        fail(reason::password_wrong, 0, "the password is not valid UTF-8");
    return out;
}

// Cut to size, or padded with 0x36, as Office makes IVs of a given length.
key_bytes fixed_length(byte_view b, std::size_t size)
{
    key_bytes out(b);
    out.resize(size, 0x36);
    return out;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies. If either side has fewer
// than n bytes the answer is false, and nothing is read past its end.
bool same(byte_view a, byte_view b, std::size_t n)
{
    return a.size() >= n && b.size() >= n && CRYPTO_memcmp(a.data(), b.data(), n) == 0;
}

// --- CryptoAPI RC4 (version 2.2, 3.2 or 4.2 without the AES flag)

class cryptoapi_rc4_codec final : public page_codec {
public:
    cryptoapi_rc4_codec(std::uint32_t database_key, const office::cryptoapi_key& key)
        : database_key_(database_key), key_(key)
    {
    }

    // The view from of_block lasts only until the next call, so it is used up at once. Each page
    // has its own key, which lets pages be decoded in any order.
    void decode(std::uint32_t page, std::span<std::uint8_t> bytes) override
    {
        rc4_.apply(key_.of_block(page_key(database_key_, page)), bytes);
    }

    std::unique_ptr<page_codec> clone() const override
    {
        return std::make_unique<cryptoapi_rc4_codec>(database_key_, key_);
    }

private:
    std::uint32_t database_key_;
    office::cryptoapi_key key_;
    crypto::rc4_cipher rc4_;
};

// info is laid out as version (4 bytes), flags (4), header size (4), header, verifier. Sizes and
// algorithms are checked before the password, so a damaged or unsupported file is reported as such
// even when no password was given.
std::unique_ptr<page_codec> cryptoapi(bytes info, std::uint32_t database_key, const secret_string& password)
{
    const auto at = [](std::size_t o) { return info_offset + o; };
    if (info.size() < 12)
        damaged(at(0), "too short for a CryptoAPI header");
    const std::uint32_t flags = u32(info, 4);
    const std::uint32_t header_size = u32(info, 8);
    if (header_size < 32 || !fits(12, header_size, info.size()))
        damaged(at(8), "the header's size, " + std::to_string(header_size) + ", does not fit");
    const bytes header = info.subspan(12, header_size);
    if ((flags & flag_cryptoapi) == 0 || (flags & flag_external) != 0)
        fail(reason::unsupported, at(4), "an encryption other than CryptoAPI's (flags " + hex(flags) + ")");
    const std::uint32_t algorithm = u32(header, 8);
    const std::uint32_t hash = u32(header, 12);
    std::uint32_t key_bits = u32(header, 16);
    if ((flags & flag_aes) != 0 || (algorithm != 0 && algorithm != algorithm_rc4))
        fail(reason::unsupported, at(12 + 8), "standard encryption with AES, which is not supported");
    if (hash != 0 && hash != algorithm_sha1)
        fail(reason::unsupported, at(12 + 12), "a hash other than SHA-1 (" + hex(hash) + ")");
    if (key_bits == 0)
        key_bits = 40;
    // cryptoapi_key::of_block copies key_bits / 8 bytes into a 16-byte buffer, so the length must
    // be whole bytes and no more than 128 bits.
    if (key_bits < 40 || key_bits > 128 || key_bits % 8 != 0)
        damaged(at(12 + 16), "an RC4 key of " + std::to_string(key_bits) + " bits");

    // The verifier: salt, then the verifier and its SHA-1 hash, both
    // encrypted with the key of block 0, in one RC4 stream.
    const std::size_t v = 12 + header_size;
    // From v on: salt size at 0, salt at 4, verifier at 20, hash size at 36, hash at 40, 60 bytes
    // in all. With a 32-byte header v is 44, so info needs at least 104 bytes.
    if (!fits(v, 4 + 16 + 16 + 4 + 20, info.size()))
        damaged(at(v), "the verifier does not fit");
    if (u32(info, v) != 16)
        damaged(at(v), "a salt of " + std::to_string(u32(info, v)) + " bytes, not 16");
    const bytes salt = info.subspan(v + 4, 16);
    const std::uint32_t verifier_hash_size = u32(info, v + 36);
    if (verifier_hash_size != 20)
        damaged(at(v + 36), "a verifier hash of " + std::to_string(verifier_hash_size) + " bytes, not 20");
    if (password.empty())
        fail(reason::password_required, 0, "a password is needed");

    crypto::hasher sha1(hash_algorithm::sha1);
    key_bytes base;
    {
        const key_bytes pw = password_of(password);
        base = sha1.digest({salt, pw});
    }
    office::cryptoapi_key key(std::move(base), key_bits);
    // In info the 4-byte hash size stands between the two parts, but the key stream runs on from
    // one to the other, so they are joined for a single apply. Decrypting the hash by itself would
    // start the stream again at its first byte.
    key_bytes verifier(36);
    std::memcpy(verifier.data(), info.data() + v + 20, 16);
    std::memcpy(verifier.data() + 16, info.data() + v + 40, 20);
    crypto::rc4_cipher rc4;
    rc4.apply(key.of_block(page_key(0, 0)), verifier.span());
    const key_bytes check = sha1.digest({byte_view(verifier).first(16)});
    if (!same(check, byte_view(verifier).subspan(16), 20))
        fail(reason::password_wrong, 0, "the password is wrong");
    return std::make_unique<cryptoapi_rc4_codec>(database_key, key);
}

// --- agile (version 4.4)

std::optional<hash_algorithm> hash_named(std::string_view name)
{
    if (name == "SHA1" || name == "SHA-1")
        return hash_algorithm::sha1;
    if (name == "SHA256")
        return hash_algorithm::sha256;
    if (name == "SHA384")
        return hash_algorithm::sha384;
    if (name == "SHA512")
        return hash_algorithm::sha512;
    return std::nullopt;
}

std::size_t hash_size(hash_algorithm a)
{
    switch (a) {
    case hash_algorithm::sha1: return 20;
    case hash_algorithm::sha256: return 32;
    case hash_algorithm::sha384: return 48;
    case hash_algorithm::sha512: return 64;
    }
    return 0;
}

// The descriptor's XML starts here, after version, reserved value.
constexpr std::size_t xml_offset = info_offset + 8;

// XML leaves the choice of prefix to the writer, so elements are matched without it:
// "p:encryptedKey" gives "encryptedKey". The result is always a tail of name, so its data() still
// ends at name's terminator, which attribute relies on.
std::string_view local_name(const char* name)
{
    const std::string_view n(name);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child_named(pugi::xml_node parent, std::string_view name)
{
    for (pugi::xml_node c : parent.children())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            return c;
    return {};
}

std::string_view attribute(pugi::xml_node node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        damaged(xml_offset, std::string("the descriptor's ") + local_name(node.name()).data() + " has no " + name);
    return a.value();
}

// At most 10 digits are taken, so v stays below 10^10 and cannot overflow 64 bits before it is
// compared with max. Signs, spaces and fractions are refused.
std::uint32_t number(pugi::xml_node node, const char* name, std::uint32_t max)
{
    const std::string_view text = attribute(node, name);
    std::uint64_t v = 0;
    if (text.empty() || text.size() > 10)
        damaged(xml_offset, std::string(name) + " is not a number");
    for (char c : text) {
        if (c < '0' || c > '9')
            damaged(xml_offset, std::string(name) + " is not a number");
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max)
        damaged(xml_offset, std::string(name) + " is " + std::string(text) + ", more than " + std::to_string(max));
    return static_cast<std::uint32_t>(v);
}

// The buffer is made for the largest result and cut afterwards: 24 characters get 21 bytes, of
// which 16 remain when two of the characters are padding.
key_bytes base64(pugi::xml_node node, const char* name)
{
    const std::string_view text = attribute(node, name);
    // The descriptor fits in a page, so its values do too.
    key_bytes out(text.size() / 4 * 3 + 3);
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    if (!ctx)
        throw crypto::crypto_failure("libcrypto: no base64 context");
    EVP_DecodeInit(ctx);
    int n = 0;
    int tail = 0;
    // EVP_DecodeUpdate returns 0, which is no error, once it has seen the end of the data, so only
    // a negative result fails. EVP_DecodeFinal then refuses an incomplete last group.
    const bool ok = EVP_DecodeUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()))
            >= 0
        && EVP_DecodeFinal(ctx, out.data() + n, &tail) == 1;
    EVP_ENCODE_CTX_free(ctx);
    if (!ok)
        damaged(xml_offset, std::string(name) + " is not base64");
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// What keyData and the password's encryptedKey say alike.
struct cipher_params {
    std::uint32_t salt_size = 0;
    std::uint32_t block_size = 0;
    std::uint32_t key_bits = 0;
    hash_algorithm hash = hash_algorithm::sha512;
    key_bytes salt;
};

// What the codec cannot do is refused as unsupported, what contradicts itself as damaged. On
// return block_size is 16, key_bits is 128, 192 or 256, and salt holds exactly salt_size bytes, at
// least one; agile counts on all of this.
cipher_params cipher_of(pugi::xml_node node)
{
    cipher_params p;
    const std::string_view what = local_name(node.name());
    if (attribute(node, "cipherAlgorithm") != "AES")
        fail(reason::unsupported, xml_offset,
             "the cipher " + std::string(attribute(node, "cipherAlgorithm")) + ", which is not supported");
    if (attribute(node, "cipherChaining") != "ChainingModeCBC")
        fail(reason::unsupported, xml_offset,
             "the chaining " + std::string(attribute(node, "cipherChaining")) + ", which is not supported");
    const auto hash = hash_named(attribute(node, "hashAlgorithm"));
    if (!hash)
        fail(reason::unsupported, xml_offset,
             "the hash " + std::string(attribute(node, "hashAlgorithm")) + ", which is not supported");
    p.hash = *hash;
    p.salt_size = number(node, "saltSize", 65536);
    p.block_size = number(node, "blockSize", 65536);
    p.key_bits = number(node, "keyBits", 65536);
    if (p.block_size != 16)
        damaged(xml_offset, std::string(what) + ": AES with blocks of " + std::to_string(p.block_size) + " bytes");
    if (p.key_bits != 128 && p.key_bits != 192 && p.key_bits != 256)
        damaged(xml_offset, std::string(what) + ": an AES key of " + std::to_string(p.key_bits) + " bits");
    if (number(node, "hashSize", 65536) != hash_size(p.hash))
        damaged(xml_offset, std::string(what) + ": the hash size does not match the hash");
    p.salt = base64(node, "saltValue");
    if (p.salt_size == 0 || p.salt.size() != p.salt_size)
        damaged(xml_offset, std::string(what) + ": the salt is not of its given size");
    return p;
}

class agile_codec final : public page_codec {
public:
    agile_codec(std::uint32_t database_key, key_bytes key, key_bytes salt, hash_algorithm hash)
        : database_key_(database_key), key_(std::move(key)), salt_(std::move(salt)), hash_algorithm_(hash),
          hash_(hash), digest_(hash_.size())
    {
    }

    void decode(std::uint32_t page, std::span<std::uint8_t> bytes) override
    {
        // The IV of a page is the hash of the key data's salt and the
        // page's key; the digest is never shorter than a block.
        const auto block = page_key(database_key_, page);
        hash_.digest_into({salt_, block}, digest_.span());
        // The first 16 digest bytes are the IV; of a 20-byte SHA-1 digest the last 4 go unused.
        // The key is the same for each page, and only the IV changes.
        aes_.decrypt(key_, std::span(digest_.data(), 16), bytes);
    }

    std::unique_ptr<page_codec> clone() const override
    {
        return std::make_unique<agile_codec>(database_key_, key_, salt_, hash_algorithm_);
    }

private:
    std::uint32_t database_key_;
    key_bytes key_;
    key_bytes salt_;
    hash_algorithm hash_algorithm_;
    // Declared before digest_, because the constructor takes that buffer's size from it.
    crypto::hasher hash_;
    key_bytes digest_;
    crypto::aes_cbc_decryptor aes_;
};

// Two sets of parameters are in play. pk, from the password's encryptedKey, governs the password
// hash and the decryption of the stored key; data, from keyData, governs the pages. They may
// differ in hash, salt and key length, so one must not stand in for the other.
std::unique_ptr<page_codec> agile(bytes info, std::uint32_t database_key, const secret_string& password)
{
    if (info.size() < 8 || u32(info, 4) != 0x40)
        damaged(info_offset + 4, "the agile descriptor's reserved value is not 0x40");
    const bytes xml = info.subspan(8);
    pugi::xml_document doc;
    // pugixml reads no DTD and expands no entities but the predefined ones.
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default,
                                                          pugi::encoding_utf8);
    if (!parsed)
        damaged(xml_offset + static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)),
                std::string("the agile descriptor is not well-formed XML: ") + parsed.description());
    const pugi::xml_node root = child_named(doc, "encryption");
    const pugi::xml_node key_data = child_named(root, "keyData");
    if (!root || !key_data)
        damaged(xml_offset, "the agile descriptor has no keyData");
    pugi::xml_node encrypted_key;
    for (pugi::xml_node e : child_named(root, "keyEncryptors").children()) {
        if (e.type() != pugi::node_element || local_name(e.name()) != "keyEncryptor")
            continue;
        // If several encryptors carry this uri, the last one counts.
        if (std::string_view(e.attribute("uri").value())
            == "http://schemas.microsoft.com/office/2006/keyEncryptor/password")
            encrypted_key = child_named(e, "encryptedKey");
    }
    if (!encrypted_key)
        fail(reason::unsupported, xml_offset, "no password opens it (its key is encrypted for certificates only)");

    const cipher_params data = cipher_of(key_data);
    const cipher_params pk = cipher_of(encrypted_key);
    const std::uint32_t spin_count = number(encrypted_key, "spinCount", office::max_spin_count);
    const key_bytes encrypted_value = base64(encrypted_key, "encryptedKeyValue");
    const key_bytes encrypted_input = base64(encrypted_key, "encryptedVerifierHashInput");
    const key_bytes encrypted_hash = base64(encrypted_key, "encryptedVerifierHashValue");
    // CBC works on whole 16-byte blocks, so a stored value can be longer than what it holds: a
    // 20-byte SHA-1 hash takes 32 bytes. The three size checks also make sure that first(), same()
    // and resize() below find enough bytes.
    if (encrypted_value.size() % 16 != 0 || encrypted_value.size() < data.key_bits / 8)
        damaged(xml_offset, "encryptedKeyValue is too short or not whole blocks");
    if (encrypted_input.size() % 16 != 0 || encrypted_input.size() < pk.salt_size)
        damaged(xml_offset, "encryptedVerifierHashInput is too short or not whole blocks");
    if (encrypted_hash.size() % 16 != 0 || encrypted_hash.size() < hash_size(pk.hash))
        damaged(xml_offset, "encryptedVerifierHashValue is too short or not whole blocks");
    if (password.empty())
        fail(reason::password_required, 0, "a password is needed");

    // One iterated hash gives the three keys of the password key encryptor.
    key_bytes iterated;
    {
        const key_bytes pw = password_of(password);
        iterated = office::iterated_hash(pk.hash, pk.salt, pw, spin_count);
    }
    const std::size_t key_size = pk.key_bits / 8;
    // The salt serves twice: at full length in the iterated hash, and here, brought to 16 bytes,
    // as the IV. All three values are decrypted from this IV, each under its own key.
    const key_bytes iv = fixed_length(pk.salt, pk.block_size);
    crypto::aes_cbc_decryptor aes;
    key_bytes input = encrypted_input;
    aes.decrypt(office::final_key(pk.hash, iterated, block_verifier_input, key_size), iv, input.span());
    key_bytes value = encrypted_hash;
    aes.decrypt(office::final_key(pk.hash, iterated, block_verifier_value, key_size), iv, value.span());
    crypto::hasher h(pk.hash);
    // The decrypted input may end in block padding, so only its first salt_size bytes are hashed.
    // In the same way the stored hash is compared over the digest's length and no further.
    const key_bytes expected = h.digest({byte_view(input).first(pk.salt_size)});
    if (!same(expected, value, hash_size(pk.hash)))
        fail(reason::password_wrong, 0, "the password is wrong");

    // This must follow the verifier check: a wrong password would yield a key here without any
    // error, and the pages would then decode to noise.
    key_bytes key = encrypted_value;
    aes.decrypt(office::final_key(pk.hash, iterated, block_key_value, key_size), iv, key.span());
    // The length comes from keyData, not from the encryptor: for 128-bit pages 16 bytes are kept,
    // even if the password's own key has 256 bits.
    key.resize(data.key_bits / 8);
    return std::make_unique<agile_codec>(database_key, std::move(key), data.salt, data.hash);
}

} // namespace

std::unique_ptr<page_codec> make_office_codec(bytes page0, std::uint32_t database_key, const secret_string& password)
{
    if (!fits(info_length_offset, 2, page0.size()))
        damaged(info_length_offset, "page 0 is too short");
    const std::size_t length = u16(page0, info_length_offset);
    // Four bytes are just enough for the two version numbers read below, so agile and cryptoapi
    // check for the rest of what they need themselves.
    if (length < 4 || !fits(info_offset, length, page0.size()))
        damaged(info_length_offset, "its length, " + std::to_string(length) + " bytes, does not fit in page 0");
    const bytes info = page0.subspan(info_offset, length);
    const unsigned major = u16(info, 0);
    const unsigned minor = u16(info, 2);
    const std::string version = std::to_string(major) + "." + std::to_string(minor);
    if (major == 4 && minor == 4)
        return agile(info, database_key, password);
    // Minor version 2 covers both RC4 and AES; cryptoapi tells them apart by the flags.
    if ((major == 2 || major == 3 || major == 4) && minor == 2)
        return cryptoapi(info, database_key, password);
    if ((major == 3 || major == 4) && minor == 3)
        fail(reason::unsupported, info_offset, "extensible encryption (version " + version + "), which is not supported");
    fail(reason::unsupported, info_offset, "an encryption of version " + version + ", which is not supported");
}

} // namespace jet::detail::reading
