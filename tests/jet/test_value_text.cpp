// Cells as text: what the grid and jetdb show for each column type. The
// number and date formats themselves are checked value by value with the
// CSV output (tests/jetdb/test_jetdb_csv.cpp).
#include "jet/value_text.h"

#include <QtTest>

#include <array>

#include <limits>
#include <string>

using jet::column_type;

namespace {

// Fills both number members and the bytes, and the type decides which of them counts. The three
// helpers below set one and leave the others at zero or empty.
jet::value_view non_null(column_type t, std::int64_t integer, double real, std::string_view bytes)
{
    return {.type = t, .null = false, .integer = integer, .real = real, .bytes = bytes};
}
jet::value_view integer_cell(column_type t, std::int64_t v) { return non_null(t, v, 0.0, {}); }
jet::value_view real_cell(column_type t, double v) { return non_null(t, 0, v, {}); }
// The cell only views the bytes. Test rows are used after the function that made them has
// returned, so the bytes must be literals or static strings.
jet::value_view bytes_cell(column_type t, std::string_view v) { return non_null(t, 0, 0.0, v); }

} // namespace

// Lets a value_view be a column of a test table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(jet::value_view)

class TestValueText : public QObject {
    Q_OBJECT

private slots:
    void integers_data()
    {
        // Each length of a 32-bit magnitude at both of its ends, both signs,
        // and the first values past it.
        QTest::addColumn<qlonglong>("value");
        // Runs through 1, 10, 100 and so on to 1000000000, one step for each length from 1 to 10
        // digits.
        std::int64_t power = 1;
        for (int digits = 1; digits <= 10; ++digits, power *= 10) {
            // The shortest and the longest value of a length: 10 and 99 for two digits. For one
            // digit the low end is 0 rather than 1, so that zero is covered.
            for (const std::int64_t v : {power == 1 ? 0 : power, 10 * power - 1}) {
                QTest::addRow("%lld", static_cast<long long>(v)) << qlonglong(v);
                // The negative partner is one further from zero: 9 gives -10 and 99 gives -100,
                // the first negative numbers of the next length. It also keeps the row names
                // apart, as 0 becomes -1.
                QTest::addRow("%lld", static_cast<long long>(-v - 1)) << qlonglong(-v - 1);
            }
        }
        // The values on both sides of 2 to the power 32, in both signs, and two numbers whose
        // digits all differ, so that a swapped digit would show.
        for (const std::int64_t v : {0xFFFFFFFFLL, 0x100000000LL, -0xFFFFFFFFLL, -0x100000000LL, 12345678LL, 123456789LL})
            QTest::addRow("%lld", static_cast<long long>(v)) << qlonglong(v);
    }
    void integers()
    {
        QFETCH(qlonglong, value);
        // One char more than the longest number may take. The '#' in it must survive, which shows
        // that format_integer stays within max_number_chars.
        std::array<char, jet::max_number_chars + 1> room;
        room.fill('#');
        const char* const end = jet::format_integer(room.data(), value);
        QCOMPARE(QByteArray(room.data(), end - room.data()), QByteArray::number(value));
        QCOMPARE(room.back(), '#');
    }

