// mdbtools, the reference reader, against our writer and against jetdb, on
// files of every shape the writer makes: every column type, NULLs, CJK,
// long texts and memos, many pages and tables and columns, a password, a
// page key, Jet 3 (Access 97), random tables and the demo database.
//
// For each file mdb-ver, mdb-tables, mdb-schema and mdb-count must show
// what was written, and three things must agree value by value: the rows
// written, mdb-export's and jetdb export's. mdb-export formats some values
// otherwise than jetdb, so both outputs are parsed as CSV and compared by
// column type:
//   quoting   mdb-export quotes every text, memo and date; jetdb only where
//             needed. Both are parsed, so only the values are compared.
//   ""        mdb-export writes an empty text as an empty field, like NULL;
//             jetdb writes "". An empty jetdb text must be empty there too.
//   Single    mdb-export prints "%.8g", Double "%.16g" (which may not read
//             back); jetdb the shortest text that reads back.
//   Date/Time mdb-export runs with -T '%Y-%m-%d %H:%M:%S' and writes a time
//             that rounds up to midnight as 24:00:00 of the day before:
//             that is read as the next day's 00:00:00. Dates before
//             1899-12-30 come out of mdb-export garbled, so the files hold
//             none; the unit tests cover those.
//   Binary    mdb-export runs with -b hex (upper case, like jetdb), but for
//             Binary (not OLE) it stops at a value's first zero byte.
//   Memo      mdb-export cuts texts at 200,000 bytes (its buffer size),
//             at a character's end: a longer one must be a prefix that long.
//   GUID      with -b hex mdb-export hex-encodes its GUID text, which also
//             lacks the last dash.
//   Decimal   both print every digit of the scale, and no sign for zero.
// Booleans, integers, currency and texts must match exactly. Jet cannot
// store a NULL Boolean, so a NULL written reads back as 0.

#include "csv_reader.h"
#include "process_runner.h"
#include "random_source.h"
#include "table_shapes.h"

#include "jet/demo.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <QUuid>
#include <QtTest>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

using jet::cell;
using jet::column_def;
using jet::column_type;
using jet::table_def;
using test_support::csv_field;
using test_support::mix;
using test_support::random_source;
using test_support::repeat;
using test_support::row;
using test_support::run_process;
using test_support::table_rows;

