// The reader's decoding of text, decimals and names, fed with bytes as the
// file stores them.
#include "catalog/names.h"
#include "random_source.h"
#include "values/stored_text.h"
#if defined(READER_TEXT_CHECKED)
#include "reader_text_checked.h"
#endif

#include <QtTest>

#include <string>
#include <vector>

using jet::detail::reading::append_code_page_text;
using jet::detail::reading::append_decimal;
using jet::detail::reading::append_jet4_text;
using jet::detail::reading::decode_jet4_text;
using jet::detail::reading::decode_jet4_text_padded;
using jet::detail::reading::decode_jet4_text_padded_sse2;
using jet::detail::reading::decode_jet4_texts_padded;
using jet::detail::reading::decode_jet4_texts_padded_sse2;
using jet::detail::names_equal;

namespace {

// Hex digits become stored bytes here, so a row can spell a cell as it lies in the file: "fffe41"
// gives FF FE 41. The bytes leave QByteArray as char, which may be signed, and become values from
// 0 to 255 in the vector.
std::vector<std::uint8_t> from_hex(const QByteArray& hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

using decoder = std::size_t (*)(jet::detail::reading::bytes, char*);

// The text decoded by a decoder that reads past its end, from a buffer
// whose bytes after the text are filler.
std::string decode_padded(decoder decode, const std::vector<std::uint8_t>& text, std::uint8_t filler)
{
    using namespace jet::detail::reading;
    // The span handed to the decoder covers the text alone, while read_slack bytes of filler
    // follow it in the same allocation. Reading into them is allowed; letting them affect the
    // result is not, which callers check by varying the filler.
    std::vector<std::uint8_t> buffer(text);
    buffer.resize(text.size() + read_slack, filler);
    // The output is prefilled with 0x7F and then cut to the length the decoder returns. A byte
    // that was counted but not written therefore shows up as 0x7F in the comparison instead of
    // passing for a zero.
    std::string out(utf8_per_stored_byte * text.size() + padded_slack, '\x7f');
    out.resize(decode(bytes(buffer).first(text.size()), out.data()));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. The two are tied by name and by column names, so renaming a slot or a column
// means changing both halves.
class TestReaderText : public QObject {
    Q_OBJECT

private slots:
    void jet4_text_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray("") << QString();
        // Without the FF FE marker the text is two bytes a character, low byte first: 41 00 is
        // U+0041.
        QTest::newRow("ucs-2 ascii") << QByteArray("410062006300") << QString("Abc");
        QTest::newRow("ucs-2 cjk") << QByteArray("70656e63935e") << QString::fromUtf8("数据库");
        // Two units make one character: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600, which is four bytes in UTF-8 and not two sequences of three.
        QTest::newRow("ucs-2 surrogate pair") << QByteArray("3dd800de") << QString::fromUtf8("\U0001F600");
        QTest::newRow("compressed ascii") << QByteArray("fffe48656c6c6f") << QString("Hello");
        QTest::newRow("compressed latin-1") << QByteArray("fffe63e9") << QString::fromUtf8("c\u00e9");
        // After the marker, 41 is a one-byte A. The 00 switches to two-byte units, 2D 4E is
        // U+4E2D, the next 00 switches back, and 42 is B.
        QTest::newRow("compressed then ucs-2 then compressed")
            << QByteArray("fffe41002d4e0042") << QString::fromUtf8("A\u4e2dB");
        // A two-byte run may end with the text; no closing zero is needed.
        QTest::newRow("ends in ucs-2 run") << QByteArray("fffe78007065") << QString::fromUtf8("x\u6570");
        QTest::newRow("half a character dropped") << QByteArray("fffe61003d") << QString("a");
        QTest::newRow("marker alone") << QByteArray("fffe") << QString();
        // UCS-2 runs of eight characters and more inside the compressed form.
        QTest::newRow("long ucs-2 run then compressed")
            << QByteArray("fffe780070656e63935e70656e63935e70656e63935e007979")
            << QString::fromUtf8("x数据库数据库数据库yy");
        // The zero in 41 00 is the high byte of U+0041 and must not end the run. A zero switches
        // back when it stands where a low byte is due, as the one before 7A does. A search for any
        // zero byte in a block would stop too early here.
        QTest::newRow("long ucs-2 run holding a zero high byte")
            << QByteArray("fffe0070656e63935e706541006e63935e70656e63007a")
            << QString::fromUtf8("数据库数A据库数据z");
        QTest::newRow("long ucs-2 run to the end")
            << QByteArray("fffe0070656e63935e70656e63935e70656e63") << QString::fromUtf8("数据库数据库数据");
        // Eight whole units are followed by a lone 3D. The eight must survive and the 3D must go,
        // even though the filler after it could complete a unit.
        QTest::newRow("long ucs-2 run, half a character dropped")
            << QByteArray("fffe0070656e63935e70656e63935e70656e633d") << QString::fromUtf8("数据库数据库数据");
        QTest::newRow("odd ucs-2 byte dropped") << QByteArray("410042") << QString("A");
        // 63 bytes: short enough for the decoder's five-run path, with a
        // UCS-2 run longer than it takes.
        QTest::newRow("short text with a ucs-2 run of 28")
            << QByteArray("fffe6162636400" + QByteArray("2d4e").repeated(28))
            << "abcd" + QString::fromUtf8("\u4e2d").repeated(28);
    }

    void jet4_text()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        const auto bytes = from_hex(stored);
        // The text already in the string checks that append_jet4_text adds to its target rather
        // than replacing it.
        std::string out = "keep:";
        append_jet4_text(bytes, out);
        QCOMPARE(QString::fromStdString(out), "keep:" + expected);
        // Each filler would do different harm if it leaked into the text: 00 is a run switch in
        // compressed text, 41 is a plain letter, and FF makes a unit's high byte or an extra
        // character.
        for (const std::uint8_t filler : {0x00, 0x41, 0xFF}) {
            QCOMPARE(QString::fromStdString(decode_padded(decode_jet4_text_padded, bytes, filler)), expected);
            QCOMPARE(QString::fromStdString(decode_padded(decode_jet4_text_padded_sse2, bytes, filler)), expected);
#if defined(READER_TEXT_CHECKED)
            // The SSSE3 decoder once more, built with the undefined-behaviour
            // sanitizer, which stops the test at the first shift too far or
            // the like.
            if (checked_decoder_runs())
                QCOMPARE(QString::fromStdString(decode_padded(decode_jet4_text_padded_checked, bytes, filler)),
                         expected);
#endif
        }
    }

    // The decoders that read sixteen bytes at a time against the one that
    // reads no further than the text, on texts of every length made of the
    // pieces that take them off their fast paths.
    void padded_jet4_text_data()
    {
        // The pieces column is the largest number of pieces in a text, not its length; a text may
        // have fewer, or none.
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<int>("pieces");
        QTest::newRow("ucs-2, short") << false << 4;
        QTest::newRow("ucs-2, long") << false << 40;
        QTest::newRow("compressed, short") << true << 4;
        QTest::newRow("compressed, long") << true << 40;
    }

    void padded_jet4_text()
    {
        QFETCH(bool, compressed);
        QFETCH(int, pieces);
        // Each row gets its own seed: 8 and 9 for the short rows, 80 and 81 for the long ones.
        test_support::random_source random(static_cast<std::uint64_t>(pieces) * 2 + compressed);
        // Units: ASCII, Latin-1, Cyrillic, CJK, a zero low byte, the two
        // halves of a surrogate pair.
        const std::uint16_t units[] = {0x0041, 0x007A, 0x00E9, 0x0416, 0x6570, 0x3002, 0x4E00, 0x0100,
                                       0xD83D, 0xDE00, 0xDC00, 0xFFFF};
        // Every text also goes into one buffer, for the decoders of many.
        std::vector<std::uint8_t> all;
        // Offsets are kept rather than pointers, because the shared buffer moves as it grows.
        // Pointers are formed after its last resize.
        std::vector<std::size_t> starts, sizes;
        std::string all_expected;
        std::vector<std::uint32_t> expected_ends;
        for (int round = 0; round < 3000; ++round) {
            std::vector<std::uint8_t> text;
            if (compressed)
                text = {0xFF, 0xFE};
            // A count of zero is possible and leaves an empty text, or a bare marker when
            // compressed.
            const std::uint32_t count = random.below(static_cast<std::uint32_t>(pieces) + 1);
            // The pieces are joined without tracking which kind of run is open. After a switch a
            // one-byte piece may be read as pairs, and a unit such as 0x4E00, stored 00 4E, may
            // itself act as a switch. The reference decoder settles what the bytes mean.
            for (std::uint32_t k = 0; k < count; ++k) {
                // In compressed texts kind 0 is a run of high bytes, 1 to 4 ASCII, 5 and 6 a
                // switch, 7 to 10 one unit repeated, and 11 to 15 mixed units. Uncompressed texts
                // have units alone: 0 to 10 repeated, 11 to 15 mixed.
                const std::uint32_t kind = random.below(16);
                // Runs of 1 to 20 fall on both sides of a sixteen-byte block, which holds sixteen
                // one-byte characters or eight units.
                const std::uint32_t run = 1 + random.below(20);
                if (compressed && kind < 5) {
                    // A one-byte run, mostly ASCII.
                    for (std::uint32_t r = 0; r < run; ++r)
                        text.push_back(static_cast<std::uint8_t>(kind == 0 ? 0x80 + random.below(0x80)
                                                                           : 0x20 + random.below(0x5F)));
                } else if (compressed && kind < 7) {
                    text.push_back(0);  // a switch between runs
                } else {
                    // A run of one unit again and again, or of mixed ones.
                    const std::uint16_t one = units[random.below(std::size(units))];
                    for (std::uint32_t r = 0; r < run; ++r) {
                        // Mixing units at random also yields surrogate halves that stand alone or
                        // in the wrong order, as does repeating a single half. The decoders must
                        // agree on those too.
                        const std::uint16_t u = kind < 11 ? one : units[random.below(std::size(units))];
                        // The low byte goes first, as stored: 0x6570 becomes 70 65.
                        text.push_back(static_cast<std::uint8_t>(u));
                        text.push_back(static_cast<std::uint8_t>(u >> 8));
                    }
                }
            }
            if (random.below(4) == 0)
                text.push_back(static_cast<std::uint8_t>(random.below(256)));  // an odd last byte
            // Three bytes of room for each stored byte is ample, since a two-byte unit outside a
            // surrogate pair needs at most three in UTF-8. The extra eight keep the buffer from
            // being empty when the text is.
            std::string expected(3 * text.size() + 8, '\0');
            expected.resize(decode_jet4_text(text, expected.data()));
            const std::uint8_t filler = static_cast<std::uint8_t>(random.below(256));
            const std::string fast = decode_padded(decode_jet4_text_padded, text, filler);
            const std::string sse2 = decode_padded(decode_jet4_text_padded_sse2, text, filler);
            // A mismatch ends the test with the text in hex, which can be pasted as a new row into
            // jet4_text_data to keep the case.
            if (fast != expected || sse2 != expected)
                QFAIL(qPrintable("round " + QString::number(round) + ", text " + QByteArray(
                                     reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()))
                                                                              .toHex()));
            starts.push_back(all.size());
            sizes.push_back(text.size());
            // The texts lie back to back with nothing between them, so a decoder that reads past
            // one text sees the start of the next instead of filler.
            all.insert(all.end(), text.begin(), text.end());
            all_expected += expected;
            // Ends are running totals counted from a base of 7, the last argument given to the
            // decoders below. With texts of 5 and 3 decoded bytes the ends are 12 and 15. A
            // decoder that ignored the base, or restarted at each text, would fail.
            expected_ends.push_back(static_cast<std::uint32_t>(7 + all_expected.size()));
        }
        using namespace jet::detail::reading;
        // The slack is needed once, after the last text. It has to be added before the spans are
        // built, since the resize may move the buffer and leave their pointers dangling.
        all.resize(all.size() + read_slack, 0xFF);
        std::vector<text_span> spans;
        for (std::size_t k = 0; k < starts.size(); ++k)
            spans.push_back({all.data() + starts[k], sizes[k]});
        for (const auto decode : {decode_jet4_texts_padded, decode_jet4_texts_padded_sse2}) {
            std::string out(utf8_per_stored_byte * all.size() + padded_slack, '\0');
            std::vector<std::uint32_t> ends(spans.size());
            // The returned length counts the bytes written and leaves out the base of 7, so it can
            // size the string directly.
            out.resize(decode(spans.data(), spans.size(), out.data(), ends.data(), 7));
            QCOMPARE(out.size(), all_expected.size());
            QVERIFY(out == all_expected);
            // The joined output would look the same if a character were credited to the wrong
            // text; the ends tell the texts apart.
            QVERIFY(ends == expected_ends);
        }
    }

