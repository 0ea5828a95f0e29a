// The CSV units of jetdb: field quoting, the format of every column type,
// and rows leaving the buffer whole.

#include "batch_support.h"
#include "csv.h"
#include "random_source.h"

#include <QDate>
#include <QTime>
#include <QtTest>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using jet::column_type;
using test_support::random_source;
using test_support::string_sink;

namespace {

// Runs one value through a writer as a row of its own. The flush is needed because finished rows
// wait in the buffer, and one closing newline is taken off, so a NULL comes back as an empty
// string.
std::string one_field(const jet::value_view& v)
{
    string_sink sink;
    jetdb::csv_writer w(sink);
    w.value(v);
    w.end_row();
    w.flush();
    std::string s = sink.all();
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// The formatter returns the end of what it wrote, and the string is built from that range without
// relying on a terminator. The buffer size for numbers has to be enough for a date with
// milliseconds too.
std::string date_text(double days)
{
    char buf[jet::max_number_chars];
    return std::string(buf, jet::format_date_time(buf, days));
}

// The fewest significant digits that read back as v, written in scientific
// form: no output that reads back needs to be longer than this.
template <typename T>
std::string fewest_digits(T v)
{
    // Ample room: a sign, 17 digits, a point and an exponent such as e+308 come to 24 characters.
    char text[64];
    for (int digits = 1;; ++digits) {
        // The precision counts the digits after the point, so digits - 1 gives the wanted total:
        // 0.1 is tried as 1e-01 first.
        std::snprintf(text, sizeof text, "%.*e", digits - 1, double(v));
        // Cleared on each round because from_chars leaves its target alone when the number is out
        // of range. The largest double rounds to 2e+308 at one digit, which does not fit, and back
        // stays 0, so the loop goes on.
        T back = 0;
        // Reads into T, so a float is judged at float precision and needs fewer digits than the
        // double it was widened to for printing.
        std::from_chars(text, text + std::strlen(text), back);
        // Seventeen significant digits identify any finite double, so the limit also bounds the
        // loop for a value that would not compare equal, such as NaN.
        if (back == v || digits >= 17)
            return text;
    }
}

} // namespace

// The slots build on one another's subjects: quoting, then single values and numbers, then dates,
// then how rows gather and leave, and last whole batches compared with the path value by value.
class TestJetdbCsv : public QObject {
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void quoting_at_every_position();
    void values_data();
    void values();
    void integers_match_to_string();
    void shortest_floats_data();
    void shortest_floats();
    void random_floats_read_back_shortest();
    void dates_data();
    void dates();
    void random_dates_match_calendar();
    void rows_leave_in_blocks_that_end_at_row_ends();
    void unfinished_and_discarded_rows_never_leave();
    void a_row_larger_than_a_block();
    void a_batch_is_written_as_its_values_one_by_one_data();
    void a_batch_is_written_as_its_values_one_by_one();
};

void TestJetdbCsv::quoting_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("Hello from Access 2003") << QByteArray("Hello from Access 2003");
    QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quotes doubled") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    // Four quotes: the opening one, the doubled one from the text, and the closing one.
    QTest::newRow("only a quote") << QByteArray("\"") << QByteArray("\"\"\"\"");
    QTest::newRow("LF") << QByteArray("line1\nline2") << QByteArray("\"line1\nline2\"");
    QTest::newRow("CR") << QByteArray("a\rb") << QByteArray("\"a\rb\"");
    QTest::newRow("CRLF") << QByteArray("a\r\nb") << QByteArray("\"a\r\nb\"");
    // Quoted so that it differs from a NULL, which is written as nothing between the separators.
    QTest::newRow("empty text is not NULL") << QByteArray("") << QByteArray("\"\"");
    QTest::newRow("spaces kept unquoted") << QByteArray(" padded ") << QByteArray(" padded ");
    QTest::newRow("tab and semicolon") << QByteArray("a\tb;c") << QByteArray("a\tb;c");
    QTest::newRow("CJK") << QByteArray("数据库连接成功") << QByteArray("数据库连接成功");
    // In UTF-8 the bytes of a character outside ASCII are all 0x80 or above, so a scan for the
    // comma byte cannot hit one inside it.
    QTest::newRow("full-width comma is no comma") << QByteArray("你好，世界") << QByteArray("你好，世界");
    QTest::newRow("CJK with comma") << QByteArray("你好,世界") << QByteArray("\"你好,世界\"");
}

