// OLE Object fields out of Access's wrapping: pictures, packages, links,
// other classes, and bytes that only look like a wrapping.

#include "ole_bytes.h"

#include "jet/ole.h"

#include <QtTest>

using namespace test_support;

// Wraps sample data with the builders from ole_bytes.h and checks what jet::unwrap_ole gets back
// out of it. The table in unwrap_data pairs a field, whole or with a few bytes overwritten, with
// the kind, class name, name and data expected, and unwrap compares the four. A field that can't
// be unwrapped is expected back as raw, its data being the unchanged field. The last test drops
// the table and feeds in prefixes of six fields, looking at where the returned data points.
// Declaring the metatype is what lets the enum travel through QTest's table.
Q_DECLARE_METATYPE(jet::ole_kind)

namespace {

// Copies nothing, so the byte array has to outlive the view and whatever unwrap_ole returns that
// points into it.
std::string_view view(const QByteArray& b)
{
    return {b.constData(), static_cast<std::size_t>(b.size())};
}

// Copies by length, so NUL bytes inside the data survive into the comparison.
QByteArray bytes(std::string_view v)
{
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

} // namespace

class TestOle : public QObject {
    Q_OBJECT

private slots:
    void unwrap_data();
    void unwrap();
    void every_cut_stays_inside_the_field();
};

void TestOle::unwrap_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<jet::ole_kind>("kind");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");

    const QByteArray bmp = small_bitmap();
    QTest::newRow("Paint picture") << ole_embedded("Paint.Picture", bmp, "Bitmap Image") << jet::ole_kind::bitmap
                                   << "Paint.Picture" << "" << bmp;
    // The package carries two different names, and the Unicode one must win over Bericht.txt.
    QTest::newRow("package, its Unicode name")
        << ole_embedded("Package", package_file("Bericht.txt", "hello\n", QString::fromUtf8("Bericht für Mai.txt")))
        << jet::ole_kind::package << "Package" << QString::fromUtf8("Bericht für Mai.txt") << QByteArray("hello\n");
    // In Windows-1252 byte E9 is é and byte 80 is €. Latin-1 would agree on the first but not on
    // the second, so the 80 tells the two apart.
    QTest::newRow("package, ANSI name only, Windows-1252")
        << ole_embedded("Package", package_file("caf\xE9\x80.txt", "x", {}, true)) << jet::ole_kind::package
        << "Package" << QString::fromUtf8("café€.txt") << QByteArray("x");
    QTest::newRow("package of an empty file") << ole_embedded("Package", package_file("empty", {}))
                                              << jet::ole_kind::package << "Package" << "empty" << QByteArray();
    QTest::newRow("package linking a file")
        << ole_embedded("Package", package_link("C:\\data\\plan.xls")) << jet::ole_kind::link << "Package"
        << "C:\\data\\plan.xls" << QByteArray();
    QTest::newRow("linked object") << ole_linked("Excel.Sheet.8", "C:\\data\\plan.xls") << jet::ole_kind::link
                                   << "Excel.Sheet.8" << "C:\\data\\plan.xls" << QByteArray();
    // The 8 signature bytes and 504 zeros make 512 bytes with no usable stream behind them. They
    // must come back whole as the data.
    const QByteArray storage = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0');
    QTest::newRow("OLE2 storage of another class") << ole_embedded("Word.Document.8", storage)
                                                   << jet::ole_kind::embedded << "Word.Document.8" << "" << storage;
    QTest::newRow("Paint picture in an OLE2 storage, mini stream")
        << ole_embedded("Paint.Picture", ole2_storage(bmp)) << jet::ole_kind::bitmap << "Paint.Picture" << "" << bmp;
    // A compound file keeps streams under 4096 bytes in its mini stream and longer ones in
    // ordinary sectors, so a larger picture is needed to reach the second way of reading.
    const QByteArray large = small_bitmap(6000);
    QTest::newRow("Paint picture in an OLE2 storage, sectors")
        << ole_embedded("Paint.Picture", ole2_storage(large)) << jet::ole_kind::bitmap << "Paint.Picture" << "" << large;
    QTest::newRow("package in an OLE2 storage")
        << ole_embedded("Package", ole2_storage(package_file("notes.txt", "in storage"))) << jet::ole_kind::package
        << "Package" << "notes.txt" << QByteArray("in storage");
    // The FAT's entry for the stream's first sector points back at it.
    QByteArray looped = ole2_storage(large);
    // The FAT follows the 512-byte header and has 4-byte entries, so entry 2 is at 512 + 8 = 520.
    // Little-endian 02000000 is 2, the entry's own number. The reader must stop and hand back the
    // whole storage as embedded, not as a bitmap.
    looped.replace(512 + 2 * 4, 4, QByteArray::fromHex("02000000"));
    QTest::newRow("OLE2 storage whose chain loops") << ole_embedded("Paint.Picture", looped)
                                                    << jet::ole_kind::embedded << "Paint.Picture" << "" << looped;
    QByteArray outside = ole2_storage(bmp);
    // Here entry 2 becomes 0x1000, so the next sector would be number 4096, far behind the end of
    // this small storage.
    outside.replace(512 + 2 * 4, 4, QByteArray::fromHex("00100000"));
    QTest::newRow("OLE2 storage whose chain leaves the file") << ole_embedded("Paint.Picture", outside)
                                                              << jet::ole_kind::embedded << "Paint.Picture" << "" << outside;
    // A Package whose native data is no package stream is kept as it is.
    QTest::newRow("Package, not a package stream") << ole_embedded("Package", "\x05xyz") << jet::ole_kind::embedded
                                                   << "Package" << "" << QByteArray("\x05xyz");
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000");
    QTest::newRow("no wrapping") << png << jet::ole_kind::raw << "" << "" << png;
    QTest::newRow("empty field") << QByteArray() << jet::ole_kind::raw << "" << "" << QByteArray();
    QByteArray format = ole_embedded("Paint.Picture", bmp);
    // The format number follows the four version bytes 01 05 00 00, hence the + 4 to its low byte.
    format[format.indexOf(QByteArray::fromHex("01050000")) + 4] = 7;
    QTest::newRow("unknown OLE1 format") << format << jet::ole_kind::raw << "" << "" << format;
    QByteArray big = ole_embedded("Paint.Picture", bmp);
    // Bytes 2 and 3 hold the header's size, low byte first: FF 7F is 0x7FFF, or 32767, more than
    // the field has.
    big[2] = '\xFF';
    big[3] = '\x7F';
    QTest::newRow("header larger than the field") << big << jet::ole_kind::raw << "" << "" << big;
    QByteArray native = ole_embedded("Paint.Picture", bmp);
    // The native data's 32-bit size stands directly before the data. Writing 10 into its highest
    // byte claims at least 0x10000000 bytes.
    const qsizetype size_at = native.indexOf(bmp) - 4;
    native[size_at + 3] = '\x10';
    QTest::newRow("native data past the end") << native << jet::ole_kind::raw << "" << "" << native;
}