namespace {

// The path comes from the build as a macro. initTestCase checks that the file exists before a case
// runs it.
const QString jetdb = QStringLiteral(JETDB_BINARY);

// A database to write and check. The demo database is written by the
// engine itself: its rows are not known here, only its table.
struct db_case {
    // The cases fill this by position: in db_case{{{}, {...}}} the inner {} is the shape's options
    // and the next braces are its tables, so the order of these members matters.
    test_support::shape db;
    // agrees multiplies this by the page size, 2048 bytes for Jet 3 and 4096 for Jet 4, and
    // compares the product with the file's size. It proves that a case meant to be large really
    // became so; 0 demands nothing.
    std::size_t min_pages = 0;  // the file must have at least this many pages
    // When set, the tables in db carry no rows. agrees then compares the two readers with each
    // other and leaves out the comparison with the values written.
    bool demo = false;
    // With 0 the number of rows is not compared with a known one either, only between jetdb,
    // mdb-export and mdb-count.
    std::size_t demo_rows = 0;  // 0: the default set
};

// Calls make with 0, 1, 2 and so on, in that order. random_table depends on it, because its rows
// draw from one shared random source.
table_rows generate(table_def def, std::size_t count, const std::function<row(std::size_t)>& make)
{
    // def is moved from here on, so a make function must not refer to the object the caller moved
    // in; random_table copies the columns first for this reason.
    table_rows t{std::move(def), {}};
    t.rows.reserve(count);
    for (std::size_t r = 0; r < count; ++r)
        t.rows.push_back(make(r));
    return t;
}

// Also the expected definition of the demo database's table: its name, columns and the text length
// of 255 are checked against what the engine wrote, so a change there must be made here too.
const table_def msg_table{"T_MSG",
                          {{"id", column_type::long_integer},
                           {"num", column_type::long_integer},
                           {"msg", column_type::text, 255}}};

// Row 0 holds nothing but NULLs; the others mix extremes and plain values,
// in the columns of test_support::every_type_table.
row every_type_row(std::size_t r, bool jet3)
{
    // Default cells are NULL. Jet 3 has 13 columns because the two decimal ones at the end are
    // missing. The Boolean's NULL is expected back as 0, see as_stored.
    if (r == 0)
        return row(jet3 ? 13 : 15);
    // Signed, so that the products and differences below can go below zero; r itself is unsigned
    // and would wrap.
    const auto i = static_cast<std::int64_t>(r);
    // A fixed hash of the row number gives values that look random but are the same in every run.
    const std::uint64_t h = mix(r);
    row v;
    v.emplace_back(std::int64_t(r % 2));
    // Row 1 takes the largest byte, the others any value from 0 to 255.
    v.emplace_back(r == 1 ? std::int64_t{255} : std::int64_t(h % 256));
    // Rows 1 and 2 hold both ends of the 16-bit range. The formula gives -279 for row 3 and stays
    // in range up to row 4723 (32761), so a case with more rows would need another one.
    v.emplace_back(r == 1 ? std::int64_t{-32768} : r == 2 ? std::int64_t{32767} : i * 7 - 300);
    // Both ends of the 32-bit range, then multiples that fit up to row 21474.
    v.emplace_back(r == 1 ? std::int64_t{-2147483648LL} : r == 2 ? std::int64_t{2147483647} : i * 100003);
    // Currency cells count ten-thousandths: -1 is -0.0001, and row 3 gives 370365367, which is
    // 37036.5367.
    v.emplace_back(r == 1 ? std::int64_t{-1} : i * 123456789 - 5000);
    // The division is done in float and then widened, so the cell holds a number a Single can
    // store exactly. check_jetdb_written compares the bits and would fail on a value that had to
    // be rounded on writing.
    v.emplace_back(r == 1 ? 1.5 : static_cast<double>(static_cast<float>(i) / 3.0f));
    v.emplace_back(r == 1 ? 1e300 : r == 2 ? -0.1 : static_cast<double>(i) / 7.0);
    // Eighths of a day are exact in binary, so the expected clock time is too.
    v.emplace_back(36526.0 + static_cast<double>(i * 37) + static_cast<double>(r % 8) / 8.0);
    // None of these bytes is zero, so mdb-export prints the value whole. The length runs from 4 to
    // 15 bytes.
    v.emplace_back(r % 5 == 0 ? cell{} : cell{std::string("\x01\x7f\xfe\xff", 4) + std::string(r % 12, 'b')});
    // Row 1 needs CSV quoting for its quote, comma and newline. The Jet 3 rows add the euro sign,
    // which code page 1252 has; row 2 of Jet 4 holds Chinese characters, which it has not.
    v.emplace_back(r == 1   ? std::string("a\"b,c\nd")
                   : jet3   ? "Gr\xc3\xbc\xc3\x9f" "e " + std::to_string(r) + " \xe2\x82\xac"
                   : r == 2 ? std::string("\xe4\xb8\xad\xe6\x96\x87 ") + std::to_string(r)
                            : "Gr\xc3\xbc\xc3\x9f" "e " + std::to_string(r));
    // Every third row holds r * 40 bytes of value r, so row 3 has 120 bytes of 0x03. The others
    // are empty but not NULL, which jetdb has to tell apart.
    v.emplace_back(r % 3 == 0 ? std::string(r * 40, static_cast<char>(r)) : std::string());
    // NULL in rows 1, 5, 9 and so on; elsewhere r * 30 times five characters, from 300 in row 2 to
    // 5850 in row 39 of the 40-row case.
    v.emplace_back(r % 4 == 1 ? cell{} : cell{repeat("memo ", r * 30)});
    // The hash has only eight bytes, so the shift starts again at k = 8 and the second half of the
    // GUID repeats the first.
    std::string guid(16, '\0');
    for (int k = 0; k < 16; ++k)
        guid[k] = static_cast<char>(h >> (k % 8 * 8));
    v.emplace_back(guid);
    // The two decimal columns come last, so leaving them out for Jet 3 does not shift the others.
    if (!jet3) {
        // A decimal cell may be text or a whole number, and this column uses both. Row 3 is the
        // integer -3, which expected_decimal turns into text and pads with zeros to the column's
        // scale.
        if (r == 1)
            v.emplace_back(std::string("-99999999999999.9999"));
        else if (r % 3 == 0)
            v.emplace_back(std::int64_t(-static_cast<std::int64_t>(r)));
        else
            v.emplace_back(std::to_string(h % 1000000) + "." + std::to_string(r % 100));
        // 28 nines in row 1. Otherwise the hash, at most 20 digits, is followed by the row number,
        // which makes 22 digits at most for the rows used here.
        v.emplace_back(r == 1 ? std::string("9999999999999999999999999999") : std::to_string(h) + std::to_string(r));
    }
    return v;
}

// Values of the sizes that take each of the long value paths: in the row,
// one LVAL record, a chain of LVAL pages; compressed text and UCS-2.
row memo_row(std::size_t r)
{
    // The lengths sit on both sides of limits, such as 31, 32 and 33, or 1024 and 1025. The 60
    // rows of the case go through the list four times and a little more, so each length meets
    // different contents.
    static const std::vector<std::size_t> lengths = {0, 1, 20, 31, 32, 33, 60, 200, 1024, 1025, 2040, 2041, 4100, 30000};
    // The length in Latin characters. The CJK memo gets half as many characters and the blob twice
    // as many bytes: row 13 has 30000, 15000 and 60000. Row 0 has three empty values, not NULLs.
    const std::size_t n = lengths[r % lengths.size()];
    std::string latin;
    for (std::size_t k = 0; k < n; ++k)
        latin += static_cast<char>('a' + (k + r) % 26);
    std::string cjk = repeat("\xe6\xb1\x89", n / 2);  // 汉
    std::string blob;
    // Hashed bytes include zeros, which mdb-export must show in full for OLE.
    for (std::size_t k = 0; k < n * 2; ++k)
        blob += static_cast<char>(mix(k + r));
    return {static_cast<std::int64_t>(r), latin, cjk, blob};
}

// Decimal text of up to precision digits, scale of them after the point.
std::string random_decimal(const std::function<std::uint64_t()>& d, const column_def& c)
{
    // The digits are drawn without a point first and the point is placed afterwards. Leading zeros
    // may occur, as in "007"; expected_decimal strips them when it works out what the readers
    // show.
    std::string digits;
    // From 0 up to precision digits; with none drawn the number becomes a single 0.
    const std::size_t n = d() % (c.precision + 1u);
    for (std::size_t i = 0; i < n; ++i)
        digits += static_cast<char>('0' + d() % 10);
    if (digits.empty())
        digits = "0";
    // With scale 2, "12345" becomes "123.45".
    if (c.scale > 0 && digits.size() > c.scale)
        digits.insert(digits.size() - c.scale, ".");
    else if (c.scale > 0)
        digits = "0." + std::string(c.scale - digits.size(), '0') + digits;
    // The sign is drawn last and may land on a zero. Both readers print that without a sign, and
    // expected_decimal allows for it.
    return (d() % 2 ? "-" : "") + digits;
}

// A table of random columns and rows drawn from a seed: the same every run.
db_case random_columns(std::uint64_t seed, bool jet3)
{
    // A counter passed through mix. The starting points of two seeds lie at least 1000003 apart
    // while a table draws 122 numbers at most, so the tables of different seeds share no part of
    // the sequence.
    auto draw = [state = seed * 1000003]() mutable { return mix(state++); };
    db_case s;
    s.db.options.format = jet3 ? jet::file_format::jet3 : jet::file_format::jet4;
    table_def t{"Random " + std::to_string(seed), {}};
    // Decimal must stay last: for Jet 3 the draw below goes over the first 13 entries only, which
    // leaves it out.
    const column_type types[] = {column_type::boolean, column_type::byte, column_type::integer,
                                 column_type::long_integer, column_type::currency, column_type::single_float,
                                 column_type::double_float, column_type::date_time, column_type::binary,
                                 column_type::text, column_type::ole, column_type::memo,
                                 column_type::replication_id, column_type::decimal};
    const std::size_t ncols = 1 + draw() % 30;
    for (std::size_t c = 0; c < ncols; ++c) {
        column_def col{"c" + std::to_string(c), types[draw() % (jet3 ? 13 : 14)]};
        // Length, precision and scale are drawn whatever the type, so the number of draws for a
        // column does not depend on its type. schema_type and the value code use just those that
        // the type has.
        col.length = static_cast<std::uint16_t>(1 + draw() % 255);
        col.precision = static_cast<std::uint8_t>(1 + draw() % 28);
        // From 0 to precision, as a scale beyond the precision would ask for more digits than the
        // column has.
        col.scale = static_cast<std::uint8_t>(draw() % (col.precision + 1u));
        t.columns.push_back(col);
    }
    // From 0 to 399, so a seed may give a table without rows.
    const std::size_t rows = draw() % 400;
    // generate gets a copy of t while the lambda reads t itself through a reference. Moving t into
    // the call would leave the lambda without columns.
    s.db.tables = {generate(t, rows, [&t, seed, jet3](std::size_t r) {
        // Each row starts its own sequence from the seed and its number, so a row's values do not
        // depend on the rows before it.
        std::uint64_t k = mix(seed ^ (r * 0x9E37));
        const std::function<std::uint64_t()> d = [&k] { return mix(k++); };
        // Characters mdbtools shows as they are: no surrogates, and for Jet 3
        // only those of its code page.
        static const char* const pieces[] = {"a", "Z", "0", " ", ",", "\"", "\n", "\xc3\xa9", "\xe2\x82\xac"};
        static const char* const wide[] = {"\xe4\xb8\xad", "\xce\xa9", "\xd0\x96"};
        // Builds a text of a given number of characters, not bytes: the euro sign counts as one
        // though it takes three bytes in UTF-8. Column lengths count the same way, so the result
        // fits.
        const auto text = [&](std::size_t chars) {
            std::string out;
            // For Jet 4 about one character in four comes from wide. For Jet 3 the test stops at
            // its first part, and just the nine pieces are used.
            for (std::size_t i = 0; i < chars; ++i)
                out += !jet3 && d() % 4 == 0 ? wide[d() % 3] : pieces[d() % 9];
            return out;
        };
        row v;
        for (const column_def& c : t.columns) {
            // One value in seven is NULL, Booleans included; as_stored later expects 0 for those.
            if (d() % 7 == 0) {
                v.emplace_back();
                continue;
            }
            // A quarter of the values have the full length and a quarter are empty; the rest lie
            // anywhere between. The two ends are where storage changes its form, and a plain
            // uniform draw would rarely hit them.
            const auto length = [&](std::size_t most) {
                const std::uint64_t pick = d() % 4;
                return static_cast<std::size_t>(pick == 0 ? most : pick == 1 ? 0 : d() % (most + 1));
            };
            switch (c.type) {
            case column_type::boolean: v.emplace_back(static_cast<std::int64_t>(d() % 2)); break;
            case column_type::byte: v.emplace_back(static_cast<std::int64_t>(d() % 256)); break;
            // Shifts 0 to 65535 down to -32768 to 32767, the whole range of the column.
            case column_type::integer: v.emplace_back(static_cast<std::int64_t>(d() % 65536) - 32768); break;
            // Keeps the low 32 bits of the draw and reads them as a signed number, so the whole
            // range can occur.
            case column_type::long_integer: v.emplace_back(static_cast<std::int64_t>(static_cast<std::int32_t>(d()))); break;
            case column_type::currency: v.emplace_back(static_cast<std::int64_t>(d()) / 1000); break;
            // The number is rounded to float before the division, and dividing by 1024 only
            // changes the exponent. The cell therefore holds exactly what a Single stores.
            case column_type::single_float: v.emplace_back(static_cast<double>(static_cast<float>(static_cast<std::int32_t>(d())) / 1024.0f)); break;
            case column_type::double_float: v.emplace_back(static_cast<double>(static_cast<std::int64_t>(d())) / 3.0); break;
            // Day 0 is 1899-12-30 and earlier days are left out, as mdb-export garbles them. The
            // largest day lies in the year 3816, and eighths of a day are exact in binary.
            case column_type::date_time: v.emplace_back(static_cast<double>(d() % 700000) + static_cast<double>(d() % 8) / 8.0); break;
            case column_type::binary: {
                // The bytes drawn run from 1 to 255. Without zeros mdb-export prints the whole
                // value, so both readers are checked to the last byte; random_bytes covers values
                // with zeros.
                std::string b(length(c.length), '\x01');
                for (auto& ch : b)
                    ch = static_cast<char>(1 + d() % 255);
                v.emplace_back(b);
                break;
            }
            case column_type::text: v.emplace_back(text(length(c.length))); break;
            // The limit is drawn first, 100 or 5000 characters, so that both short memos and those
            // too long for a row are common.
            case column_type::memo: v.emplace_back(text(length(d() % 2 ? 100 : 5000))); break;
            // One byte value repeated, and it may be zero: mdb-export does not stop at zeros in an
            // OLE value.
            case column_type::ole: v.emplace_back(std::string(length(d() % 2 ? 100 : 9000), static_cast<char>(d()))); break;
            case column_type::replication_id: {
                std::string g(16, '\0');
                for (auto& ch : g)
                    ch = static_cast<char>(d());
                v.emplace_back(g);
                break;
            }
            case column_type::decimal: v.emplace_back(random_decimal(d, c)); break;
            // The list of types above has none of these; they are named so that the switch covers
            // the enumeration.
            case column_type::complex:
            case column_type::big_int:
            case column_type::date_time_ext:
            case column_type::unknown: v.emplace_back(); break;  // ACE only or not written: not here
            }
        }
        return v;
    })};
    return s;
}

// Characters from the ranges a table meets: ASCII with CSV's special
// characters, Latin-1 (stored compressed), Greek and Cyrillic (not), CJK.
// A Jet 3 file holds only what its code page (1252) has: ASCII and Latin-1.
std::string random_text(random_source& r, std::size_t max_chars, bool code_page)
{
    // The last three are not in code page 1252.
    static const char16_t specials[] = {u',', u'"', u'\n', u'\r', u' ', u';', u'\t', u'\xe9', u'\xfc', u'\xdf',
                                        u'\xff', u'\xa0', u'\x20ac', u'\xff0c', u'\x3001', u'\x4e2d'};
    const auto n = static_cast<std::size_t>(r.between(0, static_cast<std::int64_t>(max_chars)));
    QString s;
    for (std::size_t i = 0; i < n; ++i) {
        // With a code page the switch gets 0 or 5, so just the special characters and plain ASCII
        // occur. Otherwise 0 to 9 gives one special in ten, two CJK, one Greek, one Cyrillic and
        // five ASCII.
        switch (code_page ? 5 * r.between(0, 1) : r.between(0, 9)) {
        case 0:
            // between includes both ends. The list has 16 entries: without a code page the last
            // index is 15, with one it is 12, the euro sign. New characters outside the code page
            // belong at the end, with the 4 raised to match.
            s += QChar(specials[r.between(0, std::size(specials) - (code_page ? 4 : 1))]);
            break;
        case 1:
        case 2:
            s += QChar(static_cast<char16_t>(r.between(0x4E00, 0x9FA5)));
            break;
        case 3:
            s += QChar(static_cast<char16_t>(r.between(0x0391, 0x03C9)));
            break;
        case 4:
            s += QChar(static_cast<char16_t>(r.between(0x0410, 0x044F)));
            break;
        default:
            // Printable ASCII without the space, which comes from the specials.
            s += QChar(static_cast<char16_t>(r.between(0x21, 0x7E)));
            break;
        }
    }
    return s.toStdString();
}

// Zero bytes can occur. For a Binary column this exercises the cut that mdb-export makes at the
// first one.
std::string random_bytes(random_source& r, std::size_t n)
{
    std::string b(n, '\0');
    for (char& c : b)
        c = static_cast<char>(r.next());
    return b;
}

// A date and time in whole seconds, 1899-12-30 to 2999-12-31.
double random_date(random_source& r)
{
    const auto day = r.between(0, 401768);
    const auto second = r.between(0, 86399);
    // Most seconds are not exact fractions of a day in binary. The error stays at some
    // microseconds even for the latest day, so expected_date gets the second back by rounding.
    return static_cast<double>(day) + static_cast<double>(second) / 86400.0;
}

// row is used only to place the extreme values of Long Integer; the rest comes from r. The result
// depends on how many numbers were drawn before, so a new draw here changes every value after it.
cell random_value(random_source& r, const column_def& c, std::size_t row, bool code_page)
{
    // One value in six is NULL. Booleans are left out, since a NULL there would read back as 0.
    if (c.type != column_type::boolean && r.one_in(6))
        return std::monostate{};
    switch (c.type) {
    case column_type::boolean: return std::int64_t(r.between(0, 1));
    case column_type::byte: return std::int64_t(r.between(0, 255));
    case column_type::integer: return std::int64_t(r.between(-32768, 32767));
    case column_type::long_integer:
        // Every seventh row holds an extreme, in turn: row 0 the largest value, row 7 the
        // smallest, row 14 the largest again.
        return std::int64_t(row % 7 == 0 ? (row % 2 ? -2147483648LL : 2147483647LL)
                                         : r.between(-2147483648LL, 2147483647LL));
    // In ten-thousandths, so the range is -900,000,000.0000 to 900,000,000.0000.
    case column_type::currency: return std::int64_t(r.between(-9000000000000LL, 9000000000000LL));
    case column_type::single_float: {
        // Powers of ten from -30 to 30 spread the values over many magnitudes, well inside the
        // limit of a float, about 3.4e38.
        const double v = (r.unit() - 0.5) * std::pow(10.0, static_cast<double>(r.between(-30, 30)));
        // The way through float drops the digits a Single cannot hold; check_jetdb_written
        // compares bits and needs a value that is stored unchanged.
        return static_cast<double>(static_cast<float>(v));
    }
    case column_type::double_float:
        return (r.unit() - 0.5) * std::pow(10.0, static_cast<double>(r.between(-300, 300)));
    case column_type::date_time: return random_date(r);
    case column_type::text: return random_text(r, c.length, code_page);
    case column_type::memo: {
        // Upper limits, not lengths: random_text draws the length from 0 up to the one picked.
        // Most memos of the 30000 group are therefore shorter.
        static const std::size_t sizes[] = {0, 1, 60, 255, 1000, 2000, 3900, 4100, 9000, 30000};
        return random_text(r, sizes[r.between(0, std::size(sizes) - 1)], code_page);
    }
    case column_type::binary: return random_bytes(r, static_cast<std::size_t>(r.between(0, c.length)));
    case column_type::ole: return random_bytes(r, static_cast<std::size_t>(r.between(0, 9000)));
    case column_type::replication_id: return random_bytes(r, 16);
    case column_type::decimal: return random_decimal([&r] { return r.next(); }, c);
    case column_type::complex:
    case column_type::big_int:
    case column_type::date_time_ext:
    case column_type::unknown: break;  // ACE only or not written: not here
    }
    return std::monostate{};
}

// The same definition, row count and seed give the same table. A Jet 3 table needs code_page set
// to true here as well as the format in the case's options; neither implies the other.
table_rows random_table(table_def def, std::size_t rows, std::uint64_t seed, bool code_page = false)
{
    // One source serves the whole table, so adding a column or changing a type changes the values
    // of all later cells.
    random_source r(seed);
    // Copied before def is moved into generate, since the lambda reads the columns while the rows
    // are made.
    const std::vector<column_def> columns = def.columns;
    return generate(std::move(def), rows, [&](std::size_t i) {
        row values;
        for (const auto& c : columns)
            values.push_back(random_value(r, c, i, code_page));
        return values;
    });
}

// Maps each case's name to a function that builds it. agrees_data needs only the names, so no rows
// are made until agrees calls the one function it wants. The large cases would otherwise be built
// for every test.
std::map<QString, std::function<db_case()>> cases()
{
    using jet::file_format;
    // Filled from top to bottom, and two cases below copy the map as it stands at that point. The
    // map sorts by name, so the tests run in that order and not in the order written here.
    std::map<QString, std::function<db_case()>> s;
    s["every type with NULLs"] = [] {
        return db_case{{{}, {generate(test_support::every_type_table("Every"), 40,
                                      [](std::size_t r) { return every_type_row(r, false); })}}};
    };
    // Shared by two cases, which capture it by value; it must not refer to locals of cases(),
    // since the cases run after cases() has returned.
    const auto cjk_and_long_text = [](std::size_t rows) {
        // The 15 texts come round in turn, so 300 rows hold each 20 times and the 50 rows of the
        // password case at least three times. Lengths are in characters: 255 times é is 510 bytes
        // of UTF-8 and still fits the column.
        return generate(msg_table, rows, [](std::size_t r) {
            static const std::vector<std::string> texts = {
                "\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93\xe8\xbf\x9e\xe6\x8e\xa5\xe6\x88\x90\xe5\x8a\x9f",
                "Hello from Access 2003",
                repeat("\xe4\xb8\xad", 255),
                repeat("x", 255),
                repeat("\xc3\xa9", 255),
                "ab",
                "a",
                "",
                "\xc4\x80\xc4\x81 Latin Extended",
                "tab\there, \"quotes\", commas, and\nnew lines",
                "mixed \xe4\xb8\xad\xe6\x96\x87 and English",
                // Runs of one-byte characters between UCS-2 ones, short and long.
                "abc\xe4\xb8\xad" "def\xe4\xb8\xad" "gh\xe4\xb8\xad" "i",
                "\xe4\xb8\xad" "ab\xe4\xb8\xad" "cd",
                "\xe4\xb8\xad\xe4\xb8\xad Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\xad",
                // U+4E00 has a zero low byte, which the compressed form cannot hold.
                "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89 one two three",
            };
            return row{static_cast<std::int64_t>(r), static_cast<std::int64_t>(mix(r) % 1000000), texts[r % texts.size()]};
        });
    };
    s["CJK and long text"] = [=] { return db_case{{{}, {cjk_and_long_text(300)}}}; };
    s["memo and OLE of every size"] = [] {
        return db_case{{{},
                        {generate({"Notes",
                                   {{"id", column_type::long_integer},
                                    {"latin", column_type::memo},
                                    {"cjk", column_type::memo},
                                    {"blob", column_type::ole}}},
                                  60, memo_row)}}};
    };
    // Far more data pages than one inline usage map covers: an inline map
    // of 64 bytes covers 472 pages.
    s["100000 rows"] = [] {
        // The text's length varies with r % 7, so rows do not fill the pages in one fixed pattern.
        db_case c{{{}, {generate(msg_table, 100000, [](std::size_t r) {
                             return row{static_cast<std::int64_t>(r + 1), static_cast<std::int64_t>(mix(r) % 100000),
                                        "message number " + std::to_string(r) + " " + repeat("\xe6\xb6\x88", r % 7)};
                         })}}};
        // About twice the 472 pages of an inline map, so the test fails if the file ever shrinks
        // to a size where the map would do.
        c.min_pages = 1000;
        return c;
    };
    // Memos of 1025 characters are stored as UCS-2 (2050 bytes), one to a
    // page: the table's maps then span more pages than one bitmap page maps.
    s["more pages than one bitmap page maps"] = [] {
        // 33000 memos at one to a page leave 263 pages above the minimum asked for below.
        db_case c{{{}, {generate({"Spread", {{"id", column_type::long_integer}, {"m", column_type::memo}}}, 33000,
                                 [](std::size_t r) {
                                     return row{static_cast<std::int64_t>(r), std::string(1025, static_cast<char>('a' + r % 26))};
                                 })}}};
        // The file must have at least 32737 * 4096 = 134,090,752 bytes. Fewer rows or shorter
        // memos would make the case pass without testing its purpose, and this check prevents
        // that.
        c.min_pages = 32737;
        return c;
    };
    s["three tables written in turn"] = [] {
        // Different row sizes and counts let the tables grow at different speeds, and the third
        // has no rows at all.
        db_case c;
        c.db.tables = {generate({"Left", {{"id", column_type::long_integer}, {"name", column_type::text, 100}}}, 3000,
                                [](std::size_t r) {
                                    // The longest name, in row 2999, has 9 + 19 * 4 = 85
                                    // characters and fits the 100 of the column.
                                    return row{static_cast<std::int64_t>(r), "left " + std::to_string(r) + repeat(" pad", r % 20)};
                                }),
                       generate({"Right", {{"when", column_type::date_time}, {"note", column_type::memo}, {"n", column_type::integer}}},
                                2000,
                                [](std::size_t r) {
                                    // Quarters of a day are exact in binary. The note is NULL in
                                    // every ninth row and empty, not NULL, in rows such as 50.
                                    return row{40000.0 + static_cast<double>(r) / 4.0,
                                               r % 9 == 0 ? cell{} : cell{repeat("right ", r % 50)},
                                               static_cast<std::int64_t>(r % 30000)};
                                }),
                       {{"Nothing", {{"x", column_type::double_float}}}, {}}};
        // The tables' rows are written by turns and not table after table, so their pages mix in
        // the file. Each reader must still give back every table's rows in their own order.
        c.db.interleave = true;
        return c;
    };
    s["password"] = [=] {
        db_case c{{{}, {cjk_and_long_text(50)}}};
        // agrees hands the password to jetdb only; the mdbtools programs are run without it and
        // must show the same data.
        c.db.options.password = "Geheimnis";
        return c;
    };
    // Copies the map built so far, so the case named below must be entered before this line;
    // otherwise at() throws when the case runs.
    s["page encoding key"] = [s] {
        db_case c = s.at("every type with NULLs")();
        // agrees passes the key to neither reader, so both have to work it out from the file. The
        // rows equal those of the case without a key.
        c.db.options.database_key = 0x2A5F09C3;
        return c;
    };
    s["200 columns"] = [] {
        table_def w{"Wide", {}};
        for (int c = 0; c < 200; ++c) {
            const column_type types[] = {column_type::long_integer, column_type::text, column_type::double_float,
                                         column_type::boolean, column_type::memo};
            // The length of 10 goes to every column, but only Text uses it. The types repeat every
            // five columns, and the switch over c % 5 below must follow the same order.
            w.columns.push_back({"column_with_a_long_name_" + std::to_string(c), types[c % 5], 10});
        }
        return db_case{{{}, {generate(w, 30, [](std::size_t r) {
                                 row v;
                                 for (int c = 0; c < 200; ++c) {
                                     // The NULLs lie on diagonals: column 0 is NULL in row 0,
                                     // column 10 in row 1. Each row thus has another pattern of
                                     // NULLs. Column kind 3 is the Boolean, which cannot be NULL.
                                     if ((static_cast<std::size_t>(c) + r) % 11 == 0 && c % 5 != 3) {
                                         v.emplace_back();
                                         continue;
                                     }
                                     switch (c % 5) {
                                     case 0: v.emplace_back(static_cast<std::int64_t>(r * 1000 + static_cast<std::size_t>(c))); break;
                                     // The longest text, such as "r29c196", has 7 characters and
                                     // fits the column's 10.
                                     case 1: v.emplace_back("r" + std::to_string(r) + "c" + std::to_string(c)); break;
                                     case 2: v.emplace_back(static_cast<double>(c) + 0.25); break;
                                     case 3: v.emplace_back(static_cast<std::int64_t>((r + static_cast<std::size_t>(c)) % 2)); break;
                                     // From 0 to 6 characters; column 14 is one that holds an
                                     // empty memo.
                                     default: v.emplace_back(std::string(static_cast<std::size_t>(c % 7), 'm')); break;
                                     }
                                 }
                                 return v;
                             })}}};
    };
    s["Jet 3"] = [] {
        db_case c;
        // Must agree with the format given to every_type_table, which shapes only the definition.
        // The options decide how the file is written and which page size and version agrees
        // expects.
        c.db.options.format = file_format::jet3;
        c.db.tables = {generate(test_support::every_type_table("Every", file_format::jet3), 30,
                                [](std::size_t r) { return every_type_row(r, true); }),
                       // Rows past 256 bytes need the Jet 3 jump table.
                       generate({"Long rows",
                                 {{"id", column_type::long_integer},
                                  {"a", column_type::text, 255},
                                  {"b", column_type::text, 255},
                                  {"c", column_type::text, 255},
                                  {"m", column_type::memo}}},
                                40, [](std::size_t r) {
                                    // Column c alone has 246 to 255 characters. Even row 0, where
                                    // a is empty and b is NULL, comes to 255 bytes of text and 4
                                    // of id, which is past 256.
                                    return row{static_cast<std::int64_t>(r), repeat("a", r * 6 % 256),
                                               r % 3 == 0 ? cell{} : cell{repeat("b", r * 13 % 256)},
                                               repeat("c", 255 - r % 10), repeat("memo ", r * 20)};
                                })};
        return c;
    };
    // Copies the map as the page key case does, so "Jet 3" must be entered above.
    s["Jet 3 with password and page key"] = [s] {
        db_case c = s.at("Jet 3")();
        // Key and password are set together here, on the 2048-byte pages of Jet 3.
        c.db.options.database_key = 0x01020304;
        c.db.options.password = "Kennwort";
        return c;
    };
    // The usage map rows no longer fit page 1, the catalog takes several pages.
    s["80 tables"] = [] {
        db_case c;
        // Tables hold 0 to 3 rows, so every fourth one is empty. The memo of table 79 reaches 2370
        // characters in its last row, while row 0 of a table has an empty memo and an empty OLE
        // value.
        for (std::size_t t = 0; t < 80; ++t)
            c.db.tables.push_back(generate({"Table " + std::to_string(t),
                                            {{"n", column_type::integer}, {"memo", column_type::memo}, {"ole", column_type::ole}}},
                                           t % 4, [t](std::size_t r) {
                                               return row{static_cast<std::int64_t>(t * 10 + r), repeat("memo ", t * r * 3),
                                                          std::string(t * r, '\x01')};
                                           }));
        // The first rows of all the tables go in before the second ones, so many tables are open
        // for writing at the same time.
        c.db.interleave = true;
        return c;
    };
    // Short memos that would not all fit in the row together.
    s["80 short memos in one row"] = [] {
        table_def memos{"Memos", {}};
        for (int c = 0; c < 80; ++c)
            memos.columns.push_back({"m" + std::to_string(c), column_type::memo});
        return db_case{{{}, {generate(memos, 12, [](std::size_t r) {
                                 row v;
                                 // In even rows 80 memos of 60 characters come to 4800 bytes even
                                 // at one byte each, more than a 4096-byte page. Some must be
                                 // stored outside the row although each is short. Odd rows hold 0
                                 // to 2 characters each, which fit.
                                 for (std::size_t c = 0; c < 80; ++c)
                                     v.emplace_back(r % 2 == 0 ? std::string(60, static_cast<char>('a' + c % 26))
                                                               : std::string(c % 3, 'z'));
                                 return v;
                             })}}};
    };
    // Eight cases, four for each format. The seed is captured by value because the loop variable
    // is gone when the functions run.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        s[QString("random Jet 4 table %1").arg(seed)] = [seed] { return random_columns(seed, false); };
        s[QString("random Jet 3 table %1").arg(seed)] = [seed] { return random_columns(seed, true); };
    }
    // Each random_table in this map has a seed of its own, 1 to 10, so no two tables repeat the
    // same sequence.
    s["every type"] = [] { return db_case{{{}, {random_table(test_support::every_type_table("T_ALL"), 600, 1)}}}; };
    s["every type, page key"] = [] {
        db_case c{{{}, {random_table(test_support::every_type_table("T_ALL"), 300, 2)}}};
        c.db.options.database_key = 0x5EED1234;
        return c;
    };
    s["every type, Jet 3"] = [] {
        // The last argument keeps the texts within code page 1252. Without it they would hold
        // characters that a Jet 3 file cannot store, and the comparison with the written values
        // would fail.
        db_case c{{{}, {random_table(test_support::every_type_table("T_ALL", file_format::jet3), 400, 8, true)}}};
        c.db.options.format = file_format::jet3;
        return c;
    };
    s["texts and memos"] = [] {
        // The table and two columns have Chinese names, which also pass through the command line,
        // the schema and the CSV header. The short column holds 3 characters, a limit that random
        // texts reach often.
        db_case c{{{}, {random_table({"文本", {{"id", column_type::long_integer},
                                              {"short", column_type::text, 3},
                                              {"full", column_type::text, 255},
                                              {"名字", column_type::text, 20},
                                              {"body", column_type::memo},
                                              {"more", column_type::memo}}},
                                     800, 3)}}};
        // Edge values as rows of their own.
        const std::string longest_cjk = QString(255, QChar(u'\x6F22')).toStdString();
        // 70000 characters of three bytes are 210,000 bytes, beyond mdb-export's buffer. Its
        // output should end after 66666 characters, at 199,998 bytes, which the long text check
        // accepts.
        const std::string long_memo = QString(70000, QChar(u'\x8BB0')).toStdString();
        // Rows added here must follow the order of the columns above: id, short, full, 名字, body,
        // more.
        auto& rows = c.db.tables[0].rows;
        // The fourth value is a text of two quotes, which CSV has to double. The last one mixes
        // the three kinds of line end, and all must come back unchanged.
        rows.push_back({std::int64_t(1), std::string(""), longest_cjk, std::string("\"\""), long_memo,
                        std::string("a\r\nb\nc\rd")});
        // Three commas fill the short column exactly, and the spaces around the fourth value must
        // survive. The memo of 120,000 bytes is long but below mdb-export's buffer, so it must
        // match in full.
        rows.push_back({std::int64_t(2), std::string(",,,"), std::string(255, 'x'), std::string(" 前后有空格 "),
                        std::string(120000, 'm'), std::monostate{}});
        return c;
    };
    s["many pages"] = [] {
        return db_case{{{}, {random_table({"Big", {{"id", column_type::long_integer},
                                                    {"value", column_type::double_float},
                                                    {"label", column_type::text, 60}}},
                                           30000, 4)}}};
    };
    s["many columns"] = [] {
        table_def def{"Wide", {}};
        // Three types in turn with 300 random rows, so NULLs fall at random among many
        // variable-length columns, unlike the fixed diagonals of the 200-column case.
        for (int i = 0; i < 120; ++i) {
            const column_type t = i % 3 == 0 ? column_type::long_integer
                                  : i % 3 == 1 ? column_type::text : column_type::double_float;
            def.columns.push_back({"column_number_" + std::to_string(i), t, 20});
        }
        return db_case{{{}, {random_table(def, 300, 5)}}};
    };
    s["two tables, password"] = [] {
        db_case c{{{}, {random_table({"Customers", {{"id", column_type::long_integer},
                                                     {"name", column_type::text, 50},
                                                     {"since", column_type::date_time}}},
                                      500, 6),
                        random_table({"Orders", {{"customer", column_type::long_integer},
                                                  {"amount", column_type::currency},
                                                  {"paid", column_type::boolean},
                                                  {"comment", column_type::memo}}},
                                      2000, 7)}}};
        // The ö makes the password more than ASCII. agrees passes it to jetdb as UTF-8 text on the
        // command line.
        c.db.options.password = "pa55wörd";
        return c;
    };
    // An empty table must still give a CSV header, a schema and a count of 0. The table with one
    // row is the smallest that has data.
    s["a table without rows"] = [] {
        return db_case{{{}, {random_table(test_support::every_type_table("Empty"), 0, 9),
                             random_table(test_support::every_type_table("One"), 1, 10)}}};
    };
    s["demo, default"] = [] {
        // The empty row list is no statement about the file: it is there because the rows are
        // unknown. The definition is still checked.
        db_case c{{{}, {{msg_table, {}}}}};
        c.demo = true;
        return c;
    };
    s["demo, 100,000 rows"] = [] {
        db_case c{{{}, {{msg_table, {}}}}};
        c.demo = true;
        // Set, so agrees also demands exactly this many rows.
        c.demo_rows = 100000;
        return c;
    };
    return s;
}

