// The ciphers, hashes and key derivations of encoded and encrypted files,
// against published test vectors: FIPS 180 (SHA), NIST SP 800-38A (AES-CBC),
// RFC 6229 (RC4). [MS-OFFCRYPTO] publishes no numbers for its derivations;
// theirs were computed apart from this program with Python's hashlib, and
// the real files' verifiers (test_encrypted) check them against Access.
#include "file/crypto.h"
#include "file/office_crypt.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace jet::detail;
using crypto::hash_algorithm;

// Test columns and QFETCH pass values through Qt's meta-type system, so the enum has to be
// declared to it. The macro specialises a Qt template and must therefore stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(hash_algorithm)

namespace {

std::vector<std::uint8_t> hex(const QByteArray& text)
{
    // QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a vector
    // gives a shorter or shifted result and no error here.
    const QByteArray b = QByteArray::fromHex(text);
    return {b.begin(), b.end()};
}

QByteArray hex_of(crypto::byte_view b)
{
    // toHex writes lower case and the tests compare text, so every expected value must be written
    // in lower case too.
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())).toHex();
}

// Sixteen bytes once decoded. The AES tests use the same bytes as their initialisation vector.
// Both constants are hex text and have to go through hex() before they reach a cipher or hash.
const QByteArray salt = "000102030405060708090a0b0c0d0e0f";
const QByteArray password = "700061007300730077006f0072006400";  // "password" in UTF-16LE

} // namespace

