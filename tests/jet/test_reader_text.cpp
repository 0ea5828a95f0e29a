// The reader's decoding of text, decimals and names, fed with bytes as the
// file stores them.
#include "names.h"
#include "reader_text.h"

#include <QtTest>

#include <string>
#include <vector>

using jet::detail::reading::append_code_page_text;
using jet::detail::reading::append_decimal;
using jet::detail::reading::append_jet4_text;
using jet::detail::names_equal;

namespace {

std::vector<std::uint8_t> from_hex(const QByteArray& hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

} // namespace

class test_reader_text : public QObject {
    Q_OBJECT

private slots:
    void jet4_text_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray("") << QString();
        QTest::newRow("ucs-2 ascii") << QByteArray("410062006300") << QString("Abc");
        QTest::newRow("ucs-2 cjk") << QByteArray("70656e63935e") << QString::fromUtf8("数据库");
        QTest::newRow("ucs-2 surrogate pair") << QByteArray("3dd800de") << QString::fromUtf8("\U0001F600");
        QTest::newRow("compressed ascii") << QByteArray("fffe48656c6c6f") << QString("Hello");
        QTest::newRow("compressed latin-1") << QByteArray("fffe63e9") << QString::fromUtf8("c\u00e9");
        QTest::newRow("compressed then ucs-2 then compressed")
            << QByteArray("fffe41002d4e0042") << QString::fromUtf8("A\u4e2dB");
        QTest::newRow("ends in ucs-2 run") << QByteArray("fffe78007065") << QString::fromUtf8("x\u6570");
        QTest::newRow("half a character dropped") << QByteArray("fffe61003d") << QString("a");
        QTest::newRow("marker alone") << QByteArray("fffe") << QString();
        // UCS-2 runs of eight characters and more inside the compressed form.
        QTest::newRow("long ucs-2 run then compressed")
            << QByteArray("fffe780070656e63935e70656e63935e70656e63935e007979")
            << QString::fromUtf8("x数据库数据库数据库yy");
        QTest::newRow("long ucs-2 run holding a zero high byte")
            << QByteArray("fffe0070656e63935e706541006e63935e70656e63007a")
            << QString::fromUtf8("数据库数A据库数据z");
        QTest::newRow("long ucs-2 run to the end")
            << QByteArray("fffe0070656e63935e70656e63935e70656e63") << QString::fromUtf8("数据库数据库数据");
        QTest::newRow("long ucs-2 run, half a character dropped")
            << QByteArray("fffe0070656e63935e70656e63935e70656e633d") << QString::fromUtf8("数据库数据库数据");
        QTest::newRow("odd ucs-2 byte dropped") << QByteArray("410042") << QString("A");
    }

    void jet4_text()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        const auto bytes = from_hex(stored);
        std::string out = "keep:";
        append_jet4_text(bytes, out);
        QCOMPARE(QString::fromStdString(out), "keep:" + expected);
    }

    void code_page_text_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("code_page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1252 ascii") << QByteArray("414243") << 1252 << QString("ABC");
        QTest::newRow("1252 euro and quotes") << QByteArray("80939499") << 1252 << QString::fromUtf8("€“”™");
        QTest::newRow("1252 latin-1 half") << QByteArray("e9fcdf") << 1252 << QString::fromUtf8("éüß");
        QTest::newRow("1251 cyrillic") << QByteArray("cff0e8e2e5f2a8b8") << 1251 << QString::fromUtf8("ПриветЁё");
        QTest::newRow("1250 central european") << QByteArray("b9e6ea9fa3") << 1250 << QString::fromUtf8("ąćęźŁ");
        QTest::newRow("1252 bytes with no character of their own") << QByteArray("818d8f909d") << 1252
                                                                  << QString::fromUtf8("\u0081\u008d\u008f\u0090\u009d");
        QTest::newRow("1251 byte with no character") << QByteArray("98") << 1251 << QString::fromUtf8("\u0098");
        QTest::newRow("1250 bytes with no character") << QByteArray("8183889098") << 1250
                                                      << QString::fromUtf8("\u0081\u0083\u0088\u0090\u0098");
        QTest::newRow("unknown code page read as 1252") << QByteArray("e980") << 437 << QString::fromUtf8("é€");
    }

    void code_page_text()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, code_page);
        QFETCH(QString, expected);
        const auto bytes = from_hex(stored);
        std::string out;
        append_code_page_text(bytes, static_cast<std::uint16_t>(code_page), out);
        QCOMPARE(QString::fromStdString(out), expected);
    }

    void decimal_data()
    {
        // Sign byte, then four little-endian 32-bit words, the most
        // significant first.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << QByteArray("0000000000000000000000000000000000") << 0 << QString("0");
        QTest::newRow("zero with scale") << QByteArray("0000000000000000000000000000000000") << 2 << QString("0.00");
        QTest::newRow("negative zero") << QByteArray("8000000000000000000000000000000000") << 1 << QString("0.0");
        QTest::newRow("-12.3400") << QByteArray("8000000000000000000000000008e20100") << 4 << QString("-12.3400");
        QTest::newRow("0.05") << QByteArray("0000000000000000000000000005000000") << 2 << QString("0.05");
        QTest::newRow("scale beyond digits") << QByteArray("0000000000000000000000000007000000") << 4
                                             << QString("0.0007");
        QTest::newRow("2^32") << QByteArray("0000000000000000000100000000000000") << 0 << QString("4294967296");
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
        QTest::newRow("prefix") << QString("T_MSG") << QString("T_MSGS") << false;
        QTest::newRow("latin-1") << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("été") << true;
        QTest::newRow("latin extended-a") << QString::fromUtf8("ŁÓDŹ") << QString::fromUtf8("łódź") << true;
        QTest::newRow("greek") << QString::fromUtf8("ΑΛΦΑ") << QString::fromUtf8("αλφα") << true;
        QTest::newRow("cyrillic") << QString::fromUtf8("ЁЖИК") << QString::fromUtf8("ёжик") << true;
        QTest::newRow("cjk is exact") << QString::fromUtf8("数据") << QString::fromUtf8("数据") << true;
        QTest::newRow("cjk differs") << QString::fromUtf8("数据") << QString::fromUtf8("数库") << false;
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
        QCOMPARE(names_equal(b.toStdString(), a.toStdString()), equal);
    }
};

QTEST_GUILESS_MAIN(test_reader_text)
#include "test_reader_text.moc"