// Makes a field readable in a failure message. It is cut after 80 bytes, and NULL appears as
// (empty) while an empty text appears as "", which are different values in jetdb's output.
QString show(const csv_field& f)
{
    QString t = QString::fromStdString(f.text.size() > 80 ? f.text.substr(0, 80) + "..." : f.text);
    return f.quoted ? "\"" + t + "\"" : t.isEmpty() ? QString("(empty)") : t;
}

// The CSV form of NULL. The quotes decide, so the parser has to keep them apart from the text.
bool is_empty_field(const csv_field& f) { return !f.quoted && f.text.empty(); }

// Goes by the view's size and not by a terminator, so zero bytes in the value are encoded too.
QString hex_upper(std::string_view bytes)
{
    return QString::fromLatin1(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toUpper());
}

// Removes what the two programs write differently in a GUID, the braces, dashes and letter case,
// and leaves the 32 digits.
QString bare_hex(QString s)
{
    s.remove('{').remove('}').remove('-');
    return s.toUpper();
}

QString printf_number(const char* format, double v)
{
    // The longest output of the formats used, %.16g with sign, point and a three-digit exponent,
    // has 23 characters, so 64 leave ample room.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf);
}

// Gives nullopt for anything not of the form yyyy-MM-dd HH:mm:ss, so a malformed date is reported
// as a difference and is not taken for some other time.
std::optional<QDateTime> parse_date_time(const std::string& text)
{
    // hh may be 24 in mdb-export's output: midnight of the next day.
    const QString t = QString::fromStdString(text);
    if (t.size() != 19 || t[10] != ' ')
        return std::nullopt;
    const QDate date = QDate::fromString(t.left(10), u"yyyy-MM-dd");
    bool ok = false;
    const int hours = t.mid(11, 2).toInt(&ok);
    // QTime rejects an hour of 24, so the hour is read as a number above and replaced by 00 here;
    // only minutes and seconds are parsed.
    const QTime rest = QTime::fromString("00" + t.mid(13), u"HH:mm:ss");
    // 24 is accepted with 00:00 after it and nothing else: 24:00:01 is an error.
    if (!date.isValid() || !ok || !rest.isValid() || hours > 24 || (hours == 24 && rest != QTime(0, 0)))
        return std::nullopt;
    // Hours are added as seconds, so "2020-01-31 24:00:00" gives 2020-02-01 00:00:00.
    return QDateTime(date, QTime(0, 0)).addSecs(hours * 3600 + QTime(0, 0).secsTo(rest));
}

