// How the writer stores text: Jet 4's compressed form and when it is used,
// and Jet 3's Windows-1252.

#include "values/stored_text.h"
#include "write/encode.h"

#include <QtTest>

using namespace jet::detail;

// Checks byte by byte what the text encoders append to a buffer, along with the UTF-8 decoder and
// the ASCII test that go with them. Four tests are table driven: Qt Test runs the slot ending in
// _data, then calls the slot of the same name once per row, where QFETCH reads the columns by name
// and type. jet4_text and cp1252 start from a buffer already holding 5A, so overwriting shows up.
// The remaining test needs no table and takes each Windows-1252 byte except 0 through decoding and
// encoding.
Q_DECLARE_METATYPE(std::u16string)

class TestWriterText : public QObject {
    Q_OBJECT

private slots:
    // In the expected bytes FF FE marks the compressed form, which begins with one byte per
    // character; a 00 then switches between one-byte and two-byte runs. It is expected only where
    // it comes out shorter than plain little-endian UCS-2.
    void jet4_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("may_compress");
        QTest::addColumn<QByteArray>("stored");
        // The marker plus two characters takes four bytes, no less than UCS-2; a third character
        // makes it 5 against 6.
        QTest::newRow("two characters stay UCS-2") << "ab" << true << QByteArray::fromHex("61006200");
        QTest::newRow("three compress") << "abc" << true << QByteArray::fromHex("fffe616263");
        QTest::newRow("Latin-1 compresses") << QString::fromUtf8("Grüße") << true
                                            << QByteArray::fromHex("fffe4772fcdf65");
        QTest::newRow("CJK only") << QString::fromUtf8("中文") << true << QByteArray::fromHex("2d4e8765");
        // 18 bytes against 26: marker 2, "Hello " 6, switch 1, the CJK character 2, switch 1, "
        // world" 6.
        QTest::newRow("a UCS-2 run inside") << QString::fromUtf8("Hello 中 world") << true
                                            << QByteArray::fromHex("fffe48656c6c6f20002d4e0020776f726c64");
        // Going to one-byte mode for "ab" would cost two switches and two bytes, the same four
        // bytes it takes as UCS-2, so the run is not broken.
        QTest::newRow("short one-byte run stays UCS-2") << QString::fromUtf8("中ab中 long tail") << true
                                                        << QByteArray::fromHex("fffe002d4e610062002d4e00206c6f6e67207461696c");
        // Compressed, this would take at least 15 bytes against 14.
        QTest::newRow("mixing that saves nothing") << QString::fromUtf8("中abc中de") << true
                                                   << QByteArray::fromHex("2d4e6100620063002d4e64006500");
        // Compression would give 13 bytes against 16, but the low 00 of U+4E00 would read as a
        // switch, so the whole text stays UCS-2.
        QTest::newRow("zero low byte: U+4E00") << QString::fromUtf8("一 abcdef") << true
                                               << QByteArray::fromHex("004e2000610062006300640065006600");
        QTest::newRow("zero low byte: U+0100") << QString::fromUtf8("Āabcd") << true
                                               << QByteArray::fromHex("00016100620063006400");
        QTest::newRow("compression not allowed") << "abcdef" << false << QByteArray::fromHex("610062006300640065006600");
        QTest::newRow("empty") << "" << true << QByteArray();
    }

    void jet4_text()
    {
        QFETCH(QString, text);
        QFETCH(bool, may_compress);
        QFETCH(QByteArray, stored);
        byte_buffer out;
        out.u8(0x5A);  // appends after what is there
        append_jet4_text(text.toStdU16String(), may_compress, out);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size())),
                 QByteArray(1, 0x5A) + stored);
        // ASCII takes a shortcut straight from UTF-8; it must agree.
        const std::string utf8 = text.toStdString();
        // append_jet4_ascii has no may_compress argument, so only rows that allow compression can
        // be compared. Those are "ab", "abc" and the empty text, so the shortcut must also leave
        // two characters uncompressed.
        if (may_compress && plain_ascii(utf8)) {
            byte_buffer fast;
            append_jet4_ascii(utf8, fast);
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(fast.data()), static_cast<qsizetype>(fast.size())), stored);
        }
    }

    void cp1252_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");  // empty: refused
        QTest::newRow("ASCII") << "Abc" << QByteArray("Abc");
        QTest::newRow("euro and quotes") << QString::fromUtf8("€“”™") << QByteArray::fromHex("80939499");
        QTest::newRow("Latin-1 half") << QString::fromUtf8("éüß") << QByteArray::fromHex("e9fcdf");
        QTest::newRow("the five bytes with no character of their own")
            << QString::fromUtf8("\u0081\u008d\u008f\u0090\u009d") << QByteArray::fromHex("818d8f909d");
        // Byte 80 is the euro sign, so U+0080 has no place. The a before it can be encoded, so the
        // refusal comes late and must still leave nothing behind.
        QTest::newRow("C1 control that 1252 has no byte for") << QString::fromUtf8("a\u0080") << QByteArray();
        QTest::newRow("CJK") << QString::fromUtf8("中") << QByteArray();
    }

    void cp1252()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        byte_buffer out;
        out.u8(0x5A);
        const bool ok = append_cp1252(text.toStdU16String(), out);
        QCOMPARE(ok, !stored.isEmpty());
        // A refused text leaves the buffer as it was.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size())),
                 QByteArray(1, 0x5A) + stored);
    }

    void every_cp1252_byte_reads_and_writes_back()
    {
        for (int b = 1; b < 256; ++b) {
            const std::uint8_t stored[] = {static_cast<std::uint8_t>(b)};
            std::string utf8;
            jet::detail::reading::append_code_page_text(stored, *jet::detail::find_code_page(1252), utf8);
            std::u16string units;
            // This call also fills units, which the checks below depend on.
            QVERIFY(decode_utf8(utf8, units));
            QCOMPARE(units.size(), std::size_t{1});
            // U+FFFD is the replacement character, which would hide which byte was read.
            QVERIFY2(units[0] != 0xFFFD, qPrintable(QString("byte %1").arg(b, 2, 16)));
            byte_buffer out;
            QVERIFY2(append_cp1252(units, out), qPrintable(QString("byte %1").arg(b, 2, 16)));
            QCOMPARE(out.size(), std::size_t{1});
            QCOMPARE(int(out.data()[0]), b);
        }
    }

    void utf8_decoding_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ASCII") << QByteArray("plain") << true;
        // The four-byte character lies beyond U+FFFF and becomes a surrogate pair, so these three
        // characters give four UTF-16 units.
        QTest::newRow("two, three and four bytes") << QByteArray("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80") << true;
        // The explicit length keeps the bytes after the NUL, where a plain literal would end.
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << true;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        QTest::newRow("truncated") << QByteArray("\xe4\xb8") << false;
        // C0 AF would spell "/" in two bytes instead of one.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    }

    void utf8_decoding()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(bool, valid);
        // Starts filled so that a valid decode has to replace the contents, not append to them.
        // What is left after a failure is not checked.
        std::u16string out = u"left over";
        QCOMPARE(decode_utf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), out), valid);
        if (valid)
            QCOMPARE(QString::fromStdU16String(out), QString::fromUtf8(utf8));
    }

    void ascii_check_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ascii");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("long ASCII") << QByteArray("the quick brown fox jumps over") << true;
        // The text has 30 bytes. Positions 7, 8 and 15 lie at the edges of eight-byte blocks and
        // 29 is the last byte, in the short tail, so a check working in blocks is tried at each
        // kind of place.
        for (int at : {0, 7, 8, 15, 29}) {
            QByteArray high("the quick brown fox jumps over");
            high[at] = '\xe9';
            QTest::addRow("high byte at %d", at) << high << false;
            QByteArray nul("the quick brown fox jumps over");
            nul[at] = '\0';
            QTest::addRow("NUL at %d", at) << nul << false;
        }
    }

    void ascii_check()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ascii);
        QCOMPARE(plain_ascii(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))), ascii);
    }
};

QTEST_GUILESS_MAIN(TestWriterText)
#include "test_writer_text.moc"