void TestOle::unwrap()
{
    QFETCH(QByteArray, field);
    QFETCH(jet::ole_kind, kind);
    QFETCH(QString, class_name);
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    const jet::ole_content c = jet::unwrap_ole(view(field));
    // Comparing the kinds by name makes a failure print words instead of numbers.
    QCOMPARE(QString::fromLatin1(jet::ole_kind_name(c.kind)), QString::fromLatin1(jet::ole_kind_name(kind)));
    QCOMPARE(QString::fromStdString(c.class_name), class_name);
    QCOMPARE(QString::fromStdString(c.name), name);
    QCOMPARE(bytes(c.data), data);
}

// Each prefix of a wrapped field, as a damaged file would hand it over: the
// data never reaches past the bytes given.
void TestOle::every_cut_stays_inside_the_field()
{
    const QByteArray fields[] = {
        ole_embedded("Paint.Picture", small_bitmap()),
        ole_embedded("Package", package_file("a.txt", "abc", QString::fromUtf8("ä.txt"))),
        ole_embedded("Package", package_link("C:\\x")),
        ole_linked("Excel.Sheet.8", "C:\\x.xls"),
        ole_embedded("Paint.Picture", ole2_storage(small_bitmap())),
        ole_embedded("Paint.Picture", ole2_storage(small_bitmap(6000))),
    };
    for (const QByteArray& whole : fields) {
        // The bounds take in both the empty prefix and the whole field.
        for (qsizetype n = 0; n <= whole.size(); ++n) {
            const QByteArray cut = whole.left(n);
            const jet::ole_content c = jet::unwrap_ole(view(cut));
            // True if the whole range of c.data, not just its start, lies in the given buffer.
            const auto inside = [&](const char* begin, std::size_t size) {
                return c.data.data() >= begin && c.data.data() + c.data.size() <= begin + size;
            };
            // Data that isn't in the cut field must lie in the buffer the result itself holds.
            QVERIFY(c.data.empty() || inside(cut.constData(), static_cast<std::size_t>(n))
                    || (c.held && inside(c.held->data(), c.held->size())));
        }
        // Cut inside the native data, none of it is taken as the object.
        const jet::ole_content half = jet::unwrap_ole(view(whole.left(whole.size() / 2)));
        QCOMPARE(jet::ole_kind_name(half.kind), jet::ole_kind_name(jet::ole_kind::raw));
    }
}

QTEST_GUILESS_MAIN(TestOle)
#include "test_ole.moc"