void TestJetdbCsv::quoting()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    string_sink sink;
    jetdb::csv_writer w(sink);
    w.text(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    // A second field shows that the separator follows the closing quote and that the quoting of
    // the first field does not carry over.
    w.text("next");
    w.end_row();
    w.flush();
    QCOMPARE(QByteArray::fromStdString(sink.all()), field + ",next\n");

    // The same text again by way of value(), for both types that hold text, which must come out as
    // text() wrote it.
    jet::value_view v;
    v.type = column_type::text;
    v.null = false;
    v.bytes = std::string_view(text.constData(), static_cast<std::size_t>(text.size()));
    QCOMPARE(QByteArray::fromStdString(one_field(v)), field);
    v.type = column_type::memo;
    QCOMPARE(QByteArray::fromStdString(one_field(v)), field);
}

// The rule spelled out byte by byte, to check the word-at-a-time scan.
std::string reference_field(const std::string& text)
{
    if (text.empty())
        return "\"\"";
    // Four characters call for quotes, and of these the quote alone is doubled: a"b becomes
    // "a""b", while a,b is merely enclosed.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

void TestJetdbCsv::quoting_at_every_position()
{
    // Lengths across the 4-, 8- and 16-byte steps, each special character
    // (and none) at each position, the text placed at every alignment.
    const std::string pool = "abcdefghijklmnopqrstuvwxyz0123456789 \t;\xe4\xb8\xad";
    random_source random(99);
    for (std::size_t length = 0; length <= 70; ++length) {
        for (const char special : {'\0', ',', '"', '\r', '\n'}) {
            // The maximum lets length 0 run once for each special character; without it the empty
            // text would be skipped. Over all lengths this makes 5 * (1 + 2485) = 12430 texts.
            for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at) {
                std::string text;
                // The pool is drawn from byte by byte, so the three bytes of its last character
                // turn up singly and out of order. The writer has to pass such bytes through
                // unchanged.
                for (std::size_t i = 0; i < length; ++i)
                    text += pool[random.next() % pool.size()];
                // The zero character stands for no special character and leaves the random text as
                // it is.
                if (special != '\0' && length > 0)
                    text[at] = special;
                // Up to 15 filler bytes go in front and are cut off again by the view, so with at
                // = 5 the text starts five bytes into the buffer. The named string keeps the
                // viewed bytes alive.
                const std::string padded = std::string(at % 16, 'x') + text;
                string_sink sink;
                jetdb::csv_writer w(sink);
                w.text(std::string_view(padded).substr(at % 16));
                w.end_row();
                w.flush();
                const std::string expected = reference_field(text) + "\n";
                // Compared by hand so that a failure can report the length, the special
                // character's code and its position, which a plain comparison would not show.
                if (sink.all() != expected)
                    QFAIL(qPrintable(QString("length %1, '%2' at %3: %4").arg(length).arg(int(special)).arg(at)
                                         .arg(QString::fromStdString(sink.all()))));
            }
        }
    }
}