class TestCrypto : public QObject {
    Q_OBJECT

private slots:
    void hashes_data()
    {
        // The column names and types must match the QFETCH lines of hashes() exactly; Qt Test
        // stops at run time on a mismatch, the compiler does not see it.
        QTest::addColumn<hash_algorithm>("algorithm");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("SHA-1 abc") << hash_algorithm::sha1 << QByteArray("abc")
                                   << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
        // With no input, both the whole and the split digest in hashes() are fed empty views.
        QTest::newRow("SHA-1 empty") << hash_algorithm::sha1 << QByteArray()
                                     << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        QTest::newRow("SHA-512 abc")
            << hash_algorithm::sha512 << QByteArray("abc")
            << QByteArray("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                          "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
        QTest::newRow("SHA-256 abc") << hash_algorithm::sha256 << QByteArray("abc")
                                     << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }

    void hashes()
    {
        QFETCH(hash_algorithm, algorithm);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        // One hasher makes both digests, so the second comparison also fails if the first call
        // leaves any state behind.
        crypto::hasher h(algorithm);
        const std::vector<std::uint8_t> in(input.begin(), input.end());
        QCOMPARE(hex_of(h.digest({in})), digest);
        // In parts, and again with the same context.
        const std::size_t half = in.size() / 2;
        // For "abc" half is 3 / 2 = 1, so the pieces are "a" and "bc"; the digest must not depend
        // on where the input is cut.
        QCOMPARE(hex_of(h.digest({crypto::byte_view(in).first(half), crypto::byte_view(in).subspan(half)})), digest);
    }

    void aes_cbc_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("ciphertext");
        // Both rows decrypt to the one plaintext held in aes_cbc(), four blocks of 16 bytes, under
        // the same initialisation vector. The key's length is what selects the AES variant: 32 hex
        // digits are 16 bytes, 64 are 32.
        QTest::newRow("F.2.2 AES-128") << QByteArray("2b7e151628aed2a6abf7158809cf4f3c")
                                       << QByteArray("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                                     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
        QTest::newRow("F.2.6 AES-256") << QByteArray("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
                                       << QByteArray("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                                     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
        QTest::newRow("bad key and data sizes") << QByteArray() << QByteArray();  // no key: the errors
    }

    void aes_cbc()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, ciphertext);
        const QByteArray plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
        const auto iv = hex(salt);
        crypto::aes_cbc_decryptor aes;
        // Decryption works in place and overwrites the buffer, which is why the second run below
        // decodes the ciphertext anew.
        auto data = hex(ciphertext);
        // The empty key marks the error row. Its data is empty as well, so the first call can fail
        // on nothing but the two-byte key.
        if (key.isEmpty()) {
            // A key of a size AES has not, and data of no whole blocks.
            QVERIFY_THROWS_EXCEPTION(crypto::crypto_failure, aes.decrypt(hex("0011"), iv, data));
            // Four bytes are less than one AES block. The key used with them, 64 letters "a" read
            // as hex, is 32 bytes of 0xaa and thus of a valid length, which leaves the data size
            // as the cause of the failure.
            auto odd = hex("00112233");
            QVERIFY_THROWS_EXCEPTION(crypto::crypto_failure, aes.decrypt(hex(QByteArray(64, 'a')), iv, odd));
            return;
        }
        aes.decrypt(hex(key), iv, data);
        QCOMPARE(hex_of(data), plain);
        // The context is set up again for each call.
        auto again = hex(ciphertext);
        // Had the chaining block of the first call been kept, the first 16 bytes would come out
        // wrong here, since CBC mixes the initialisation vector into the first block.
        aes.decrypt(hex(key), iv, again);
        QCOMPARE(hex_of(again), plain);
    }

    void rc4_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("stream");  // the first 32 bytes of the key stream
        QTest::newRow("40-bit") << QByteArray("0102030405")
                                << QByteArray("b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
        QTest::newRow("128-bit") << QByteArray("0102030405060708090a0b0c0d0e0f10")
                                 << QByteArray("9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c");
    }

    void rc4()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, stream);
        // RC4 XORs its key stream into the buffer, so zeros turn into the stream itself and can be
        // compared with the vector directly.
        std::vector<std::uint8_t> zeros(32, 0);
        crypto::rc4_cipher cipher;
        cipher.apply(hex(key), zeros);
        QCOMPARE(hex_of(zeros), stream);
        // Each call starts the stream afresh, with keys of other lengths between.
        std::vector<std::uint8_t> other(7, 0);
        // This leaves the cipher with a four-byte key and seven bytes into a stream. The output is
        // not compared; the call is there to disturb the state before the first key is used again.
        cipher.apply(hex("c7da396b"), other);
        std::vector<std::uint8_t> again(32, 0);
        cipher.apply(hex(key), again);
        QCOMPARE(hex_of(again), stream);
        // The engine's own RC4, used where OpenSSL has none, is the same.
        std::vector<std::uint8_t> own(32, 0);
        crypto::own_rc4(hex(key), own);
        QCOMPARE(hex_of(own), stream);
    }

    // If OpenSSL offered no RC4, both halves of rc4() would run the engine's own code and the
    // comparison between the two would prove nothing.
    void rc4_from_openssl_legacy_provider()
    {
        // The build machine has the legacy provider; without it the
        // engine's own stands in (see rc4()).
        QVERIFY(crypto::rc4_from_openssl());
    }

    void iterated_hash_data()
    {
        QTest::addColumn<hash_algorithm>("algorithm");
        // The values below carry the suffix u because the streamed type must be the column's: a
        // plain 0 is an int, and Qt Test rejects it for a quint32 column.
        QTest::addColumn<quint32>("spins");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("SHA-512, no spin")
            << hash_algorithm::sha512 << 0u
            << QByteArray("32fd9f0c6bdf037808bb2c40ac0ee6ea3aeed2a627e2ad1c1f15762e7cea6e5b"
                          "14547c31e83bdac50a2b0ba9287317e444b0b07cb404ee7a66c75614cc408476");
        QTest::newRow("SHA-512, one")
            << hash_algorithm::sha512 << 1u
            << QByteArray("adc5bbb922cc21ce43335a40e8eb1c784caefe5b20849b9498588d5be6f5fff7"
                          "73d0c8bb2e202f0e3b019e79bd0a9b33c23a44bac35e43df0800285cc0af14ba");
        QTest::newRow("SHA-512, 100000 as Access uses")
            << hash_algorithm::sha512 << 100000u
            << QByteArray("1ad01f49b8624c85ce0ef4567d6263b7471c96e236a36348cb97d19f28b2d0e4"
                          "409eb199696c7d049ebfb21846cc26dc3f399d0218ff82a082a1b4f02829a8a3");
        QTest::newRow("SHA-1, two") << hash_algorithm::sha1 << 2u
                                    << QByteArray("47c2e06ce2d8f2182f2a2191c983e67301161a09");
    }

    void iterated_hash()
    {
        QFETCH(hash_algorithm, algorithm);
        QFETCH(quint32, spins);
        QFETCH(QByteArray, digest);
        // The password goes in as UTF-16LE bytes already; turning typed text into those bytes is
        // tested apart, in password_bytes().
        QCOMPARE(hex_of(office::iterated_hash(algorithm, hex(salt), hex(password), spins)), digest);
    }

    void final_key_data()
    {
        QTest::addColumn<hash_algorithm>("algorithm");
        QTest::addColumn<quint32>("spins");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("key");
        // SHA-512 gives 64 bytes and 32 are asked for, so the tail is dropped.
        QTest::newRow("SHA-512 cut to 256 bits")
            << hash_algorithm::sha512 << 3u << QByteArray("146e0be7abacd0d6") << 32
            << QByteArray("e0e40722f80fa5a16614a1b1237e562491e829ce505c1b47c53f7ba7bbe2d19e");
        // SHA-1 gives 20 bytes, so 32 - 20 = 12 bytes of 0x36 fill the key. With two spins, the
        // hash that goes in is the digest of the row "SHA-1, two" above.
        QTest::newRow("SHA-1 padded with 0x36 to 256 bits")
            << hash_algorithm::sha1 << 2u << QByteArray("00000000") << 32
            << QByteArray("6ea2ddc618a9553b362bc673d0fb64247c8bd45a363636363636363636363636");
    }

    void final_key()
    {
        QFETCH(hash_algorithm, algorithm);
        QFETCH(quint32, spins);
        QFETCH(QByteArray, block);
        QFETCH(int, size);
        QFETCH(QByteArray, key);
        // A failure here while iterated_hash() passes points to final_key itself.
        const auto h = office::iterated_hash(algorithm, hex(salt), hex(password), spins);
        QCOMPARE(hex_of(office::final_key(algorithm, h, hex(block), static_cast<std::size_t>(size))), key);
    }

    void rc4_key_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("key");
        // The size is in bits here, in bytes for final_key. All three keys begin alike, since the
        // length decides how much of one hash is kept: 128 / 8 = 16 bytes.
        QTest::newRow("128 bits") << 128 << QByteArray("c25141865f8d11622c27586270440db4");
        // 40 / 8 = 5 bytes are kept and 11 zeros follow. The zeros matter, because RC4 gives a
        // different stream for a 5-byte key than for the same key padded to 16.
        QTest::newRow("40 bits, padded with zeros to 128") << 40 << QByteArray("c25141865f0000000000000000000000");
        QTest::newRow("56 bits") << 56 << QByteArray("c25141865f8d11");
    }

    void rc4_key()
    {
        QFETCH(int, bits);
        QFETCH(QByteArray, key);
        crypto::hasher sha1(hash_algorithm::sha1);
        // The base is one plain SHA-1 over salt and then password, without spins; four zero bytes
        // stand for the block.
        const auto base = sha1.digest({hex(salt), hex(password)});
        QCOMPARE(hex_of(office::rc4_key(base, hex("00000000"), static_cast<std::size_t>(bits))), key);
    }

    void password_bytes_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("utf16");
        QTest::newRow("ASCII") << QByteArray("password") << true << password;
        QTest::newRow("Latin and CJK") << QByteArray("pässwort密") << true
                                       << QByteArray("7000e4007300730077006f0072007400c65b");
        // U+1F511 needs a surrogate pair: 0xF511 is left after taking off 0x10000, which splits
        // into 0xD83D and 0xDD11, each stored low byte first.
        QTest::newRow("beyond the BMP") << QByteArray("\xf0\x9f\x94\x91") << true << QByteArray("3dd811dd");
        QTest::newRow("not UTF-8") << QByteArray("\xff") << false << QByteArray();
        // The expected column holds just the first unit, "6100"; password_bytes() checks the
        // length separately.
        QTest::newRow("cut to 255 units") << QByteArray(300, 'a') << true << QByteArray("61").repeated(1) + "00";
    }

    void password_bytes()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(bool, valid);
        QFETCH(QByteArray, utf16);
        crypto::key_bytes out;
        QCOMPARE(office::password_bytes(std::string_view(utf8.data(), static_cast<std::size_t>(utf8.size())), out),
                 valid);
        if (!valid)
            return;
        // The row of 300 letters is known by its length. 255 units of two bytes make 510.
        if (utf8.size() == 300) {
            QCOMPARE(out.size(), std::size_t(510));
            QCOMPARE(hex_of(crypto::byte_view(out).first(2)), utf16);
            return;
        }
        QCOMPARE(hex_of(out), utf16);
    }
};

// Runs without a display, on QCoreApplication. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCrypto)
#include "test_crypto.moc"