// Turns a day number into a time to the nearest second: 36526.125 is 2000-01-01, and 0.125 * 86400
// = 10800 seconds make it 03:00:00. It holds for day 0 and later, the range the files use.
QDateTime expected_date(double days)
{
    const double whole = std::floor(days);
    // Rounding may give 86400, a full day; addSecs then carries into the next date.
    const auto seconds = static_cast<int>(std::llround((days - whole) * 86400.0));
    return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(whole)), QTime(0, 0)).addSecs(seconds);
}

// Four decimals from a count of ten-thousandths: 370365367 gives "37036.5367" and -1 gives
// "-0.0001". The sign is written separately, since -1 / 10000 is 0 and would lose it.
QString expected_currency(std::int64_t units)
{
    // Negating as unsigned also works for the smallest 64-bit number, whose positive counterpart a
    // signed one cannot hold.
    const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    return QString::asprintf("%s%llu.%04llu", units < 0 ? "-" : "", static_cast<unsigned long long>(magnitude / 10000),
                             static_cast<unsigned long long>(magnitude % 10000));
}

// Every digit of the scale, no sign for zero.
QString expected_decimal(const cell& v, unsigned scale)
{
    // The cell must hold an integer or text. Text goes through unchanged in form, without a detour
    // through double, so all 28 digits are kept.
    std::string in = std::holds_alternative<std::int64_t>(v) ? std::to_string(std::get<std::int64_t>(v))
                                                             : std::get<std::string>(v);
    const bool negative = !in.empty() && in[0] == '-';
    if (!in.empty() && (in[0] == '-' || in[0] == '+'))
        in.erase(0, 1);
    const auto dot = in.find('.');
    // Without a point, find returns npos and substr takes the whole text.
    std::string whole = in.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : in.substr(dot + 1);
    // For a text of zeros only, or an empty one, find_first_not_of gives npos; min limits that to
    // the size, and the whole part becomes empty and then "0".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty())
        whole = "0";
    // Pads with zeros or cuts to the scale without rounding: with scale 2, "-007.5" becomes
    // "-7.50".
    fraction.resize(scale, '0');
    // Tested after padding and cutting, so "-0" with scale 2 gives "0.00". A number whose
    // remaining digits are all zero loses its sign as well.
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    return QString::fromStdString((negative && !zero ? "-" : "") + whole + (scale ? "." + fraction : ""));
}