void TestJetdbCsv::values_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("null");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("real");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    const auto add = [](const char* name, column_type t, bool null, qint64 i, double r, QByteArray b,
                        QByteArray expected) {
        QTest::newRow(name) << int(t) << null << i << r << b << expected;
    };
    const qint64 min64 = std::numeric_limits<qint64>::min();
    const qint64 max64 = std::numeric_limits<qint64>::max();
    add("boolean true", column_type::boolean, false, 1, 0, {}, "1");
    add("boolean false", column_type::boolean, false, 0, 0, {}, "0");
    add("byte", column_type::byte, false, 255, 0, {}, "255");
    add("integer min", column_type::integer, false, -32768, 0, {}, "-32768");
    add("long min", column_type::long_integer, false, -2147483648LL, 0, {}, "-2147483648");
    add("long max", column_type::long_integer, false, 2147483647, 0, {}, "2147483647");
    add("minus one", column_type::long_integer, false, -1, 0, {}, "-1");
    add("zero", column_type::long_integer, false, 0, 0, {}, "0");
    // This value and the next lie on either side of the 32-bit limit. The integer member has 64
    // bits, and the writer must use them all even for a long integer column.
    add("32 bits unsigned max", column_type::long_integer, false, 4294967295LL, 0, {}, "4294967295");
    add("past 32 bits", column_type::long_integer, false, 4294967296LL, 0, {}, "4294967296");
    add("64 bits min", column_type::long_integer, false, min64, 0, {}, "-9223372036854775808");
    // Currency is held as a count of ten-thousandths, so 123400 is 12.3400, and the four decimals
    // are written even when they are zero.
    add("currency", column_type::currency, false, 123400, 0, {}, "12.3400");
    add("currency zero", column_type::currency, false, 0, 0, {}, "0.0000");
    add("currency one unit", column_type::currency, false, 1, 0, {}, "0.0001");
    // The whole part is 0 and has no sign of its own, so the minus has to come from the full
    // value.
    add("currency negative fraction", column_type::currency, false, -1, 0, {}, "-0.0001");
    add("currency negative", column_type::currency, false, -123456789, 0, {}, "-12345.6789");
    // The smallest 64-bit integer has no positive counterpart, so taking its magnitude by signed
    // negation would overflow.
    add("currency min", column_type::currency, false, min64, 0, {}, "-922337203685477.5808");
    add("currency max", column_type::currency, false, max64, 0, {}, "922337203685477.5807");
    // The value reaches the writer widened to double. It must be narrowed again before formatting,
    // or the digits of the double, 0.10000000149011612, would appear.
    add("single", column_type::single_float, false, 0, double(0.1f), {}, "0.1");
    add("single large", column_type::single_float, false, 0, double(3.4028235e38f), {}, "3.4028235e+38");
    add("double", column_type::double_float, false, 0, 0.1, {}, "0.1");
    add("double third", column_type::double_float, false, 0, 1.0 / 3, {}, "0.3333333333333333");
    add("double negative zero", column_type::double_float, false, 0, -0.0, {}, "-0");
    add("double integral", column_type::double_float, false, 0, 1234567.0, {}, "1234567");
    add("date/time", column_type::date_time, false, 0, 36526.5, {}, "2000-01-01 12:00:00");
    add("text", column_type::text, false, 0, 0, "id,num", "\"id,num\"");
    add("memo", column_type::memo, false, 0, 0, "two\nlines", "\"two\nlines\"");
    // A decimal arrives already as text in bytes and goes out as it is, its trailing zeros kept.
    add("decimal", column_type::decimal, false, 0, 0, "-12.3400", "-12.3400");
    // The length is passed because the first byte is zero, and a constructor that looked for a
    // terminator would see an empty array.
    add("binary", column_type::binary, false, 0, 0, QByteArray("\x00\xff\x10\x7f", 4), "00FF107F");
    add("binary empty is not NULL", column_type::binary, false, 0, 0, {}, "\"\"");
    add("ole", column_type::ole, false, 0, 0, QByteArray("\xde\xad\xbe\xef", 4), "DEADBEEF");
    // The first three groups are stored with the low byte first, so 00112233 is written as
    // 33221100, 4455 as 5544 and 6677 as 7766. The last eight bytes keep their order.
    add("replication id", column_type::replication_id, false, 0, 0,
        QByteArray::fromHex("00112233445566778899aabbccddeeff"), "{33221100-5544-7766-8899-AABBCCDDEEFF}");
    // Bytes that are not 16 long cannot be laid out as an identifier and are written as plain hex
    // without braces.
    add("replication id of a wrong size", column_type::replication_id, false, 0, 0,
        QByteArray::fromHex("0a0b0c"), "0A0B0C");
    // A NULL is an empty field whatever the type and whatever the reader
    // left in the other members.
    for (column_type t : {column_type::boolean, column_type::byte, column_type::integer,
                          column_type::long_integer, column_type::currency, column_type::single_float,
                          column_type::double_float, column_type::date_time, column_type::binary,
                          column_type::text, column_type::ole, column_type::memo,
                          column_type::replication_id, column_type::decimal}) {
        // The 7, 7.0 and "x" are leftovers that must not show. The expected field is empty and
        // without quotes, unlike that of an empty text.
        QTest::newRow(("NULL " + std::string(jet::type_name(t))).c_str())
            << int(t) << true << qint64(7) << 7.0 << QByteArray("x") << QByteArray();
    }
}