    void cells_data()
    {
        QTest::addColumn<jet::value_view>("cell");
        QTest::addColumn<QByteArray>("text");
        // Static, since the cells keep only views of these strings. The length is given because
        // the bytes start with a zero, at which a plain literal would end.
        static const std::string guid("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\xff", 16);
        static const std::string raw("\x00\xab\x10", 3);
        static const std::string cjk("数据库, \"quoted\"");
        QTest::newRow("boolean") << integer_cell(column_type::boolean, 1) << QByteArray("1");
        QTest::newRow("byte") << integer_cell(column_type::byte, 255) << QByteArray("255");
        QTest::newRow("integer") << integer_cell(column_type::integer, -32768) << QByteArray("-32768");
        QTest::newRow("long integer") << integer_cell(column_type::long_integer, -2147483648LL)
                                      << QByteArray("-2147483648");
        // Currency is an integer in ten-thousandths: -123456789 is -12345.6789.
        QTest::newRow("currency") << integer_cell(column_type::currency, -123456789) << QByteArray("-12345.6789");
        // The most negative value has no positive counterpart in 64 bits, so it cannot simply be
        // negated before its digits are written.
        QTest::newRow("currency, most negative") << integer_cell(column_type::currency, std::numeric_limits<std::int64_t>::min())
                                                 << QByteArray("-922337203685477.5808");
        // As a double this is 0.10000000149011612; a Single must be shown with the digits a float
        // needs, not those of the double that carries it.
        QTest::newRow("single") << real_cell(column_type::single_float, double(0.1f)) << QByteArray("0.1");
        QTest::newRow("double") << real_cell(column_type::double_float, 0.1 + 0.2) << QByteArray("0.30000000000000004");
        // Days since 1899-12-30, with the time as a fraction: day 45000 is 2023-03-15 and .5 is
        // noon.
        QTest::newRow("date") << real_cell(column_type::date_time, 45000.5) << QByteArray("2023-03-15 12:00:00");
        // The time is 0.2 milliseconds short of midnight on 1899-12-29. Rounded to milliseconds it
        // reaches 24:00, and the day must move on with it.
        QTest::newRow("date a day back, rounding to midnight") << real_cell(column_type::date_time, -1.999999997685)
                                                              << QByteArray("1899-12-30 00:00:00");
        QTest::newRow("date with milliseconds") << real_cell(column_type::date_time, -1.999997685)
                                                << QByteArray("1899-12-29 23:59:59.800");
        // Before day 0 the whole part counts days back, but the fraction still counts forward
        // within the day: -1.25 is 06:00 on 1899-12-29, not 18:00 on the 28th.
        QTest::newRow("date before 1899-12-30") << real_cell(column_type::date_time, -1.25)
                                                << QByteArray("1899-12-29 06:00:00");
        // Day 3000000 lies past the year 9999, so the plain number is shown instead of a date.
        QTest::newRow("date past 9999") << real_cell(column_type::date_time, 3.0e6) << QByteArray("3e+06");
        QTest::newRow("large number") << integer_cell(column_type::big_int, std::numeric_limits<std::int64_t>::min())
                                      << QByteArray("-9223372036854775808");
        QTest::newRow("complex key") << integer_cell(column_type::complex, 7) << QByteArray("7");
        // Ticks of 100 nanoseconds in a day: 86400 seconds of 10000000 ticks, counted from
        // 0001-01-01.
        constexpr std::int64_t tick_day = 864'000'000'000;
        QTest::newRow("date/time extended") << integer_cell(column_type::date_time_ext, 738884 * tick_day + 452961234567)
                                            << QByteArray("2023-12-31 12:34:56.1234567");
        QTest::newRow("date/time extended, year 1") << integer_cell(column_type::date_time_ext, 1)
                                                    << QByteArray("0001-01-01 00:00:00.0000001");
        QTest::newRow("date/time extended, last tick") << integer_cell(column_type::date_time_ext, 3652059 * tick_day - 1)
                                                       << QByteArray("9999-12-31 23:59:59.9999999");
        // One tick after the row above, and no longer a date: the count itself is shown.
        QTest::newRow("date/time extended past 9999") << integer_cell(column_type::date_time_ext, 3652059 * tick_day)
                                                      << QByteArray("3155378976000000000");
        QTest::newRow("text as it is") << bytes_cell(column_type::text, cjk) << QByteArray(cjk.c_str());
        QTest::newRow("memo") << bytes_cell(column_type::memo, "m") << QByteArray("m");
        QTest::newRow("decimal") << bytes_cell(column_type::decimal, "-12.3400") << QByteArray("-12.3400");
        QTest::newRow("binary") << bytes_cell(column_type::binary, raw) << QByteArray("00AB10");
        QTest::newRow("ole") << bytes_cell(column_type::ole, raw) << QByteArray("00AB10");
        QTest::newRow("empty binary") << bytes_cell(column_type::binary, "") << QByteArray();
        // The first three groups are stored with their low byte first, so 00 01 02 03 reads
        // 03020100; the last eight bytes stay in order.
        QTest::newRow("guid") << bytes_cell(column_type::replication_id, guid)
                              << QByteArray("{03020100-0504-0706-0809-0A0B0C0D0EFF}");
        // Three bytes make no GUID, so they are shown in hex like any binary value.
        QTest::newRow("guid of the wrong size") << bytes_cell(column_type::replication_id, raw) << QByteArray("00AB10");
        QTest::newRow("null") << jet::value_view{} << QByteArray();
        // The null flag wins over whatever the other members hold.
        QTest::newRow("null text") << jet::value_view{column_type::text, true, 0, 0.0, "ignored"} << QByteArray();
    }

    void cells()
    {
        QFETCH(jet::value_view, cell);
        QFETCH(QByteArray, text);
        // Appends to what is there, and writes within the room it asks for.
        std::string out = "keep:";
        jet::append_text(out, cell);
        QCOMPARE(QByteArray::fromStdString(out), "keep:" + text);
        // The room is as long as text_size_limit() promises to be enough, plus one '#' that must
        // stay untouched.
        std::string room(jet::text_size_limit(cell) + 1, '#');
        char* end = jet::format_value(room.data(), cell);
        QCOMPARE(QByteArray(room.data(), end - room.data()), text);
        QCOMPARE(room.back(), '#');
    }
};

QTEST_GUILESS_MAIN(TestValueText)
#include "test_value_text.moc"