// The 16 bytes as a GUID: the first three groups little-endian.
QUuid as_uuid(const std::string& bytes)
{
    // Unsigned bytes are needed for the shifts, since a negative char would fill the upper bits
    // with ones.
    const auto b = reinterpret_cast<const uchar*>(bytes.data());
    return QUuid(uint(b[0] | b[1] << 8 | b[2] << 16 | uint(b[3]) << 24), ushort(b[4] | b[5] << 8),
                 ushort(b[6] | b[7] << 8), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// In bytes of UTF-8, not characters. Texts shorter than this must match exactly.
constexpr std::size_t mdb_export_buffer = 200000;

// The text that both readers show for a value written, for the types they
// show alike: integers, currency, Date/Time, decimals and texts.
std::optional<QString> shared_text(const column_def& col, const cell& written)
{
    switch (col.type) {
    case column_type::boolean:
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer: return QString::number(std::get<std::int64_t>(written));
    case column_type::currency: return expected_currency(std::get<std::int64_t>(written));
    // Only jetdb's output is compared with this text. mdb-export's is parsed first because it may
    // say 24:00:00.
    case column_type::date_time: return expected_date(std::get<double>(written)).toString(u"yyyy-MM-dd HH:mm:ss");
    case column_type::decimal: return expected_decimal(written, col.scale);
    case column_type::text:
    case column_type::memo: return QString::fromStdString(std::get<std::string>(written));
    default: return std::nullopt;
    }
}

// Empty when mdb-export's field shows the value written.
QString check_mdbtools_written(const csv_field& theirs, const cell& written, const column_def& col)
{
    const QString text = QString::fromStdString(theirs.text);
    // Quotes are ignored here, since mdb-export's output does not tell NULL from an empty text.
    if (std::holds_alternative<std::monostate>(written))
        return text.isEmpty() ? QString() : "NULL expected";
    switch (col.type) {
    case column_type::single_float:
        // Printed with the same format as mdb-export and compared as text. Reading the number back
        // would not do, as eight digits do not identify every Single.
        return text == printf_number("%.8g", static_cast<float>(std::get<double>(written))) ? QString()
                                                                                             : "single differs";
    case column_type::double_float:
        return text == printf_number("%.16g", std::get<double>(written)) ? QString() : "double differs";
    case column_type::date_time: {
        const auto read = parse_date_time(theirs.text);
        return read && *read == expected_date(std::get<double>(written)) ? QString() : "date differs";
    }
    case column_type::binary: {
        const std::string& s = std::get<std::string>(written);
        // The bytes 41 00 42 are expected as "41". Without a zero byte find gives npos, and substr
        // keeps the whole value.
        return text == hex_upper(std::string_view(s).substr(0, s.find('\0'))) ? QString() : "bytes differ";
    }
    case column_type::ole:
        return text == hex_upper(std::get<std::string>(written)) ? QString() : "bytes differ";
    case column_type::replication_id: {
        // The text is hex-encoded once more, and the last eight bytes are one group.
        QString guid = as_uuid(std::get<std::string>(written)).toString(QUuid::WithBraces).toUpper();
        // With braces the text has 38 characters, and the last dash is at index 24. Removing it
        // leaves 37, which the hex encoding below turns into 74 digits.
        guid.remove(24, 1);
        return text == hex_upper(guid.toStdString()) ? QString() : "GUID differs";
    }
    case column_type::text:
    case column_type::memo: {
        const std::string& s = std::get<std::string>(written);
        // The cut falls at a character's end, which can take up to three bytes more, so lengths
        // from 199,996 to 199,999 are accepted. The text must also be a true prefix of the value
        // written.
        if (s.size() >= mdb_export_buffer)
            return theirs.text.size() < mdb_export_buffer && theirs.text.size() + 4 >= mdb_export_buffer
                           && s.compare(0, theirs.text.size(), theirs.text) == 0
                       ? QString()
                       : "long text differs";
        break;
    }
    default: break;
    }
    const auto want = shared_text(col, written);
    return want && text == *want ? QString() : "value differs";
}

// Empty when jetdb's field shows the value written.
QString check_jetdb_written(const csv_field& ours, const cell& written, const column_def& col)
{
    if (std::holds_alternative<std::monostate>(written))
        return is_empty_field(ours) ? QString() : "NULL expected";
    const QString text = QString::fromStdString(ours.text);
    // An empty value is "", never an empty field (NULL).
    const bool empty_quoted = !ours.text.empty() || ours.quoted;
    switch (col.type) {
    case column_type::single_float: {
        float back = 0;
        // The whole field must be consumed, so trailing characters count as an error. Comparing
        // bits and not values also tells 0 from -0.
        const auto r = std::from_chars(ours.text.data(), ours.text.data() + ours.text.size(), back);
        return r.ec == std::errc() && r.ptr == ours.text.data() + ours.text.size()
                       && std::bit_cast<std::uint32_t>(back)
                              == std::bit_cast<std::uint32_t>(static_cast<float>(std::get<double>(written)))
                   ? QString()
                   : "single does not read back";
    }
    case column_type::double_float: {
        double back = 0;
        const auto r = std::from_chars(ours.text.data(), ours.text.data() + ours.text.size(), back);
        return r.ec == std::errc() && r.ptr == ours.text.data() + ours.text.size()
                       && std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(std::get<double>(written))
                   ? QString()
                   : "double does not read back";
    }
    case column_type::binary:
    case column_type::ole:
        return text == hex_upper(std::get<std::string>(written)) && empty_quoted ? QString() : "bytes differ";
    case column_type::replication_id:
        return text == as_uuid(std::get<std::string>(written)).toString(QUuid::WithBraces).toUpper() ? QString()
                                                                                                      : "GUID differs";
    default: {
        const auto want = shared_text(col, written);
        return want && text == *want && empty_quoted ? QString() : "value differs";
    }
    }
}

// Empty when mdb-export's field holds the same value as jetdb's.
QString check_agrees(const csv_field& ours, const csv_field& theirs, column_type type)
{
    if (is_empty_field(ours))
        return is_empty_field(theirs) ? QString() : "NULL in jetdb only";
    // Must come before the next test: mdb-export shows an empty text as an empty field, which
    // would otherwise be reported as a NULL.
    if (ours.quoted && ours.text.empty())
        return theirs.text.empty() ? QString() : "empty in jetdb only";
    // A Binary value that begins with a zero byte comes out of mdb-export as nothing, so for that
    // type an empty field goes on to the comparison of bytes.
    if (is_empty_field(theirs) && type != column_type::binary)
        return "NULL in mdb-export only";
    const QString text = QString::fromStdString(theirs.text);
    switch (type) {
    case column_type::single_float: {
        float v = 0;
        // jetdb's number is read and printed again in mdb-export's format, because the two
        // programs write different numbers of digits. The stricter test of jetdb's own digits is
        // in check_jetdb_written.
        std::from_chars(ours.text.data(), ours.text.data() + ours.text.size(), v);
        return text == printf_number("%.8g", double(v)) ? QString() : "single differs";
    }
    case column_type::double_float: {
        double v = 0;
        std::from_chars(ours.text.data(), ours.text.data() + ours.text.size(), v);
        return text == printf_number("%.16g", v) ? QString() : "double differs";
    }
    case column_type::date_time: {
        // Both sides are parsed, so a 24:00:00 from mdb-export equals jetdb's 00:00:00 of the next
        // day. A field that cannot be parsed counts as a difference, even if both are alike.
        const auto a = parse_date_time(ours.text);
        const auto b = parse_date_time(theirs.text);
        return a && b && *a == *b ? QString() : "date differs";
    }
    case column_type::binary:
    case column_type::ole: {
        std::string upto_zero = ours.text;
        // Steps by two digits, a byte at a time: in "1001" the zeros in the middle belong to the
        // bytes 10 and 01 and must not end the value. For OLE the loop does not run.
        for (std::size_t i = 0; type == column_type::binary && i + 1 < upto_zero.size(); i += 2) {
            if (upto_zero.compare(i, 2, "00") == 0) {
                upto_zero.resize(i);
                break;
            }
        }
        return text.toUpper() == QString::fromStdString(upto_zero) ? QString() : "bytes differ";
    }
    case column_type::text:
    case column_type::memo: {
        // Without the written value, jetdb's text serves as the full one, and mdb-export's must be
        // its prefix, by the same rule as in check_mdbtools_written.
        if (ours.text.size() >= mdb_export_buffer)
            return theirs.text.size() < mdb_export_buffer && theirs.text.size() + 4 >= mdb_export_buffer
                           && ours.text.compare(0, theirs.text.size(), theirs.text) == 0
                       ? QString()
                       : "long text differs";
        return theirs.text == ours.text ? QString() : "text differs";
    }
    case column_type::replication_id: {
        // Undoes the extra hex encoding first. bare_hex then drops the dashes on both sides, so
        // the one that mdb-export leaves out makes no difference.
        const QString decoded = QString::fromLatin1(QByteArray::fromHex(theirs.text.c_str()));
        return bare_hex(decoded) == bare_hex(QString::fromStdString(ours.text)) ? QString() : "GUID differs";
    }
    default:  // integers, currency, decimals
        return theirs.text == ours.text ? QString() : "value differs";
    }
}

// The type as mdb-schema prints it, compared literally in agrees. Only Text and Decimal carry
// values from the definition; the 255 of OLE and Memo is fixed text.
QString schema_type(const column_def& c)
{
    switch (c.type) {
    case column_type::boolean: return "Boolean NOT NULL";
    case column_type::byte: return "Byte";
    case column_type::integer: return "Integer";
    case column_type::long_integer: return "Long Integer";
    case column_type::currency: return "Currency";
    case column_type::single_float: return "Single";
    case column_type::double_float: return "Double";
    case column_type::date_time: return "DateTime";
    case column_type::binary: return "Binary";
    case column_type::text: return QString("Text (%1)").arg(c.length);
    case column_type::ole: return "OLE (255)";
    case column_type::memo: return "Memo/Hyperlink (255)";
    case column_type::replication_id: return "Replication ID";
    case column_type::decimal: return QString("Numeric (%1, %2)").arg(c.precision).arg(c.scale);
    case column_type::complex:
    case column_type::big_int:
    case column_type::date_time_ext:
    case column_type::unknown:
        break;  // ACE only or not written: not in the files these tests write
    }
    return "?";
}

// Empty parts are skipped so that the newline at the end does not add an empty name to the list.
QStringList lines(const QByteArray& out)
{
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

// What was written, as it reads back: Jet has no NULL Boolean.
cell as_stored(const column_def& c, const cell& v)
{
    return c.type == column_type::boolean && std::holds_alternative<std::monostate>(v) ? cell{std::int64_t{0}} : v;
}

} // namespace

// QtTest calls initTestCase once, then agrees for each row that agrees_data adds. Each run builds
// its own case and writes its own file, so the cases do not depend on each other and can be run
// singly by name.
class TestMdbtools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void agrees_data();
    void agrees();

private:
    // Holds the files of all the cases until the object is destroyed, which removes the directory.
    // Each case needs a different file name in it.
    QTemporaryDir dir_;
};

// A failure here stops the run before a case starts, so a missing program gives one clear message
// and not a failure in every case.
void TestMdbtools::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(QFile::exists(jetdb), qPrintable(jetdb));
    // The paths are set when the test is built. A name without a leading slash means that no full
    // path was found, and such a name is refused even if a file of that name lies in the current
    // directory.
    for (const char* tool : {MDB_EXPORT, MDB_VER, MDB_TABLES, MDB_SCHEMA, MDB_COUNT})
        QVERIFY2(QString(tool).startsWith('/') && QFile::exists(tool),
                 "mdbtools is not installed; scripts/setup.sh installs it");
}