void TestJetdbCsv::values()
{
    QFETCH(int, type);
    QFETCH(bool, null);
    QFETCH(qint64, integer);
    QFETCH(double, real);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    jet::value_view v;
    v.type = static_cast<column_type>(type);
    v.null = null;
    v.integer = integer;
    v.real = real;
    // The view refers to the fetched array, which lives until the end of the test, past the call
    // that formats it.
    v.bytes = std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QCOMPARE(QByteArray::fromStdString(one_field(v)), expected);
}

void TestJetdbCsv::integers_match_to_string()
{
    // Every value up to 200,000 and its negation, each power of ten and its
    // neighbours, and random values of every bit width; the digits must be
    // right and nothing written past the room the format asks for.
    std::vector<std::int64_t> values;
    for (std::int64_t v = 0; v <= 200000; ++v) {
        values.push_back(v);
        values.push_back(-v);
    }
    // The bound keeps 10 * p within 64 bits. The last p is 10^17, whose 10 * p - 1 is the largest
    // number of 18 digits.
    for (std::int64_t p = 1; p <= std::numeric_limits<std::int64_t>::max() / 10; p *= 10) {
        for (std::int64_t v : {p - 1, p, p + 1, 10 * p - 1})
            values.insert(values.end(), {v, -v});
    }
    // Added by itself, since negating it as the loops above do would overflow.
    values.push_back(std::numeric_limits<std::int64_t>::min());
    values.push_back(std::numeric_limits<std::int64_t>::max());
    random_source random(5);
    for (int i = 0; i < 200000; ++i) {
        // A width of 1 to 63 makes the shift below 63 to 1. It is therefore defined, and it clears
        // the top bit, so the result is not negative and may be negated.
        const int bits = 1 + static_cast<int>(random.next() % 63);
        values.push_back(static_cast<std::int64_t>(random.next() >> (64 - bits)) * (i % 2 ? -1 : 1));
    }
    for (const std::int64_t v : values) {
        // Twice the room the formatter may use: the second half is a guard whose filler must
        // survive.
        char buf[2 * jet::max_number_chars];
        std::memset(buf, '#', sizeof buf);
        const char* end = jet::format_integer(buf, v);
        const std::string expected = std::to_string(v);
        if (std::string(buf, std::size_t(end - buf)) != expected)
            QFAIL(qPrintable(QString("%1 written as %2").arg(v).arg(QString::fromLatin1(buf, int(end - buf)))));
        // Only the guard half is checked. The formatter may leave scratch bytes after the returned
        // end as long as they stay within max_number_chars.
        QVERIFY(std::all_of(buf + jet::max_number_chars, buf + sizeof buf, [](char c) { return c == '#'; }));
    }
}

void TestJetdbCsv::shortest_floats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("tenth") << 0.1 << false << QByteArray("0.1");
    // The sum is the double next to 0.3, so it needs all 17 digits to be told apart from it.
    QTest::newRow("sum that is not 0.3") << 0.1 + 0.2 << false << QByteArray("0.30000000000000004");
    QTest::newRow("largest") << std::numeric_limits<double>::max() << false << QByteArray("1.7976931348623157e+308");
    // One digit is enough although the value is nearer 4.94e-324, because no other double is
    // closer to 5e-324.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << false << QByteArray("5e-324");
    QTest::newRow("negative") << -2.5 << false << QByteArray("-2.5");
    QTest::newRow("2^53 + 2") << 9007199254740994.0 << false << QByteArray("9007199254740994");
    QTest::newRow("single tenth") << double(0.1f) << true << QByteArray("0.1");
    QTest::newRow("single pi") << double(3.14159265f) << true << QByteArray("3.1415927");
    // The value is about 1.4e-45, yet 1e-45 already reads back as this float.
    QTest::newRow("single smallest subnormal") << double(std::numeric_limits<float>::denorm_min()) << true
                                               << QByteArray("1e-45");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << QByteArray("inf");
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << false << QByteArray("-inf");
}

