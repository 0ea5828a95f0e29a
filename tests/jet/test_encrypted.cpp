// ACE files that Access encrypted with a password: every table and cell as
// mdb-reader reads them, wrong, empty and missing passwords, and damaged
// encryption information, which must fail clearly and at once.
#include "file/format.h"
#include "file/office_crypt.h"
#include "file/crypto.h"
#include "reader_fixture.h"

#include "jet/database.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <set>

namespace fs = std::filesystem;
using test_support::get32;
using test_support::put16;
using test_support::put32;
using bytes = std::vector<std::uint8_t>;
using patch = std::function<void(bytes&)>;

// QTest columns hold their values in a QVariant, so both types must be known to the meta-type
// system before addColumn and QFETCH name them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(jet::error_kind)
Q_DECLARE_METATYPE(patch)

namespace {

const QString realdata = QStringLiteral(REALDATA_DIR);
const char* const rc4_file = "encryption-data-office-agile-4.2.accdb";   // CryptoAPI RC4
const char* const agile_file = "encryption-data-office-agile-4.4.accdb"; // agile AES-256, SHA-512

fs::path fixture_path(const char* name)
{
    return (realdata + "/" + name).toStdString();
}

QString text_of(std::string_view b)
{
    return QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
}

QByteArray bytes_of(std::string_view b)
{
    return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

// For the bytes 00 01 02 up to 0f this gives 03020100-0504-0706-0809-0a0b0c0d0e0f. The digits are
// lower case and the comparison in mismatch() is exact, so the expected text must be lower case
// too.
QString guid_of(std::string_view b)
{
    // Three little-endian fields, then eight bytes as they are.
    const auto u = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
    QString s;
    for (std::size_t i : {3u, 2u, 1u, 0u, 5u, 4u, 7u, 6u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
        // These are positions in the source, not in the output: 5 and 7 are the high bytes that
        // open the two swapped 16-bit fields.
        if (i == 5 || i == 7 || i == 8 || i == 10)
            s += '-';
        s += QString::asprintf("%02x", u(i));
    }
    return s;
}

// Empty when the engine's cell is what mdb-reader read, else what differs.
QString mismatch(const jet::value_view& v, const QJsonValue& want)
{
    // A key absent from the row gives an undefined value, which is not null, so a NULL cell
    // without an expected entry is reported and does not pass.
    if (want.isNull())
        return v.null ? QString() : QStringLiteral("not NULL");
    if (v.null)
        return QStringLiteral("NULL");
    using t = jet::column_type;
    switch (v.type) {
    case t::boolean:
        return (v.integer != 0) == want.toBool() ? QString() : QStringLiteral("boolean");
    case t::byte:
    case t::integer:
    case t::long_integer:
        return v.integer == want.toInteger() ? QString() : QString::number(v.integer);
    case t::text:
    case t::memo:
        return text_of(v.bytes) == want.toString() ? QString() : text_of(v.bytes);
    case t::binary:
    case t::ole:
        // Binary cells are stored in the JSON as an object with a base64 member, since a JSON
        // string cannot hold arbitrary bytes.
        return bytes_of(v.bytes) == QByteArray::fromBase64(want[QStringLiteral("base64")].toString().toLatin1())
            ? QString()
            : QStringLiteral("bytes");
    case t::date_time: {
        const QDateTime at = QDateTime::fromString(want[QStringLiteral("date")].toString(), Qt::ISODateWithMs);
        // The cell counts days, and day 25569 is 1970-01-01. For example, 25569.5 gives 0.5 *
        // 86400000 = 43200000 ms, which is noon of that day. Fractions of a day are rarely exact
        // in a double, hence the tolerance of under 1 ms instead of equality.
        const double ms = (v.real - 25569.0) * 86400000.0;
        return std::abs(ms - static_cast<double>(at.toMSecsSinceEpoch())) < 1.0 ? QString()
                                                                                : QString::number(v.real, 'g', 17);
    }
    case t::replication_id:
        return guid_of(v.bytes) == want.toString() ? QString() : guid_of(v.bytes);
    case t::single_float:
    case t::double_float:
        // Equality is exact. On failure 17 significant digits are shown, enough to tell any two
        // doubles apart.
        return v.real == want.toDouble() ? QString() : QString::number(v.real, 'g', 17);
    default:
        // A type without a case must fail here; an empty string would count as a match and hide
        // that the cell was not compared.
        return QStringLiteral("a type this test does not compare");
    }
}

// Maps name.accdb to name.mdb-reader.json in the same directory. An unreadable file and malformed
// JSON both give an empty object, so the caller has to check for that before it compares anything.
QJsonObject expected(const char* name)
{
    QFile f(realdata + "/" + QString(name).replace(".accdb", ".mdb-reader.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

jet::open_options with(const char* password)
{
    jet::open_options o;
    o.password = password;
    return o;
}

// The encryption information of page 0, and where the agile XML starts.
constexpr std::size_t info = jet::detail::ace_encryption_offset + 2;
// Two 16-bit version numbers and a 32-bit reserved value come before the XML. The 16-bit length
// just before info counts these 8 bytes too.
constexpr std::size_t xml_at = info + 8;

// Replaces text in the agile descriptor and sets its length anew.
patch in_xml(QByteArray from, QByteArray to)
{
    // Captures by value, because the patch is stored in a test row and runs long after in_xml()
    // has returned. The edited XML must still end before offset 4096, where page 1 begins.
    return [=](bytes& b) {
        // The shift binds tighter than the OR, so this joins the low byte and the high byte. A
        // length of 1288 would mean 1280 bytes of XML after the 8 bytes in front of it.
        const std::size_t length = b[info - 2] | b[info - 1] << 8;
        QByteArray xml(reinterpret_cast<const char*>(b.data() + xml_at), static_cast<qsizetype>(length - 8));
        // On failure this returns from the lambda only, not from the test method.
        // damaged_encryption() therefore asks currentTestFailed() after applying the patch.
        QVERIFY2(xml.contains(from), from.constData());
        // Replaces every occurrence. A text found in both keyData and encryptedKey changes in
        // both, so a patch meant for one of them needs a longer text that only that one contains.
        xml.replace(from, to);
        // Clears the old XML first, so that a shorter replacement leaves no tail of it behind in
        // page 0.
        std::fill(b.begin() + xml_at, b.begin() + 4096, 0);
        std::copy(xml.begin(), xml.end(), b.begin() + xml_at);
        put16(b, info - 2, static_cast<std::uint16_t>(xml.size() + 8));
    };
}

// The CryptoAPI RC4 file made over for a 40-bit key, as a provider without
// strong keys would write it ([MS-OFFCRYPTO] 2.3.5.2: each key is the SHA-1
// of the base hash and the block, cut to 40 bits and padded with zeros to
// 128). Every page and the verifier are decrypted with the file's 128-bit
// keys and encrypted again with the 40-bit ones.
bytes with_40_bit_key(bytes b)
{
    using namespace jet::detail;
    // The header is decrypted in a copy, only to read the database key from it. Page 0 of b keeps
    // its own encryption, which does not depend on the password.
    bytes header(b.begin(), b.begin() + 4096);
    crypto::rc4_apply(header_rc4_key, std::span(header).subspan(header_offset, jet4_header_length));
    const std::uint32_t database_key = get32(header, database_key_offset);
    // Start of the verifier: 12 bytes of version, flags and header size, then a header of that
    // size. From v on come the salt size (4 bytes), the salt (16), the encrypted verifier (16),
    // the hash size (4) and the encrypted hash (20).
    const std::size_t v = info + 12 + get32(b, info + 8);
    // The key size in bits lies 16 bytes into the header. It must agree with the length used
    // below, or a reader would derive other keys than those the pages were written with.
    put32(b, info + 12 + 16, 40);
    crypto::hasher sha1(crypto::hash_algorithm::sha1);
    crypto::key_bytes pw;
    office::password_bytes("password", pw);
    const auto base = sha1.digest({std::span(b).subspan(v + 4, 16), pw});
    // The block number goes into the key hash as four little-endian bytes: 0x01020304 becomes 04
    // 03 02 01.
    const auto block = [](std::uint32_t k) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                           static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 24)};
    };
    crypto::rc4_cipher rc4;
    // Verifier and hash are encrypted as one RC4 stream of 36 bytes, though the plain hash size at
    // v + 36 lies between them. They are joined without it, so that the hash gets the key stream
    // from byte 16 on.
    bytes verifier(b.begin() + static_cast<std::ptrdiff_t>(v + 20), b.begin() + static_cast<std::ptrdiff_t>(v + 36));
    verifier.insert(verifier.end(), b.begin() + static_cast<std::ptrdiff_t>(v + 40), b.begin() + static_cast<std::ptrdiff_t>(v + 60));
    // RC4 only XORs a key stream, so the same call decrypts and encrypts: the first takes the
    // 128-bit layer off, the second puts the 40-bit one on.
    rc4.apply(office::rc4_key(base, block(0), 128), verifier);
    rc4.apply(office::rc4_key(base, block(0), 40), verifier);
    std::copy_n(verifier.begin(), 16, b.begin() + static_cast<std::ptrdiff_t>(v + 20));
    std::copy_n(verifier.begin() + 16, 20, b.begin() + static_cast<std::ptrdiff_t>(v + 40));
    // Starts at 1 because page 0 is not encrypted with these keys. The block of a page is the
    // database key XOR its number: a key of 0x10 and page 3 would give 0x13.
    for (std::uint32_t n = 1; n < b.size() / 4096; ++n) {
        const auto page = std::span(b).subspan(n * 4096, 4096);
        rc4.apply(office::rc4_key(base, block(database_key ^ n), 128), page);
        rc4.apply(office::rc4_key(base, block(database_key ^ n), 40), page);
    }
    return b;
}

} // namespace

// Each slot whose name ends in _data fills the rows for the slot of the same name without it,
// which QtTest then runs once per row. The temporary directory is shared: initTestCase() puts the
// 40-bit file there for the reading test, and damaged_encryption() writes its altered copies
// there.
class TestEncrypted : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // QtTest runs this before any other slot, so the 40-bit file exists by the time a row opens
    // it. If it fails, the tests do not run.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        test_support::write_bytes(dir_.filePath("rc4-40-bit.accdb").toStdString(),
                             with_40_bit_key(test_support::read_bytes(fixture_path(rc4_file))));
    }

    void reads_every_table_as_mdb_reader_does_data()
    {
        QTest::addColumn<QString>("file");  // what mdb-reader read
        QTest::addColumn<QString>("path");
        QTest::newRow("CryptoAPI RC4 (4.2)") << rc4_file << realdata + "/" + rc4_file;
        QTest::newRow("agile AES (4.4)") << agile_file << realdata + "/" + agile_file;
        // Only the encryption of this file differs, so it is held against the expected cells of
        // the 128-bit file.
        QTest::newRow("CryptoAPI RC4 with a 40-bit key") << rc4_file << dir_.filePath("rc4-40-bit.accdb");
    }

    void reads_every_table_as_mdb_reader_does()
    {
        QFETCH(QString, file);
        QFETCH(QString, path);
        const QJsonObject want = expected(qPrintable(file));
        // Without this, a missing or malformed JSON file would show up later as a puzzling
        // difference in table names.
        QVERIFY(!want.isEmpty());
        const auto db = jet::database::open(path.toStdString(), with("password"));
        QVERIFY(jet::is_ace(db.format()));

        std::set<QString> names;
        for (const auto& n : db.table_names(true))
            names.insert(QString::fromStdString(n));
        const QStringList keys = want.keys();
        // Compares in both directions, so a table the engine misses and one it invents both fail;
        // the order of the names does not matter.
        QCOMPARE(names, std::set<QString>(keys.begin(), keys.end()));

        std::size_t cells = 0;
        for (const QString& table : keys) {
            const QJsonObject t = want[table].toObject();
            const QJsonArray columns = t[QStringLiteral("columns")].toArray();
            const QJsonArray rows = t[QStringLiteral("rows")].toArray();
            auto cursor = db.open_table(table.toStdString());
            // The loops below index the cursor's columns by the position in the JSON, so the
            // counts must agree first. The row count of the scan is checked for the same reason.
            QCOMPARE(cursor.columns().size(), static_cast<std::size_t>(columns.size()));
            // A scan of one page per batch on three threads, each with a
            // page source and codec of its own, reads the same.
            jet::scan_options scan;
            scan.threads = 3;
            scan.pages_per_batch = 1;
            const jet::table_data all = db.read_table(table.toStdString(), scan);
            QCOMPARE(all.row_count(), static_cast<std::size_t>(rows.size()));
            for (qsizetype r = 0; r < rows.size(); ++r) {
                // The cursor moves on once per expected row, so rows must come in the same order
                // as in the JSON, not just be the same set.
                QVERIFY2(cursor.next(), qPrintable(table));
                const QJsonObject row = rows[r].toObject();
                for (qsizetype c = 0; c < columns.size(); ++c) {
                    const QString name = columns[c].toObject()[QStringLiteral("name")].toString();
                    // Columns are matched by position, but cells are looked up in the row by name.
                    // Checking the name here ties the two together.
                    QCOMPARE(QString::fromStdString(cursor.columns()[static_cast<std::size_t>(c)].name), name);
                    const auto col = static_cast<std::size_t>(c);
                    const QString where = table + " row " + QString::number(r) + " " + name + ": ";
                    QString diff = mismatch(cursor.value(col), row[name]);
                    QVERIFY2(diff.isEmpty(), qPrintable(where + diff));
                    diff = mismatch(all.value(static_cast<std::size_t>(r), col), row[name]);
                    QVERIFY2(diff.isEmpty(), qPrintable(where + "(scan) " + diff));
                    ++cells;
                }
            }
            // All expected rows are used up, so a further one would be a row mdb-reader did not
            // read.
            QVERIFY(!cursor.next());
        }
        // Guards against passing on nothing: if the expected tables had no rows, the loops above
        // would compare no cell at all.
        QVERIFY(cells > 1000);
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<jet::error_kind>("kind");
        QTest::addColumn<QString>("message");
        for (const char* file : {rc4_file, agile_file}) {
            const auto row = [&](const char* what) { return qPrintable(QString(file) + ", " + what); };
            QTest::newRow(row("missing")) << file << QByteArray() << jet::error_kind::password_required
                                          << "a password is needed";
            QTest::newRow(row("wrong case")) << file << QByteArray("Password") << jet::error_kind::password_wrong
                                             << "the password is wrong";
            // This password is itself part of the expected message, so passwords() skips its check
            // for a leaked password on this row.
            QTest::newRow(row("prefix")) << file << QByteArray("passwor") << jet::error_kind::password_wrong
                                         << "the password is wrong";
            QTest::newRow(row("longer than Office takes"))
                << file << QByteArray(400, 'p') << jet::error_kind::password_wrong << "the password is wrong";
            // The byte 0xFF occurs nowhere in valid UTF-8. The escape ends before the w, which is
            // no hex digit; a letter from a to f there would be taken into it.
            QTest::newRow(row("not UTF-8")) << file << QByteArray("pass\xffword") << jet::error_kind::password_wrong
                                            << "the password is wrong";
        }
    }

    void passwords()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, password);
        QFETCH(jet::error_kind, kind);
        QFETCH(QString, message);
        try {
            (void)jet::database::open(fixture_path(qPrintable(file)), with(password.constData()));
            // Reached only if open() did not throw. QFAIL records the failure and returns; it
            // throws nothing that the handler below would catch.
            QFAIL("opened");
        } catch (const jet::error& e) {
            QCOMPARE(e.kind(), kind);
            // The whole text is compared, so the path must lead the message in the very form in
            // which fixture_path() built it.
            QCOMPARE(QString::fromUtf8(e.what()), realdata + "/" + file + ": " + message);
            // The message never carries the password.
            if (!password.isEmpty() && !message.contains(QString::fromUtf8(password)))
                QVERIFY(!QByteArray(e.what()).contains(password));
        }
    }

    // Each row names a fixture, a patch to its bytes, and the error that opening or reading the
    // result must give. The message is a wildcard pattern, where * stands for details that the row
    // leaves open.
    void damaged_encryption_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<patch>("change");
        QTest::addColumn<jet::error_kind>("kind");
        QTest::addColumn<QString>("message");
        using k = jet::error_kind;
        // Damage in page 0 names its offset there, then what is wrong.
        const auto damaged = [](const char* what) {
            return QString("the database is damaged: page 0, offset 0x*: the encryption information is damaged: ") + what;
        };

        QTest::newRow("length beyond page 0") << agile_file << patch([](bytes& b) { put16(b, info - 2, 0xF000); })
                                              << k::damaged << damaged("its length, 61440 bytes, does not fit in page 0");
        QTest::newRow("length too short") << rc4_file << patch([](bytes& b) { put16(b, info - 2, 2); }) << k::damaged
                                          << damaged("its length, 2 bytes, does not fit in page 0");
        // Only the first version number changes; the second keeps its 2, hence 9.2 in the message.
        QTest::newRow("unknown version") << rc4_file << patch([](bytes& b) { put16(b, info, 9); }) << k::encrypted
                                         << "is encrypted with an encryption of version 9.2, which is not supported";
        // 0xFFFFFFF0 is 16 short of 2^32, so a bounds check that adds 16 or more to it in 32 bits
        // would wrap round to a small number and let it through.
        QTest::newRow("CryptoAPI header size huge") << rc4_file << patch([](bytes& b) { put32(b, info + 8, 0xFFFFFFF0); })
                                                    << k::damaged << damaged("the header's size, 4294967280, does not fit");
        QTest::newRow("CryptoAPI key of 512 bits") << rc4_file << patch([](bytes& b) { put32(b, info + 12 + 16, 512); })
                                                   << k::damaged << damaged("an RC4 key of 512 bits");
        // 0x7E is the size of the header in this fixture, so the offset is that of the salt size,
        // the place called v in with_40_bit_key().
        QTest::newRow("CryptoAPI salt of 17 bytes") << rc4_file << patch([](bytes& b) { put32(b, info + 12 + 0x7E, 17); })
                                                    << k::damaged << damaged("a salt of 17 bytes, not 16");
        QTest::newRow("CryptoAPI with AES") << rc4_file << patch([](bytes& b) { put32(b, info + 4, 0x24); })
                                            << k::encrypted
                                            << "is encrypted with standard encryption with AES, which is not supported";
        // Skips the salt size and the 16 bytes of salt to flip one bit of the encrypted verifier.
        // The password is right, but the verifier no longer matches its hash, which looks the same
        // as a wrong password.
        QTest::newRow("CryptoAPI verifier changed")
            << rc4_file << patch([](bytes& b) { b[info + 12 + 0x7E + 20] ^= 1; }) << k::password_wrong
            << "the password is wrong";
        QTest::newRow("agile reserved value") << agile_file << patch([](bytes& b) { put32(b, info + 4, 0x41); })
                                              << k::damaged << damaged("the agile descriptor's reserved value is not 0x40");
        // Leaves 400 - 8 = 392 bytes of XML, which end in the middle of the document.
        QTest::newRow("agile XML cut short") << agile_file << patch([](bytes& b) { put16(b, info - 2, 400); })
                                             << k::damaged
                                             << damaged("the agile descriptor is not well-formed XML: *");
        // The number still fits in 32 unsigned bits, so it parses well and only the cap can refuse
        // it. Without the cap, the key derivation would run 40000 times as long as with 100000
        // rounds.
        QTest::newRow("agile spin count beyond the cap")
            << agile_file << in_xml("spinCount=\"100000\"", "spinCount=\"4000000000\"") << k::damaged
            << damaged("spinCount is 4000000000, more than 10000000");
        QTest::newRow("agile spin count not a number")
            << agile_file << in_xml("spinCount=\"100000\"", "spinCount=\"1e5\"") << k::damaged
            << damaged("spinCount is not a number");
        QTest::newRow("agile salt not base64")
            << agile_file << in_xml("saltValue=\"DAyc3C2Oxxe+SnWgRTYBQQ==\"", "saltValue=\"*\"") << k::damaged
            << damaged("saltValue is not base64");
        // Eight base64 characters decode to 6 bytes, where the 24 with padding gave 16. The value
        // is valid base64, so the check of its size has to catch it.
        QTest::newRow("agile salt of another size")
            << agile_file << in_xml("saltValue=\"DAyc3C2Oxxe+SnWgRTYBQQ==\"", "saltValue=\"DAyc3C2O\"") << k::damaged
            << damaged("keyData: the salt is not of its given size");
        // The start of the salt is part of the text to pick out encryptedKey, as the error's
        // prefix shows. The attributes before it alone could match keyData as well.
        QTest::newRow("agile key of 100 bits")
            << agile_file << in_xml("keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"lf",
                                    "keyBits=\"100\" hashSize=\"64\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"lf")
            << k::damaged << damaged("encryptedKey: an AES key of 100 bits");
        // Changes the size in both elements while the hash stays SHA512, whose digest is 64 bytes.
        // The error names keyData, the first to be checked.
        QTest::newRow("agile hash size of another hash")
            << agile_file << in_xml("hashSize=\"64\"", "hashSize=\"20\"") << k::damaged
            << damaged("keyData: the hash size does not match the hash");
        // The misspelt name keeps the XML well-formed, so the error is about the missing attribute
        // and not about the syntax.
        QTest::newRow("agile missing attribute")
            << agile_file << in_xml("encryptedKeyValue=", "encryptedKeyValu=") << k::damaged
            << damaged("the descriptor's encryptedKey has no encryptedKeyValue");
        QTest::newRow("agile with another cipher")
            << agile_file << in_xml("cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"3DES\"") << k::encrypted
            << "is encrypted with the cipher 3DES, which is not supported";
        QTest::newRow("agile with another chaining")
            << agile_file << in_xml("cipherChaining=\"ChainingModeCBC\"", "cipherChaining=\"ChainingModeCFB\"")
            << k::encrypted << "is encrypted with the chaining ChainingModeCFB, which is not supported";
        QTest::newRow("agile for certificates only")
            << agile_file << in_xml("keyEncryptor/password\"><p:", "keyEncryptor/certificate\"><p:") << k::encrypted
            << "is encrypted with no password opens it (its key is encrypted for certificates only)";
        // An entity of a DTD is never expanded: the value stays "&a;".
        QTest::newRow("agile with an entity of its own")
            << agile_file << patch([](bytes& b) {
                   // The two edits run one after the other on the same bytes. Each writes the
                   // length anew, so the second one finds the XML as the first left it.
                   in_xml("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
                          "<!DOCTYPE encryption [<!ENTITY a \"100000\">]>")(b);
                   in_xml("spinCount=\"100000\"", "spinCount=\"&a;\"")(b);
               })
            << k::damaged << damaged("spinCount is not a number");
        // In base64, P is 15 and Q is 16, so the first byte of the value goes from 0x3E to 0x42
        // and the size stays the same.
        QTest::newRow("agile verifier changed")
            << agile_file << in_xml("encryptedVerifierHashInput=\"PpoG", "encryptedVerifierHashInput=\"QpoG")
            << k::password_wrong << "the password is wrong";
        // Here the verifier is untouched and the password passes. The wrong page key shows only
        // once a page is decrypted and makes no sense, so the kind is damaged and not
        // password_wrong.
        QTest::newRow("agile key value changed: pages decrypt to noise")
            << agile_file << in_xml("encryptedKeyValue=\"sSEi", "encryptedKeyValue=\"tSEi") << k::damaged
            << "the database is damaged: page *";
        // RC4 is a stream cipher, so inverting the first byte of page 2 inverts just that byte of
        // the decrypted page.
        QTest::newRow("encrypted page changed")
            << rc4_file << patch([](bytes& b) { b[2 * 4096] ^= 0xFF; }) << k::damaged
            << "the database is damaged: page 2, *";
    }

    void damaged_encryption()
    {
        QFETCH(QString, file);
        QFETCH(patch, change);
        QFETCH(jet::error_kind, kind);
        QFETCH(QString, message);
        bytes b = test_support::read_bytes(fixture_path(qPrintable(file)));
        change(b);
        // A patch whose text was not found has failed the test inside its lambda. Going on would
        // test an unchanged file and add a misleading second failure.
        if (QTest::currentTestFailed())
            return;
        const fs::path copy = dir_.filePath(file).toStdString();
        test_support::write_bytes(copy, b);
        try {
            // Opening alone does not prove enough: damage in a later page may come to light only
            // when its table is read, so every table is read before the row counts as failed.
            const auto db = jet::database::open(copy, with("password"));
            for (const auto& name : db.table_names(true))
                (void)db.read_table(name);
            QFAIL("read without an error");
        } catch (const jet::error& e) {
            QCOMPARE(e.kind(), kind);
            // The pattern is anchored at both ends, and the * added at the end allows further
            // details after the message. The path goes through the same conversion, so wildcard
            // characters in it would act as such.
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                QRegularExpression::wildcardToRegularExpression(QString::fromStdString(copy.string()) + ": " + message + "*",
                                                                QRegularExpression::UnanchoredWildcardConversion)));
            QVERIFY2(pattern.match(QString::fromUtf8(e.what())).hasMatch(), e.what());
        }
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestEncrypted)
#include "test_encrypted.moc"