void TestMdbtools::agrees_data()
{
    QTest::addColumn<QString>("name");
    // Builds the map for its names alone; none of the case functions is called here.
    for (const auto& [name, make] : cases())
        QTest::newRow(name.toUtf8().constData()) << name;
}

void TestMdbtools::agrees()
{
    QFETCH(QString, name);
    // The map is built again and only this case's function is called, so the rows of one case at a
    // time are in memory.
    const db_case s = cases().at(name)();
    QVERIFY(!s.db.tables.empty());
    // "every type, page key" becomes every_type_page_key.mdb. Two names that differ only in
    // punctuation would give the same file, so new cases should differ in letters or digits.
    const QString file = dir_.filePath(QString(name).replace(QRegularExpression("[^A-Za-z0-9]+"), "_") + ".mdb");
    if (s.demo)
        jet::write_demo_database(file.toStdString(), s.demo_rows, 42, s.db.options);
    else
        test_support::write_shape(file.toStdString(), s.db);
    const bool jet3 = s.db.options.format == jet::file_format::jet3;
    // Compared as bytes with the page size of the format, since the file's size is all that is
    // known about its pages here.
    QVERIFY(QFileInfo(file).size() >= static_cast<qint64>(s.min_pages * (jet3 ? 2048 : 4096)));

    const auto ver = run_process(MDB_VER, {file});
    QCOMPARE(ver.exit_code, 0);
    QCOMPARE(QString::fromUtf8(ver.out).trimmed(), QString(jet3 ? "JET3" : "JET4"));

    // Added to the jetdb commands only. It stays empty without a password, so the option itself is
    // then left out too.
    QStringList password;
    if (!s.db.options.password.empty())
        password << "--password" << QString::fromUtf8(s.db.options.password.data(), static_cast<qsizetype>(s.db.options.password.size()));

    QStringList want;
    for (const auto& t : s.db.tables)
        want << QString::fromStdString(t.def.name);
    // -1 prints one name to a line, which keeps names with spaces, such as "Long rows", in one
    // piece.
    const auto tables = run_process(MDB_TABLES, {"-1", file});
    QCOMPARE(tables.exit_code, 0);
    QStringList got = lines(tables.out);
    // Both lists are sorted because only the set of names is compared with the definitions.
    got.sort();
    want.sort();
    QCOMPARE(got, want);
    const auto listed = run_process(jetdb, QStringList{"tables", file} + password);
    QCOMPARE(listed.exit_code, 0);
    // Compares the raw output, so jetdb must list the tables in the same order and form as
    // mdb-tables.
    QCOMPARE(listed.out, tables.out);
    // -S adds system tables. The list must grow by exactly MSysObjects, so another system table
    // showing up here fails the test.
    got = lines(run_process(MDB_TABLES, {"-S", "-1", file}).out);
    got.sort();
    want << "MSysObjects";
    want.sort();
    QCOMPARE(got, want);

    for (const table_rows& t : s.db.tables) {
        const table_def& def = t.def;
        const QString table = QString::fromStdString(def.name);

        const auto schema = run_process(MDB_SCHEMA, {"-T", table, file});
        QCOMPARE(schema.exit_code, 0);
        const QString text = QString::fromUtf8(schema.out);
        // The schema output begins with other text, so the column lines are looked for only after
        // the table's own statement.
        const qsizetype at = text.indexOf("CREATE TABLE [" + table + "]");
        QVERIFY2(at >= 0, qPrintable(text));
        QStringList column_lines;
        // Column lines begin with a bracket and other lines do not, so this relies on mdb-schema's
        // layout. The count check below notices if that picks up too many or too few.
        for (const QString& line : text.mid(at).split('\n'))
            if (line.trimmed().startsWith('['))
                column_lines << line.trimmed();
        QCOMPARE(column_lines.size(), static_cast<qsizetype>(def.columns.size()));
        for (std::size_t c = 0; c < def.columns.size(); ++c) {
            QString line = column_lines[static_cast<qsizetype>(c)];
            // Every line but the last ends in a comma, which is removed so that all compare alike.
            if (line.endsWith(','))
                line.chop(1);
            QCOMPARE(line.trimmed(), "[" + QString::fromStdString(def.columns[c].name) + "]\t\t\t" + schema_type(def.columns[c]));
        }

        // The reference output for the thread runs below and, parsed, for all the value checks.
        // Any message on the error stream counts as a failure even when the exit code is 0.
        const auto ours = run_process(jetdb, QStringList{"export", file, table} + password);
        QVERIFY2(ours.exit_code == 0 && ours.err.isEmpty(), ours.err.constData());
        // Decoded on one thread or on several, the bytes and their order
        // are the same.
        for (const char* threads : {"1", "3"}) {
            const auto again = run_process(jetdb, QStringList{"export", file, table, "--threads", threads} + password);
            QVERIFY2(again.exit_code == 0 && again.err.isEmpty(), again.err.constData());
            QVERIFY2(again.out == ours.out, qPrintable(table + " differs on --threads " + threads));
        }
        // Both date formats are set to the same full form, so a date without a time of day also
        // has the 19 characters that parse_date_time demands.
        const auto theirs = run_process(MDB_EXPORT, {"-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", "-b", "hex",
                                                     file, table});
        QVERIFY2(theirs.exit_code == 0, theirs.err.constData());
        const auto a = test_support::parse_csv(ours.out.toStdString());
        const auto b = test_support::parse_csv(theirs.out.toStdString());
        QVERIFY2(a.error.empty(), a.error.c_str());
        QVERIFY2(b.error.empty(), b.error.c_str());
        // The header line is there even for an empty table. The check also keeps the subtraction
        // below from wrapping round.
        QVERIFY(!a.rows.empty());
        QCOMPARE(a.rows.size(), b.rows.size());
        const std::size_t rows = a.rows.size() - 1;
        // For the demo database with the default set no number is known, so only the readers'
        // agreement and mdb-count below check it.
        if (!s.demo)
            QCOMPARE(rows, t.rows.size());
        else if (s.demo_rows > 0)
            QCOMPARE(rows, s.demo_rows);
        // mdb-count gets at the number by itself, so it also checks what the file says about the
        // table and not just the rows exported.
        const auto count = run_process(MDB_COUNT, {file, table});
        QCOMPARE(count.exit_code, 0);
        QCOMPARE(QString::fromUtf8(count.out).trimmed(), QString::number(rows));

        const std::size_t columns = def.columns.size();
        QCOMPARE(a.rows[0].size(), columns);
        QCOMPARE(b.rows[0].size(), columns);
        for (std::size_t c = 0; c < columns; ++c) {
            QCOMPARE(a.rows[0][c].text, def.columns[c].name);
            QCOMPARE(b.rows[0][c].text, def.columns[c].name);
        }
        // Both follow the pages in file order, which for one writer is the
        // order the rows went in.
        for (std::size_t r = 1; r <= rows; ++r) {
            // Checked for every row before its fields are used; a short row would otherwise be
            // read past its end.
            QCOMPARE(a.rows[r].size(), columns);
            QCOMPARE(b.rows[r].size(), columns);
            for (std::size_t c = 0; c < columns; ++c) {
                const column_type type = def.columns[c].type;
                // The readers are compared first. If they agree and a later check fails, the cause
                // is more likely in the writer or in the expected value than in one reader.
                QString why = check_agrees(a.rows[r][c], b.rows[r][c], type);
                // The demo database has no written rows to index, so it stops at the comparison of
                // the readers.
                if (why.isEmpty() && !s.demo) {
                    const cell written = as_stored(def.columns[c], t.rows[r - 1][c]);
                    why = check_jetdb_written(a.rows[r][c], written, def.columns[c]);
                    if (why.isEmpty())
                        why = check_mdbtools_written(b.rows[r][c], written, def.columns[c]);
                }
                // The first difference ends this case; the message shows both fields. Name, reason
                // and fields go into one arg call, which fills them in together, so a %1 inside a
                // value is not replaced.
                if (!why.isEmpty())
                    QFAIL(qPrintable(QString("%1, row %2, column %3: %4: jetdb %5, mdb-export %6")
                                         .arg(table)
                                         .arg(r)
                                         .arg(QString::fromStdString(def.columns[c].name), why, show(a.rows[r][c]),
                                              show(b.rows[r][c]))));
            }
        }
    }
}

// Runs without a graphical application, so the tests need no display. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestMdbtools)
#include "test_mdbtools.moc"