void TestJetdbCsv::shortest_floats()
{
    QFETCH(double, value);
    QFETCH(bool, single);
    QFETCH(QByteArray, expected);
    char buf[jet::max_number_chars];
    // The cast back to float loses nothing, as the single rows were widened from floats.
    const char* end = single ? jet::format_single(buf, static_cast<float>(value))
                             : jet::format_double(buf, value);
    QCOMPARE(QByteArray(buf, int(end - buf)), expected);
    if (single) {
        float back = 0;
        QVERIFY(std::from_chars(buf, end, back).ec == std::errc());
        // Bits are compared rather than values, since == would take -0 for 0.
        QCOMPARE(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(static_cast<float>(value)));
    } else {
        double back = 0;
        QVERIFY(std::from_chars(buf, end, back).ec == std::errc());
        QCOMPARE(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
    }
}

void TestJetdbCsv::random_floats_read_back_shortest()
{
    // Random bit patterns cover every exponent; each must read back to the
    // same bits and be no longer than its fewest digits in scientific form.
    random_source random(20240601);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random.next();
        const auto d = std::bit_cast<double>(bits);
        // One random word serves both types: the double uses all 64 bits, the float the upper 32.
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
        char buf[jet::max_number_chars];
        // Patterns with all exponent bits set are infinities and NaNs. They have no shortest
        // digits to compare, and a NaN's bits need not survive being read back.
        if (std::isfinite(d)) {
            char* end = jet::format_double(buf, d);
            double back = 0;
            QVERIFY(std::from_chars(buf, end, back).ec == std::errc());
            QCOMPARE(std::bit_cast<std::uint64_t>(back), bits);
            const std::string fewest = fewest_digits(d);
            // A bound and not an equality, since the fixed form can be shorter: 2.5 takes three
            // characters against the seven of 2.5e+00.
            QVERIFY2(std::size_t(end - buf) <= fewest.size(), fewest.c_str());
        }
        if (std::isfinite(f)) {
            char* end = jet::format_single(buf, f);
            float back = 0;
            QVERIFY(std::from_chars(buf, end, back).ec == std::errc());
            QCOMPARE(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f));
            // Called with the float itself, so the bound comes from reading back as float and is
            // tighter than the one for its double.
            const std::string fewest = fewest_digits(f);
            QVERIFY2(std::size_t(end - buf) <= fewest.size(), fewest.c_str());
        }
    }
}

