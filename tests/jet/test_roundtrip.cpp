// What our writer stores, our reader reads back: every column type, NULLs,
// long and CJK texts, the three ways of storing long values, many pages,
// wide rows, page encoding and Jet 3.
#include "reader_fixture.h"
#include "file/format.h"
#include "values/stored_text.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using test_support::table_rows;
using jet::cell;
using jet::column_type;

namespace {

// One entry of the table that drives round_trip. The rows come from a function and not from stored
// data, so building the list costs little and the 60000 rows of many_pages exist only while their
// entry runs.
struct shape {
    const char* name;
    jet::file_format format;
    std::uint32_t database_key;
    std::function<std::vector<table_rows>()> make;
};

// Gives NULL at multiples of every, which must not be 0. Row 0 is always NULL, as 0 % every is 0;
// with every = 97 the next ones are 97 and 194. The caller builds s even for a row that then drops
// it.
cell text_or_null(std::size_t i, std::size_t every, std::string s)
{
    return i % every == 0 ? cell{} : cell{std::move(s)};
}

// Sixteen raw bytes, not the printed form. Byte k is i * 31 + k * 7 cut to eight bits, so guid(1)
// starts 31, 38, 45. As 31 is odd, the first byte differs for any two i below 256.
std::string guid(std::size_t i)
{
    std::string g(16, '\0');
    for (std::size_t k = 0; k < 16; ++k)
        g[k] = static_cast<char>((i * 31 + k * 7) & 0xFF);
    return g;
}

// Decimal text in the reader's canonical form: every digit of the scale.
std::string amount(std::size_t i)
{
    // Adding 10000 keeps the leading zeros and substr drops the 1 again. For i = 25, 25 * 1237 =
    // 30925, cut to 925, gives "10925" and then "0925"; the result is "-925.0925". Zero falls on
    // an even i, so "-0.0000" never arises.
    const std::string fraction = std::to_string(10000 + i * 1237 % 10000).substr(1);
    return (i % 2 ? "-" : "") + std::to_string(i * 37) + "." + fraction;
}

// Rows list their cells in the column order of every_type_table, so a change to that table's
// columns must be made in each row here too.
std::vector<table_rows> every_type()
{
    table_rows t{test_support::every_type_table("every_type"), {}};
    const auto i64 = [](auto v) { return cell{static_cast<std::int64_t>(v)}; };
    // The upper ends of the number ranges. Values with a zero byte give their length to
    // std::string, as the constructor from a plain literal would stop at the zero and store
    // nothing.
    t.rows.push_back({i64(1), i64(255), i64(32767), i64(std::numeric_limits<std::int32_t>::max()),
                      i64(std::numeric_limits<std::int64_t>::max()), cell{3.4e38}, cell{1.7976931348623157e308},
                      cell{2958465.999988426}, cell{std::string("\x00\xFF\x01", 3)}, cell{std::string("last")},
                      cell{std::string("\x00ole", 4)}, cell{std::string("memo")}, cell{guid(1)},
                      cell{std::string("99999999999999.9999")}, cell{std::string("9999999999999999999999999999")}});
    // The lower ends, down to the smallest double above zero in size, with a minus sign. The empty
    // strings are values in their own right; NULLs have the row after this one.
    t.rows.push_back({i64(0), i64(0), i64(-32768), i64(std::numeric_limits<std::int32_t>::min()),
                      i64(std::numeric_limits<std::int64_t>::min()), cell{-1.5e-38}, cell{-4.9e-324}, cell{-657434.0},
                      cell{std::string()}, cell{std::string()}, cell{std::string()}, cell{std::string()}, cell{guid(2)},
                      cell{std::string("-99999999999999.9999")}, cell{std::string("-9999999999999999999999999999")}});
    // A row of NULLs, then rows where one column after another is NULL.
    t.rows.push_back(std::vector<cell>(t.def.columns.size()));
    // The factors keep 40 rows inside the column ranges: at i = 39 the byte is 234, the integer
    // -31200 and the long integer 950000000. The binary value is 0 to 15 bytes long, and the OLE
    // value grows to 1170 bytes.
    for (std::size_t i = 0; i < 40; ++i) {
        const double x = static_cast<double>(i);
        std::vector<cell> r{i64(i % 2), i64(i * 6), i64(-static_cast<std::int64_t>(i) * 800),
                            i64(static_cast<std::int64_t>(i) * 50'000'000 - 1'000'000'000), i64(i * 123'456'789),
                            cell{x / 8}, cell{std::sqrt(x) * 1e-3}, cell{36526.0 + x / 24},
                            cell{guid(i).substr(0, i % 16)}, cell{test_support::sample_text(i * 6, i, true)},
                            cell{std::string(i * 30, static_cast<char>(i))}, cell{test_support::sample_text(i * 40, i + 100, true)},
                            cell{guid(i)}, cell{amount(i)}, cell{std::to_string(i * i * 1000003)}};
        // The row is built whole and then loses one cell. With 15 columns and 40 rows the NULL
        // moves through the columns more than twice, so each column is NULL next to neighbours
        // that hold values.
        r[i % r.size()] = cell{};
        t.rows.push_back(std::move(r));
    }
    return {t};
}

std::vector<table_rows> texts()
{
    table_rows t{{"texts", {{"id", column_type::long_integer}, {"x", column_type::text, 255}}}, {}};
    // Each sample has its own reason: empty text, Latin-1, characters beyond it, line breaks, a
    // character that takes two UTF-16 units, and two texts at the column's limit of 255. The last
    // one begins with U+0100, whose low byte is zero as well.
    const std::vector<std::string> samples = {
        "",
        "plain ASCII",
        "数据库连接成功",
        "Hello 世界, mixed 文字 and ASCII",
        "Latin-1: café, Straße, naïve, ÿ",
        "Euro € and dashes — stay UCS-2",
        "quotes \" and , commas\r\nand line breaks",
        "\xF0\x9F\x98\x80 outside the BMP",
        std::string(255, 'x'),
        test_support::sample_text(255, 7, true),
        "一",  // U+4E00: a zero low byte, so never compressed
        "\xC4\x80 and \xC5\xBF",
    };
    for (std::size_t i = 0; i < samples.size(); ++i)
        t.rows.push_back({cell{static_cast<std::int64_t>(i)}, cell{samples[i]}});
    // The samples have ids 0 to 11, so 99 cannot be taken for one of them. This NULL is the
    // counterpart of the empty text under id 0.
    t.rows.push_back({cell{std::int64_t{99}}, cell{}});
    return {t};
}

std::vector<table_rows> long_values()
{
    table_rows t{{"long_values",
                  {{"id", column_type::long_integer}, {"m", column_type::memo}, {"o", column_type::ole}}},
                 {}};
    // The sizes run from nothing to far more than a page, with neighbours such as 63 and 64 or
    // 1024 and 1025 to catch a limit that is off by one.
    const std::size_t sizes[] = {0, 1, 63, 64, 500, 1024, 1025, 2000, 3900, 4100, 8000, 20000, 120000};
    std::int64_t id = 0;
    for (const std::size_t n : sizes) {
        // Two rows for each size: first plain text beside n equal bytes, then CJK text in both
        // long columns. The 13 sizes give ids 0 to 25, and the NULL row after the loop gets 26.
        t.rows.push_back({cell{id++}, cell{test_support::sample_text(n, n, false)}, cell{std::string(n, 'o')}});
        t.rows.push_back({cell{id++}, cell{test_support::sample_text(n, n + 1, true)}, cell{test_support::sample_text(n, n, true)}});
    }
    t.rows.push_back({cell{id++}, cell{}, cell{}});
    return {t};
}

// CJK text goes into every third row when cjk is set, so both kinds of text are mixed throughout
// the table. The Jet 3 entry passes false, because Windows-1252 has no CJK characters.
std::vector<table_rows> many_pages(bool cjk)
{
    table_rows t{{"T_MSG",
                  {{"id", column_type::long_integer}, {"num", column_type::long_integer}, {"msg", column_type::text, 255}}},
                 {}};
    // The periods 97 and 90 share no factor, so the NULLs meet texts of every length from 0 to 89
    // and not the same few. For the same reason they also fall on CJK rows.
    for (std::int64_t i = 0; i < 60000; ++i)
        t.rows.push_back({cell{i}, cell{i * 7 % 1000}, text_or_null(static_cast<std::size_t>(i), 97,
                                                                   test_support::sample_text(static_cast<std::size_t>(i % 90), static_cast<std::uint64_t>(i), cjk && i % 3 == 0))});
    return {t};
}

std::vector<table_rows> many_columns()
{
    // The 200 names alone come to 7090 characters, more than one page of 4096 bytes can hold, so
    // the table's definition has to go on over several pages.
    table_rows t{{"wide", {}}, {}};
    // Column c is text, long integer or double by c % 3. The loop that fills the rows picks its
    // cells by the same remainder, so the two must change together.
    for (int c = 0; c < 200; ++c)
        t.def.columns.push_back({"a rather long column name number " + std::to_string(c),
                                 c % 3 == 0 ? column_type::text : c % 3 == 1 ? column_type::long_integer : column_type::double_float,
                                 10});
    for (std::size_t r = 0; r < 30; ++r) {
        std::vector<cell> row;
        for (std::size_t c = 0; c < 200; ++c) {
            // The NULLs run diagonally: a row has one in every eleventh column, and the next row
            // has them one column earlier. The text lengths stay at 0 to 9, within the column size
            // of 10.
            if ((r + c) % 11 == 0)
                row.emplace_back();
            else if (c % 3 == 0)
                row.emplace_back(test_support::sample_text((r + c) % 10, r * 1000 + c, true));
            else if (c % 3 == 1)
                row.emplace_back(static_cast<std::int64_t>(r * c));
            else
                row.emplace_back(static_cast<double>(r) / static_cast<double>(c + 1));
        }
        t.rows.push_back(std::move(row));
    }
    return {t};
}

std::vector<table_rows> wide_var_rows()
{
    // Rows over 256 bytes with many variable columns: Jet 3 then needs its
    // table of jumps over each 256 bytes.
    table_rows t{{"wide_rows", {{"id", column_type::long_integer}}}, {}};
    for (int c = 0; c < 12; ++c)
        t.def.columns.push_back({"v" + std::to_string(c), column_type::text, 120});
    for (std::size_t r = 0; r < 50; ++r) {
        std::vector<cell> row{cell{static_cast<std::int64_t>(r)}};
        // Lengths are 0 to 120, the column's limit. In row 0 columns 0 and 7 are NULL and the
        // others add up to 622 bytes, so the row crosses a 256-byte step twice. Each column
        // repeats a letter of its own, so a value cut at the wrong place shows a neighbour's
        // letter.
        for (std::size_t c = 0; c < 12; ++c)
            row.push_back((r * 12 + c) % 7 == 0 ? cell{} : cell{std::string((r * 13 + c * 29) % 121, static_cast<char>('a' + c))});
        t.rows.push_back(std::move(row));
    }
    return {t};
}

// Two tables with different columns, filled in one pass. Rows or definitions that ended up with
// the wrong table would show at once, and round_trip also checks that the names come back in this
// order.
std::vector<table_rows> two_tables()
{
    table_rows a{{"first", {{"n", column_type::integer}, {"name", column_type::text, 20}}}, {}};
    table_rows b{{"second", {{"when", column_type::date_time}, {"flag", column_type::boolean}}}, {}};
    for (std::int64_t i = 0; i < 300; ++i) {
        a.rows.push_back({cell{i}, cell{"name " + std::to_string(i)}});
        b.rows.push_back({cell{40000.0 + static_cast<double>(i)}, cell{i % 3 == 0 ? std::int64_t{1} : std::int64_t{0}}});
    }
    return {a, b};
}

std::vector<table_rows> decimals()
{
    // This local hides the function amount() until the end of the body. Precision 18 with scale 4
    // leaves 14 digits before the point, which is what the largest value below uses.
    jet::column_def amount{"amount", column_type::decimal};
    amount.precision = 18;
    amount.scale = 4;
    jet::column_def huge{"huge", column_type::decimal};
    huge.precision = 28;
    huge.scale = 0;
    table_rows t{{"decimals", {{"id", column_type::long_integer}, amount, huge}}, {}};
    // Written in the reader's canonical form, so the text must come back as it went.
    const char* amounts[] = {"0.0000", "-12.3400", "12.3456", "99999999999999.9999", "-0.0001"};
    // The last value is 2 to the power of 64, the first one that no longer fits in 64 bits, and
    // the 28 nines need more still. The loop reads five entries from both lists, so they must stay
    // equally long.
    const char* huges[] = {"0", "-1", "9999999999999999999999999999", "-9999999999999999999999999999", "18446744073709551616"};
    for (std::int64_t i = 0; i < 5; ++i)
        t.rows.push_back({cell{i}, cell{std::string(amounts[i])}, cell{std::string(huges[i])}});
    t.rows.push_back({cell{std::int64_t{5}}, cell{}, cell{}});
    return {t};
}

// Columns for the older format, with text limited to what Windows-1252 can express: é and € are
// one byte each there, though two and three in the UTF-8 given here.
std::vector<table_rows> jet3_types()
{
    table_rows t{{"old",
                  {{"id", column_type::long_integer},
                   {"x", column_type::text, 100},
                   {"m", column_type::memo},
                   {"b", column_type::boolean},
                   {"d", column_type::double_float}}},
                 {}};
    // The memo length is i * 37 % 6000: row 1 has 37 bytes, row 162 has 5994, and row 163 starts
    // over at 31. NULLs come at multiples of 9 and 5, so both columns are NULL in row 45.
    for (std::int64_t i = 0; i < 400; ++i)
        t.rows.push_back({cell{i}, text_or_null(static_cast<std::size_t>(i), 9, "Caf\xC3\xA9 \xE2\x82\xAC " + std::to_string(i)),
                          text_or_null(static_cast<std::size_t>(i), 5, std::string(static_cast<std::size_t>(i) * 37 % 6000, 'm')),
                          cell{i % 2}, cell{static_cast<double>(i) / 3}});
    return {t};
}

// Large Numbers, which only ACE files hold, at their limits and NULL.
std::vector<table_rows> big_ints()
{
    table_rows t{{"big", {{"id", column_type::long_integer}, {"n", column_type::big_int}, {"label", column_type::text, 20}}},
                 {}};
    const std::int64_t values[] = {0, 1, -1, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                   std::int64_t{1} << 40};
    // The XOR keeps the six values from simply repeating: row 1 holds 1 ^ 256 = 257 and row 7
    // holds 1 ^ 1792 = 1793. Up to row 299 it touches no bit above bit 16, so large values stay
    // large. Rows 6, 13 and so on are NULL.
    for (std::int64_t i = 0; i < 300; ++i)
        t.rows.push_back({cell{i}, i % 7 == 6 ? cell{} : cell{values[i % 6] ^ (i << 8)}, cell{"n" + std::to_string(i)}});
    return {t};
}

// Every character Windows-1252 has, in a text and a memo column.
std::vector<table_rows> jet3_code_page()
{
    std::string all;
    // The counter is wider than a byte because a byte could never reach 0x100 and the loop would
    // not end. The 224 characters from 0x20 up fit the text column of 255; the memo gets them
    // twice.
    for (unsigned b = 0x20; b < 0x100; ++b) {
        const std::uint8_t byte[] = {static_cast<std::uint8_t>(b)};
        // The expected text comes from the reader's own decoder, so this row shows that the writer
        // undoes what the decoder does. The next row gives its characters directly.
        jet::detail::reading::append_code_page_text(byte, *jet::detail::find_code_page(1252), all);
    }
    table_rows t{{"cp", {{"id", column_type::long_integer}, {"x", column_type::text, 255}, {"m", column_type::memo}}},
                 {}};
    t.rows.push_back({cell{std::int64_t{0}}, cell{all}, cell{all + all}});
    // The five bytes to which Windows-1252 assigns no character, given as the control characters
    // of the same number. The memo has them in reverse order.
    t.rows.push_back({cell{std::int64_t{1}}, cell{std::string("\u0081\u008d\u008f\u0090\u009d")},
                      cell{std::string("\u009d\u0090\u008f\u008d\u0081")}});
    return {t};
}

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. The data slot and the test share it through an index, since a shape holds a function and
// is awkward to pass as test data.
const std::vector<shape>& shapes()
{
    static const std::vector<shape> all = {
        {"every type", jet::file_format::jet4, 0, every_type},
        {"texts", jet::file_format::jet4, 0, texts},
        {"long values inline, on a page, chained", jet::file_format::jet4, 0, long_values},
        {"many pages", jet::file_format::jet4, 0, [] { return many_pages(true); }},
        {"many columns", jet::file_format::jet4, 0, many_columns},
        {"wide variable rows", jet::file_format::jet4, 0, wide_var_rows},
        {"two tables", jet::file_format::jet4, 0, two_tables},
        {"decimals", jet::file_format::jet4, 0, decimals},
        {"every type, pages encoded", jet::file_format::jet4, 0x5A17C0DEu, every_type},
        {"long values, pages encoded", jet::file_format::jet4, 0x00000001u, long_values},
        {"ACE 12 every type", jet::file_format::ace12, 0, every_type},
        {"ACE 14 long values", jet::file_format::ace14, 0, long_values},
        {"ACE 17 many pages", jet::file_format::ace17, 0, [] { return many_pages(true); }},
        {"ACE 16 Large Numbers", jet::file_format::ace16, 0, big_ints},
        {"jet3 types", jet::file_format::jet3, 0, jet3_types},
        {"jet3 wide variable rows", jet::file_format::jet3, 0, wide_var_rows},
        {"jet3 many pages", jet::file_format::jet3, 0, [] { return many_pages(false); }},
        {"jet3 pages encoded", jet::file_format::jet3, 0x01020304u, jet3_types},
        {"jet3 every Windows-1252 character", jet::file_format::jet3, 0, jet3_code_page},
    };
    return all;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data sets up.
class TestRoundtrip : public QObject {
    Q_OBJECT

private slots:
    void round_trip_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < shapes().size(); ++i)
            QTest::newRow(shapes()[i].name) << static_cast<int>(i);
    }

    // Writes the shape to a new file, opens that file and compares format, table names and then
    // table by table. The directory is declared before the database, so it is removed last.
    void round_trip()
    {
        QFETCH(int, index);
        const shape& s = shapes()[static_cast<std::size_t>(index)];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::filesystem::path path = dir.filePath("db.mdb").toStdString();
        const auto tables = s.make();
        jet::create_options options;
        options.format = s.format;
        options.database_key = s.database_key;
        // An exception that left the slot would not be reported as a plain failure of this row.
        // Catching it here keeps the message and lets the later rows run.
        try {
            test_support::write_shape(path, {options, tables});
            const auto db = jet::database::open(path);
            QCOMPARE(db.format(), s.format);
            std::vector<std::string> names;
            for (const auto& t : tables)
                names.push_back(t.def.name);
            QCOMPARE(db.table_names(), names);
            for (const auto& t : tables) {
                // compare_table answers with an empty string when the table agrees and otherwise
                // with the difference, which goes into the failure message.
                const std::string m = test_support::compare_table(db, t);
                QVERIFY2(m.empty(), (t.def.name + ": " + m).c_str());
            }
        } catch (const jet::error& e) {
            QFAIL(e.what());
        }
    }

    // The reader takes a column's place in the row from its fixed flag, so
    // the round trip holds only if the writer's flags say where it stores
    // each column; the flags are checked against the types here too.
    void flags_say_where_columns_are_data()
    {
        QTest::addColumn<jet::file_format>("format");
        QTest::newRow("Jet 3") << jet::file_format::jet3;
        QTest::newRow("Jet 4") << jet::file_format::jet4;
        QTest::newRow("ACE 16") << jet::file_format::ace16;
    }

    // First the values must come back, then the definition page is read as raw bytes. The second
    // part does not go through the reader, so it would notice a writer and a reader that share the
    // same mistake.
    void flags_say_where_columns_are()
    {
        QFETCH(jet::file_format, format);
        namespace fmt = jet::detail;
        QTemporaryDir dir;
        const std::filesystem::path path = dir.filePath("db.mdb").toStdString();
        auto tables = format == jet::file_format::jet3 ? jet3_types() : every_type();
        jet::create_options options;
        options.format = format;
        test_support::write_shape(path, {options, tables});
        const auto db = jet::database::open(path);
        const std::string m = test_support::compare_table(db, tables[0]);
        QVERIFY2(m.empty(), m.c_str());

        // The ACE formats take the Jet 4 layout here. The page size comes from the layout too, and
        // turns the page number into a byte position.
        const fmt::tdef_layout& lay = format == jet::file_format::jet3 ? fmt::jet3_layout : fmt::jet4_layout;
        const auto file = test_support::read_bytes(path);
        const std::size_t tdef = test_support::definition_page(db, tables[0].def.name) * lay.page_size;
        const auto at16 = [&](std::size_t at) { return static_cast<std::size_t>(file[at] | (file[at + 1] << 8)); };
        // The column entries begin where index entries would otherwise stand, so with indexes this
        // position would move on by one index entry each.
        const std::size_t blocks = tdef + lay.first_real_index;  // the writer makes no indexes
        const auto& cols = tables[0].def.columns;
        QCOMPARE(at16(tdef + lay.num_cols), cols.size());
        std::size_t var = 0;
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const std::size_t b = blocks + c * lay.column_size;
            QCOMPARE(at16(b + lay.col_num), c);
            const auto t = cols[c].type;
            // Any type not listed must carry the fixed flag, GUIDs and decimals among them.
            const bool variable = t == column_type::text || t == column_type::binary || t == column_type::memo
                || t == column_type::ole;
            const bool fixed = !variable;  // a Boolean too, though its value is in the null mask
            QVERIFY2(((file[b + lay.col_flags] & fmt::column_fixed) != 0) == fixed, cols[c].name.c_str());
            // This field is a running number among the variable columns, not a byte position. In
            // jet3_types x gets 0 and m gets 1, while id, b and d are passed over, and the total
            // checked after the loop is 2.
            if (variable)
                QCOMPARE(at16(b + lay.col_var_offset), var++);
        }
        QCOMPARE(at16(tdef + lay.var_cols), var);
    }
};

// GUILESS gives the test an application object that needs no display. The .moc include after it is
// needed because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRoundtrip)
#include "test_roundtrip.moc"