    void code_page_text_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("code_page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1252 ascii") << QByteArray("414243") << 1252 << QString("ABC");
        // These four bytes lie in 80 to 9F, where Windows-1252 departs from Latin-1, so copying
        // byte values as code points would fail.
        QTest::newRow("1252 euro and quotes") << QByteArray("80939499") << 1252 << QString::fromUtf8("€“”™");
        QTest::newRow("1252 latin-1 half") << QByteArray("e9fcdf") << 1252 << QString::fromUtf8("éüß");
        // The last two bytes, A8 and B8, are Ё and ё, which lie outside the block C0 to FF that
        // holds the other letters.
        QTest::newRow("1251 cyrillic") << QByteArray("cff0e8e2e5f2a8b8") << 1251 << QString::fromUtf8("ПриветЁё");
        QTest::newRow("1250 central european") << QByteArray("b9e6ea9fa3") << 1250 << QString::fromUtf8("ąćęźŁ");
        QTest::newRow("1253 greek") << QByteArray("c5ebebe7ede9eadc") << 1253 << QString::fromUtf8("Ελληνικά");
        QTest::newRow("1254 turkish") << QByteArray("f0fcfedd") << 1254 << QString::fromUtf8("ğüşİ");
        QTest::newRow("1255 hebrew") << QByteArray("f2e1f8e9fa") << 1255 << QString::fromUtf8("עברית");
        // As Windows reads them: a letter and its point stay two characters.
        QTest::newRow("1255 letter and point") << QByteArray("e0c8") << 1255 << QString::fromUtf8("\u05d0\u05b8");
        QTest::newRow("1256 arabic") << QByteArray("dad1c8ed") << 1256 << QString::fromUtf8("عربي");
        QTest::newRow("1257 baltic") << QByteArray("e0e8e6eb") << 1257 << QString::fromUtf8("ąčęė");
        QTest::newRow("1258 vietnamese") << QByteArray("d0f0fe") << 1258 << QString::fromUtf8("Đđ₫");
        QTest::newRow("1258 letter and combining acute") << QByteArray("61ec") << 1258 << QString::fromUtf8("a\u0301");
        QTest::newRow("874 thai") << QByteArray("c0d2c9d2e4b7c2") << 874 << QString::fromUtf8("ภาษาไทย");
        // Pairs and single bytes are mixed: 93FA, 967B and 8CEA are kanji, B1 alone is a kana, and
        // 8740 is a pair again. The second bytes 7B and 40 are also ASCII codes and must not be
        // read as such.
        QTest::newRow("932 japanese, half-width kana, NEC circled digit")
            << QByteArray("93fa967b8ceab18740") << 932 << QString::fromUtf8("日本語ｱ①");
        QTest::newRow("932 yen sign byte is a backslash") << QByteArray("5c7e") << 932 << QString("\\~");
        QTest::newRow("936 simplified chinese") << QByteArray("d6d0cec4616263") << 936 << QString::fromUtf8("中文abc");
        QTest::newRow("936 euro") << QByteArray("80") << 936 << QString::fromUtf8("€");
        QTest::newRow("949 korean, a unified hangul extension")
            << QByteArray("c7d1b1b9beee8141") << 949 << QString::fromUtf8("한국어갂");
        QTest::newRow("950 traditional chinese, euro, box drawing")
            << QByteArray("a4a4a4e5a3e1f9f9") << 950 << QString::fromUtf8("中文€═");
        // A lead byte whose second byte is missing becomes one U+FFFD; it is neither dropped nor
        // completed from beyond the text.
        QTest::newRow("936 lead byte at the end") << QByteArray("61d6") << 936 << QString::fromUtf8("a\ufffd");
        // 31 cannot be a second byte, so D6 alone is replaced and the digit is kept.
        QTest::newRow("936 lead byte before ascii") << QByteArray("d631") << 936 << QString::fromUtf8("\ufffd1");
        // Here the replacement takes both bytes: D6 7F becomes one U+FFFD, and decoding resumes at
        // 41. Compare the row above, where the byte after D6 survives.
        QTest::newRow("936 pair with no character") << QByteArray("d67f41") << 936 << QString::fromUtf8("\ufffdA");
        // Bytes without a character map to the control code of the same number, 81 to U+0081,
        // rather than to U+FFFD.
        QTest::newRow("1252 bytes with no character of their own") << QByteArray("818d8f909d") << 1252
                                                                  << QString::fromUtf8("\u0081\u008d\u008f\u0090\u009d");
        QTest::newRow("1251 byte with no character") << QByteArray("98") << 1251 << QString::fromUtf8("\u0098");
        QTest::newRow("1250 bytes with no character") << QByteArray("8183889098") << 1250
                                                      << QString::fromUtf8("\u0081\u0083\u0088\u0090\u0098");
        QTest::newRow("1253 byte with no character") << QByteArray("aa") << 1253 << QString::fromUtf8("\u00aa");
    }

    void code_page_text()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, code_page);
        QFETCH(QString, expected);
        const auto bytes = from_hex(stored);
        const jet::detail::code_page* page = jet::detail::find_code_page(static_cast<std::uint16_t>(code_page));
        // A null result means the page has no decoder. The check leaves the test before the
        // pointer is used below.
        QVERIFY(page);
        QCOMPARE(int(page->number()), code_page);
        std::string out;
        append_code_page_text(bytes, *page, out);
        QCOMPARE(QString::fromStdString(out), expected);
    }

    // Numbers that name no Windows code page of Jet 3, or one without a
    // converter, have no decoder rather than a guess.
    void code_page_without_decoder_data()
    {
        QTest::addColumn<int>("code_page");
        QTest::newRow("0") << 0;
        QTest::newRow("437, DOS") << 437;
        QTest::newRow("1259") << 1259;
        // 65001 still fits the 16-bit parameter, so the cast in the test does not turn it into
        // another number.
        QTest::newRow("65001, UTF-8") << 65001;
    }

    void code_page_without_decoder()
    {
        QFETCH(int, code_page);
        QCOMPARE(jet::detail::find_code_page(static_cast<std::uint16_t>(code_page)), nullptr);
    }

    // Every byte of every code page decodes to at most three UTF-8 bytes,
    // the bound the cell readers give room for.
    void code_pages_within_the_bound()
    {
        for (const std::uint16_t number : jet::detail::windows_code_pages) {
            const jet::detail::code_page* page = jet::detail::find_code_page(number);
            QVERIFY2(page, qPrintable(QString::number(number)));
            // The counter is wider than a byte, since an eight-bit one would wrap from 255 to 0
            // and the loop would not end.
            for (unsigned b = 0; b < 256; ++b) {
                const std::uint8_t one[] = {static_cast<std::uint8_t>(b)};
                char out[8];
                // Three bytes is reached, not just allowed: the euro sign takes three in UTF-8,
                // and so does the U+FFFD that stands for a lone lead byte.
                QVERIFY(page->decode(one, out) <= 3);
            }
        }
    }

    void decimal_data()
    {
        // Sign byte, then four little-endian 32-bit words, the most
        // significant first.
        QTest::addColumn<QByteArray>("stored");
        // The scale is not part of the stored bytes; it says how many digits of the integer go
        // after the point.
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << QByteArray("0000000000000000000000000000000000") << 0 << QString("0");
        QTest::newRow("zero with scale") << QByteArray("0000000000000000000000000000000000") << 2 << QString("0.00");
        // The sign byte is set, yet no minus is written, because the value is zero.
        QTest::newRow("negative zero") << QByteArray("8000000000000000000000000000000000") << 1 << QString("0.0");
        // The last word, 08 E2 01 00, is 0x0001E208 = 123400. Scale 4 puts the point before the
        // last four digits, and the trailing zeros stay: 12.3400.
        QTest::newRow("-12.3400") << QByteArray("8000000000000000000000000008e20100") << 4 << QString("-12.3400");
        QTest::newRow("0.05") << QByteArray("0000000000000000000000000005000000") << 2 << QString("0.05");
        // With fewer digits than the scale, zeros are filled in: 7 at scale 4 becomes 0.0007, with
        // a zero before the point as well.
        QTest::newRow("scale beyond digits") << QByteArray("0000000000000000000000000007000000") << 4
                                             << QString("0.0007");
        // The 1 is in the third word, worth 2^32. Read with the least significant word first it
        // would be 2^64, so this row fixes the word order.
        QTest::newRow("2^32") << QByteArray("0000000000000000000100000000000000") << 0 << QString("4294967296");
        // 2^128 - 1 has 39 digits and needs the carry between words to work across all four.
        QTest::newRow("largest") << QByteArray("00ffffffffffffffffffffffffffffffff") << 0
                                 << QString("340282366920938463463374607431768211455");
        QTest::newRow("28 digits after point") << QByteArray("0000000000000000000000000001000000") << 28
                                               << QString("0.0000000000000000000000000001");
    }

    void decimal()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        const auto bytes = from_hex(stored);
        // One sign byte and sixteen of magnitude; a row with a miscounted digit stops here instead
        // of reaching append_decimal.
        QCOMPARE(bytes.size(), std::size_t{17});
        std::string out;
        append_decimal(bytes, static_cast<unsigned>(scale), out);
        QCOMPARE(QString::fromStdString(out), expected);
    }

    void names_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QString("T_MSG") << QString("T_MSG") << true;
        QTest::newRow("ascii case") << QString("t_msg") << QString("T_Msg") << true;
        QTest::newRow("different") << QString("T_MSG") << QString("T_MSH") << false;
        // Comparing up to the shorter name would wrongly succeed here.
        QTest::newRow("prefix") << QString("T_MSG") << QString("T_MSGS") << false;
        QTest::newRow("latin-1") << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("été") << true;
        // Ł and ł are U+0141 and U+0142, one apart, while Ó and ó are 0x20 apart, so a single
        // offset cannot fold this word.
        QTest::newRow("latin extended-a") << QString::fromUtf8("ŁÓDŹ") << QString::fromUtf8("łódź") << true;
        QTest::newRow("greek") << QString::fromUtf8("ΑΛΦΑ") << QString::fromUtf8("αλφα") << true;
        // Ё and ё are 0x50 apart, the other letters 0x20.
        QTest::newRow("cyrillic") << QString::fromUtf8("ЁЖИК") << QString::fromUtf8("ёжик") << true;
        QTest::newRow("cjk is exact") << QString::fromUtf8("数据") << QString::fromUtf8("数据") << true;
        QTest::newRow("cjk differs") << QString::fromUtf8("数据") << QString::fromUtf8("数库") << false;
        // U+00D7 and U+00F7 differ by 0x20 just as the letters around them do, so folding that
        // whole range by offset would make them equal.
        QTest::newRow("multiplication sign is no letter") << QString::fromUtf8("×") << QString::fromUtf8("÷")
                                                          << false;
        QTest::newRow("empty") << QString() << QString() << true;
    }

    void names()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(names_equal(a.toStdString(), b.toStdString()), equal);
        // Equality has to hold in both orders; folding just one side would pass some rows one way
        // round and fail them the other.
        QCOMPARE(names_equal(b.toStdString(), a.toStdString()), equal);
    }
};

// The tests need no window system, so this main sets up a core application. The moc file is
// included below because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestReaderText)
#include "test_reader_text.moc"