void TestJetdbCsv::dates_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QByteArray>("expected");
    const double second = 1.0 / 86400;
    QTest::newRow("day zero") << 0.0 << QByteArray("1899-12-30 00:00:00");
    QTest::newRow("day one") << 1.0 << QByteArray("1899-12-31 00:00:00");
    // Day zero is 1899-12-30, so day 2 is 1900-01-01, day 33 is 1900-02-01 and day 60 is
    // 1900-02-28. The next row shows that no 29 February comes between.
    QTest::newRow("1900 is no leap year") << 60.0 << QByteArray("1900-02-28 00:00:00");
    QTest::newRow("after February 1900") << 61.0 << QByteArray("1900-03-01 00:00:00");
    QTest::newRow("2000-01-01") << 36526.0 << QByteArray("2000-01-01 00:00:00");
    QTest::newRow("2000 is a leap year") << 36585.0 << QByteArray("2000-02-29 00:00:00");
    // 49530 seconds are 13 hours, 45 minutes and 30 seconds.
    QTest::newRow("afternoon") << 45351.0 + 49530 * second << QByteArray("2024-02-29 13:45:30");
    QTest::newRow("last second of a day") << 45351.0 + 86399 * second << QByteArray("2024-02-29 23:59:59");
    QTest::newRow("milliseconds kept") << 45351.0 + (9 * 3600 + 9 * 60 + 37.660) * second
                                       << QByteArray("2024-02-29 09:09:37.660");
    QTest::newRow("one millisecond") << 36526.5 + 0.001 * second << QByteArray("2000-01-01 12:00:00.001");
    QTest::newRow("tenths") << 36526.5 + 0.4 * second << QByteArray("2000-01-01 12:00:00.400");
    // Times are rounded to the nearest millisecond: 0.4 ms vanishes along with the decimals, and
    // 0.6 ms in the next row becomes .001.
    QTest::newRow("rounds down to the second") << 36526.5 + 0.0004 * second << QByteArray("2000-01-01 12:00:00");
    QTest::newRow("rounds up to a millisecond") << 36526.5 + 0.0006 * second << QByteArray("2000-01-01 12:00:00.001");
    // 999.6 ms rounds to 1000, which must carry into the seconds and not appear as .1000.
    QTest::newRow("rounds up to the next second") << 36526.5 + 0.9996 * second << QByteArray("2000-01-01 12:00:01");
    QTest::newRow("rounds down below the next second") << 36526.5 + 0.9994 * second
                                                       << QByteArray("2000-01-01 12:00:00.999");
    // At .9995 s the stored double decides: it lies 0.0003 ms below the
    // half here, 0.0002 ms above it there (by exact arithmetic on the
    // double), and a day's fraction exactly half way rounds up.
    QTest::newRow(".9995 s stored below the half") << 45351.0 + 49530.9995 * second
                                                   << QByteArray("2024-02-29 13:45:30.999");
    QTest::newRow(".9995 s stored above the half, at midnight") << 45351.0 + 86399.9995 * second
                                                                << QByteArray("2024-03-01 00:00:00");
    QTest::newRow("last millisecond of a day") << 45351.0 + 86399.999 * second << QByteArray("2024-02-29 23:59:59.999");
    // The carry goes through seconds, minutes and hours into the date: a moment before day 2
    // becomes day 2 itself.
    QTest::newRow("rounds up to the next day") << 2.0 - 0.0002 * second << QByteArray("1900-01-01 00:00:00");
    QTest::newRow("milliseconds before the next day") << 2.0 - 0.2 * second << QByteArray("1899-12-31 23:59:59.800");
    QTest::newRow("negative day") << -1.0 << QByteArray("1899-12-29 00:00:00");
    // The whole part picks the day and the fraction counts forward from its midnight, whatever the
    // sign: -1.25 is day -1 plus a quarter of a day, not a quarter of a day before it.
    QTest::newRow("negative, time counts forward") << -1.25 << QByteArray("1899-12-29 06:00:00");
    // The whole part is 0, so -0.75 means the same moment as 0.75.
    QTest::newRow("just below zero is day zero") << -0.75 << QByteArray("1899-12-30 18:00:00");
    // The whole part is -1 and the fraction almost a full day, so the carry leads forward to day
    // 0, not back to day -2.
    QTest::newRow("negative rounds up to the next day") << -2.0 + 0.0002 * second << QByteArray("1899-12-30 00:00:00");
    QTest::newRow("negative, milliseconds count forward") << -2.0 + 0.2 * second << QByteArray("1899-12-29 23:59:59.800");
    QTest::newRow("negative, far back") << -36522.5 << QByteArray("1800-01-01 12:00:00");
    QTest::newRow("first day Access takes") << -657434.0 << QByteArray("0100-01-01 00:00:00");
    // Smaller than the first day's number and still valid, so the range has to be tested on the
    // whole day and not on the value as it stands.
    QTest::newRow("noon of the first day") << -657434.5 << QByteArray("0100-01-01 12:00:00");
    QTest::newRow("last second Access takes") << 2958465.0 + 86399 * second << QByteArray("9999-12-31 23:59:59");
    // 0.0000001 of a day is 8.64 ms, which leaves 23:59:59.991.
    QTest::newRow("last millisecond Access takes") << 2958465.9999999 << QByteArray("9999-12-31 23:59:59.991");
    // The missing 0.0864 ms rounds up to day 2958466, which is out of range. The range must
    // therefore be tested after rounding, and the value is then written as a plain number.
    QTest::newRow("rounds past the last day: a number") << 2958465.999999999 << QByteArray("2958465.999999999");
    QTest::newRow("before the first day: a number") << -657435.0 << QByteArray("-657435");
    QTest::newRow("after the last day: a number") << 2958466.0 << QByteArray("2958466");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QByteArray("nan");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("inf");
}

void TestJetdbCsv::dates()
{
    QFETCH(double, days);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(date_text(days)), expected);
}

void TestJetdbCsv::random_dates_match_calendar()
{
    // Qt's calendar as the reference, over the whole range, both signs.
    const QDate epoch(1899, 12, 30);
    random_source random(7);
    for (int i = 0; i < 20000; ++i) {
        // The modulus is the count of days with both ends included, 3615900, so the result runs
        // from -657434 to 2958465.
        const auto day = static_cast<std::int64_t>(random.next() % (2958465 + 657434 + 1)) - 657434;
        const auto sec = static_cast<int>(random.next() % 86400);
        const double fraction = sec / 86400.0;
        // For a negative day the fraction is subtracted, as the time is read from its magnitude:
        // day -1 with 21600 seconds is -1.25, which is 06:00 on that day.
        const double days = day < 0 ? double(day) - fraction : double(day) + fraction;
        const QString expected = epoch.addDays(day).toString(u"yyyy-MM-dd") + u' '
                                 + QTime(0, 0).addSecs(sec).toString(u"HH:mm:ss");
        QCOMPARE(QString::fromStdString(date_text(days)), expected);
    }
    // Whole milliseconds: written after the seconds unless there are none.
    for (int i = 0; i < 20000; ++i) {
        const auto day = static_cast<std::int64_t>(random.next() % (2958465 + 657434 + 1)) - 657434;
        const auto ms = static_cast<int>(random.next() % 86400000);
        // Near the last day neighbouring doubles lie about 0.04 ms apart, so the stored value
        // stays well within half a millisecond of the intended one and rounds back to it.
        const double fraction = ms / 86400000.0;
        const double days = day < 0 ? double(day) - fraction : double(day) + fraction;
        const QString expected = epoch.addDays(day).toString(u"yyyy-MM-dd") + u' '
                                 + QTime(0, 0).addMSecs(ms).toString(ms % 1000 ? u"HH:mm:ss.zzz" : u"HH:mm:ss");
        QCOMPARE(QString::fromStdString(date_text(days)), expected);
    }
}

void TestJetdbCsv::rows_leave_in_blocks_that_end_at_row_ends()
{
    string_sink sink;
    // A block of 16 bytes is filled by two or three of these rows, so blocks leave while rows are
    // still being added.
    jetdb::csv_writer w(sink, 16);
    std::string expected;
    for (int row = 0; row < 50; ++row) {
        const std::string a = "row" + std::to_string(row);
        w.text(a);
        w.text(row % 3 == 0 ? "x,y" : "z");
        w.end_row();
        expected += a + (row % 3 == 0 ? ",\"x,y\"\n" : ",z\n");
    }
    // Taken before the flush, to show that the writer sends full blocks of its own accord and does
    // not keep everything for the end.
    const std::size_t before_flush = sink.writes.size();
    QVERIFY(before_flush > 5);
    w.flush();
    for (const std::string& block : sink.writes) {
        QVERIFY(!block.empty());
        QCOMPARE(block.back(), '\n');
    }
    QCOMPARE(sink.all(), expected);
    w.flush();  // nothing left: nothing more goes out
    QCOMPARE(sink.all(), expected);
}

void TestJetdbCsv::unfinished_and_discarded_rows_never_leave()
{
    string_sink sink;
    jetdb::csv_writer w(sink);
    w.text("kept");
    w.end_row();
    w.text("half a row");
    // Drops only the fields since the last finished row. The next text begins a new row, with no
    // separator left over in front of it.
    w.drop_unfinished_row();
    w.text("again");
    w.end_row();
    w.text("unfinished");
    // Sends the finished rows and holds back the open one, so "unfinished" is still in the writer
    // afterwards.
    w.flush();
    QCOMPARE(sink.all(), std::string("kept\nagain\n"));

    // Clears the open row as well; otherwise "after" would become its second field.
    w.discard();
    w.text("after");
    w.end_row();
    w.text("lost");
    w.end_row();
    // Here the rows are finished but not yet sent. Discarding takes them too, which sets it apart
    // from dropping the unfinished row, and the flush finds nothing to send.
    w.discard();
    w.flush();
    QCOMPARE(sink.all(), std::string("kept\nagain\n"));
}

void TestJetdbCsv::a_row_larger_than_a_block()
{
    string_sink sink;
    jetdb::csv_writer w(sink, 1024);
    // Three MiB, some three thousand times the block, so the buffer has to grow for the row.
    const std::string big(3 << 20, 'q');
    std::string quoted_big = big;
    quoted_big[100] = '"';
    w.text("small");
    w.end_row();
    w.text(big);
    w.text(quoted_big);
    w.end_row();
    w.text("tail");
    w.end_row();
    w.flush();
    std::string expected_big = quoted_big;
    // The quote replaced the character at 100, and a second one inserted there forms the doubled
    // pair.
    expected_big.insert(100, 1, '"');
    QCOMPARE(sink.all(), "small\n" + big + ",\"" + expected_big + "\"\ntail\n");
    // Had the long row been cut at the block size, a piece would end in the middle of a field and
    // not in a newline.
    for (const std::string& block : sink.writes)
        QCOMPARE(block.back(), '\n');
}

void TestJetdbCsv::a_batch_is_written_as_its_values_one_by_one_data()
{
    QTest::addColumn<bool>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("null_percent");
    QTest::newRow("one row") << true << 1 << 30;
    QTest::newRow("rows across many present words") << true << 300 << 30;
    QTest::newRow("no NULL") << true << 100 << 0;
    QTest::newRow("all NULL") << true << 100 << 100;
    QTest::newRow("no rows") << true << 0 << 30;
    // Three rows with no fields must still give three line ends.
    QTest::newRow("a table without columns") << false << 3 << 0;
}

void TestJetdbCsv::a_batch_is_written_as_its_values_one_by_one()
{
    QFETCH(bool, columns);
    QFETCH(int, rows);
    QFETCH(int, null_percent);
    std::vector<jet::column> defs;
    // Filled before the batch is given its address, and declared ahead of the batch so that it is
    // destroyed after it.
    if (columns)
        defs = test_support::every_type_columns();
    jet::row_batch batch;
    batch.reset(&defs);
    random_source random(42);
    test_support::add_random_rows(batch, defs, static_cast<std::size_t>(rows), random, null_percent);

    string_sink one_by_one;
    // The reference goes through value() for each field, the path the earlier tests check against
    // fixed texts, so rows() is measured against known behaviour.
    jetdb::csv_writer expected(one_by_one, 64);
    for (std::size_t r = 0; r < batch.row_count(); ++r) {
        for (std::size_t c = 0; c < batch.column_count(); ++c)
            expected.value(batch.value(r, c));
        expected.end_row();
    }
    expected.flush();

    // A small block, so that the batch leaves in many blocks.
    string_sink whole;
    jetdb::csv_writer w(whole, 64);
    w.rows(batch);
    w.flush();
    const std::string written = whole.all();
    QCOMPARE(written, one_by_one.all());
    // Only a batch without rows may write nothing; rows of NULLs still give separators and
    // newlines.
    QCOMPARE(written.empty(), rows == 0);
    // The batch path must keep the same rule as single rows: a block ends where a row ends.
    for (const std::string& block : whole.writes)
        QCOMPARE(block.back(), '\n');
}

QTEST_GUILESS_MAIN(TestJetdbCsv)
#include "test_jetdb_csv.moc"
