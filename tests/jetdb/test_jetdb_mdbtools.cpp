// jetdb export against mdb-export, the reference reader, on files our writer
// makes in every shape it can: every column type, NULLs, CJK, long texts and
// memos, many pages, many columns, two tables, a password, a page key, a
// Jet 3 (Access 97) file, and the 100,000-row demo table.
//
// mdb-export formats some values differently, so both outputs are parsed as
// CSV and compared value by value, by column type:
//   quoting   mdb-export quotes every text, memo and date; jetdb only where
//             needed. Both are parsed, so only the values are compared.
//   ""        mdb-export writes an empty text as an empty field, like NULL;
//             jetdb writes "". An empty jetdb text must be empty there too.
//   Single    mdb-export prints "%.8g", Double "%.16g" (which may not read
//             back): its text must equal jetdb's value printed that way.
//   Date/Time mdb-export runs with -T '%Y-%m-%d %H:%M:%S' and writes a time
//             that rounds up to midnight as 24:00:00 of the day before:
//             that is read as the next day's 00:00:00. Dates before
//             1899-12-30 or after 2999 come out of mdb-export garbled, so the
//             files hold none; the unit tests cover those.
//   Binary    mdb-export runs with -b hex (upper case, like jetdb), but for
//             Binary (not OLE) it stops at a value's first zero byte: its
//             text must be jetdb's up to that byte.
//   Memo      mdb-export cuts texts at 200,000 bytes (its buffer size),
//             at a character's end: a longer one must be a prefix that long.
//   GUID      with -b hex mdb-export hex-encodes its GUID text, which also
//             lacks one dash: decoded, both are compared as bare hex digits.
// Booleans, integers, currency and texts must match exactly. Besides, every
// jetdb value is checked against the value the writer was given.

#include "csv_parse.h"
#include "run_process.h"

#include "jet/demo.h"
#include "jet/writer.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>
#include <QUuid>
#include <QtTest>

#include <bit>
#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>

using jet::cell;
using jet::column_type;
using jetdb_test::csv_field;
using jetdb_test::run_process;

namespace {

// The three paths come from macros that must expand to string literals at build time. Either
// mdbtools path may be an empty string, which initTestCase() reports.
const QString jetdb = QStringLiteral(JETDB_BINARY);
const QString mdb_export = QStringLiteral(MDB_EXPORT);
const QString mdb_tables = QStringLiteral(MDB_TABLES);

// A SplitMix64 generator: a given seed yields the same sequence on every run and platform. The
// standard library's distributions would not promise that, so the ranges are built by hand here.
class random_source {
public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}
    // The state moves on by an odd constant and only a scrambled copy is returned, so seeds as
    // close as 1 and 2 still give unrelated sequences, and a zero state is no special case.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Needs lo <= hi and a span whose size fits in int64. One draw is used even when lo equals hi.
    // The modulo favours low values very slightly, which does not matter for test data.
    std::int64_t between(std::int64_t lo, std::int64_t hi)  // inclusive
    {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool one_in(int n) { return next() % static_cast<std::uint64_t>(n) == 0; }
    // The shift keeps 53 bits, as many as a double's significand holds, and the divisor is 2^53,
    // so the result is exact and lies in [0, 1): 1 is never returned.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_;
};

// Characters from the ranges a table meets: ASCII with CSV's special
// characters, Latin-1 (stored compressed), Greek and Cyrillic (not), CJK.
// A Jet 3 file holds only what its code page (1252) has: ASCII and Latin-1.
std::string random_text(random_source& r, std::size_t max_chars, bool code_page)
{
    // The last three are not in code page 1252.
    static const char16_t specials[] = {u',', u'"', u'\n', u'\r', u' ', u';', u'\t', u'\xe9', u'\xfc', u'\xdf',
                                        u'\xff', u'\xa0', u'\x20ac', u'\xff0c', u'\x3001', u'\x4e2d'};
    // max_chars is an upper limit, not the length: any length from 0 is drawn, so empty strings
    // occur. No surrogates are generated, so each QChar is one character of at most three UTF-8
    // bytes.
    const auto n = static_cast<std::size_t>(r.between(0, static_cast<std::int64_t>(max_chars)));
    QString s;
    for (std::size_t i = 0; i < n; ++i) {
        // With a code page the draw is 0 or 5, so half the characters are specials and half are
        // printable ASCII, and the Greek, Cyrillic and CJK cases cannot be reached. Otherwise each
        // case from 0 to 4 has a tenth and ASCII the other half.
        switch (code_page ? 5 * r.between(0, 1) : r.between(0, 9)) {
        case 0:
            // The table has 16 entries and between() includes its upper end: 16 - 1 = 15 reaches
            // all of them, while 16 - 4 = 12 stops at the euro sign, the last one the code page
            // has.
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
            s += QChar(static_cast<char16_t>(r.between(0x21, 0x7E)));
            break;
        }
    }
    return s.toStdString();
}

// Zero bytes are as likely as others, so the std::string must be used with its size, not as a C
// string.
std::string random_bytes(random_source& r, std::size_t n)
{
    std::string b(n, '\0');
    for (char& c : b)
        c = static_cast<char>(r.next());
    return b;
}

// A date and time in whole seconds, within what mdb-export prints.
double random_date(random_source& r)
{
    // Day 0 is 1899-12-30, so the value is never negative and its fraction is simply the time of
    // day.
    const auto day = r.between(0, 401768);  // 1899-12-30 .. 2999-12-31
    const auto second = r.between(0, 86399);
    return static_cast<double>(day) + static_cast<double>(second) / 86400.0;
}

// Gives the cell variant that check_written() later reads back for the same column type: int64 for
// booleans, integers and currency, double for floats and dates, std::string for texts and bytes. A
// type added here needs a matching case there.
cell random_value(random_source& r, const jet::column_def& c, std::size_t row, bool code_page)
{
    // About one value in six is NULL. Booleans are left out because a Jet Yes/No column cannot
    // hold NULL.
    if (c.type != column_type::boolean && r.one_in(6))
        return std::monostate{};
    switch (c.type) {
    case column_type::boolean: return std::int64_t(r.between(0, 1));
    case column_type::byte: return std::int64_t(r.between(0, 255));
    case column_type::integer: return std::int64_t(r.between(-32768, 32767));
    case column_type::long_integer:
        // Every seventh row holds a limit of the 32-bit range instead of a random value: rows 0
        // and 14 the largest, rows 7 and 21 the smallest.
        return std::int64_t(row % 7 == 0 ? (row % 2 ? -2147483648LL : 2147483647LL)
                                         : r.between(-2147483648LL, 2147483647LL));
    // Counts ten-thousandths, as expected_currency() does, so the range is -900,000,000.0000 to
    // 900,000,000.0000.
    case column_type::currency: return std::int64_t(r.between(-9000000000000LL, 9000000000000LL));
    case column_type::single_float: {
        const double v = (r.unit() - 0.5) * std::pow(10.0, static_cast<double>(r.between(-30, 30)));
        // Rounded to single precision here, so that the stored cell is already the exact value a
        // Single column can hold and the bits can be compared after the round trip. The exponents
        // stay well inside a float's range.
        return static_cast<double>(static_cast<float>(v));
    }
    case column_type::double_float:
        return (r.unit() - 0.5) * std::pow(10.0, static_cast<double>(r.between(-300, 300)));
    case column_type::date_time: return random_date(r);
    case column_type::text: return random_text(r, c.length, code_page);
    case column_type::memo: {
        // Upper limits for the length in characters. Even 30,000 characters of three bytes are
        // 90,000 bytes, so random memos stay below mdb-export's 200,000-byte cut; only the edge
        // rows in make_shape() pass it.
        static const std::size_t sizes[] = {0, 1, 60, 255, 1000, 2000, 3900, 4100, 9000, 30000};
        return random_text(r, sizes[r.between(0, std::size(sizes) - 1)], code_page);
    }
    case column_type::binary: return random_bytes(r, static_cast<std::size_t>(r.between(0, c.length)));
    case column_type::ole: return random_bytes(r, static_cast<std::size_t>(r.between(0, 9000)));
    // Always 16 bytes, since check_written() reads b[0] to b[15] without checking the size.
    case column_type::replication_id: return random_bytes(r, 16);
    default: return std::monostate{};
    }
}

// Row i of rows is compared with CSV row i + 1, after the header, and its cells stand in the order
// of def.columns.
struct table_spec {
    jet::table_def def;
    std::vector<std::vector<cell>> rows;  // what was written; empty for the demo table
};

// Everything agrees() needs for one test file: write_shape() makes the file from it, and the same
// tables then serve as the expected content. With demo set, tables only describes the columns to
// expect.
struct shape {
    std::vector<table_spec> tables;
    jet::create_options options;
    bool demo = false;          // the file is jetdb's demo database
    std::size_t demo_rows = 0;  // 0: its default rows
};

// The third value of a column is its length, which random_value() uses for text and binary only.
// Each type random_value() can generate appears once.
jet::table_def every_type_table(const std::string& name)
{
    return {name,
            {{"flag", column_type::boolean},
             {"small", column_type::byte},
             {"short", column_type::integer},
             {"count", column_type::long_integer},
             {"price", column_type::currency},
             {"ratio", column_type::single_float},
             {"measure", column_type::double_float},
             {"stamp", column_type::date_time},
             {"label", column_type::text, 40},
             {"note", column_type::memo},
             {"raw", column_type::binary, 16},
             {"blob", column_type::ole},
             {"guid", column_type::replication_id}}};
}

// Cells are drawn row by row from one generator, so the seed fixes the whole table. Adding,
// removing or reordering a column changes the values of all that follow it.
table_spec random_table(jet::table_def def, std::size_t rows, std::uint64_t seed, bool code_page = false)
{
    random_source r(seed);
    table_spec t{std::move(def), {}};
    for (std::size_t i = 0; i < rows; ++i) {
        std::vector<cell> row;
        for (const auto& c : t.def.columns)
            row.push_back(random_value(r, c, i, code_page));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// The names must match those in agrees_data(). An unknown name gives a shape without tables, which
// agrees() rejects before writing anything.
shape make_shape(const QString& name)
{
    shape s;
    if (name == "every type") {
        s.tables.push_back(random_table(every_type_table("T_ALL"), 600, 1));
    } else if (name == "every type, page key") {
        // Only the writer is told this key. agrees() passes nothing about it to jetdb or mdbtools,
        // so both must open the file without help.
        s.options.database_key = 0x5EED1234;
        s.tables.push_back(random_table(every_type_table("T_ALL"), 300, 2));
    } else if (name == "every type, Jet 3") {
        s.options.format = jet::file_format::jet3;
        // The last argument keeps texts to characters the file's code page can hold; others could
        // not come back unchanged and check_written() would fail.
        s.tables.push_back(random_table(every_type_table("T_ALL"), 400, 8, true));
    } else if (name == "texts and memos") {
        s.tables.push_back(random_table({"文本", {{"id", column_type::long_integer},
                                                  {"short", column_type::text, 3},
                                                  {"full", column_type::text, 255},
                                                  {"名字", column_type::text, 20},
                                                  {"body", column_type::memo},
                                                  {"more", column_type::memo}}},
                                        800, 3));
        // Edge values as rows of their own.
        const std::string longest_cjk = QString(255, QChar(u'\x6F22')).toStdString();
        // 70,000 characters of three UTF-8 bytes make 210,000 bytes, past mdb-export's buffer, so
        // this is the value that exercises the long text rule in check_agrees(). The 120,000 ASCII
        // characters in the next row stay below it.
        const std::string long_memo = QString(70000, QChar(u'\x8BB0')).toStdString();
        // Covers an empty text that must not turn into NULL, a text column filled to its 255
        // characters with CJK, a value made of quotes alone, and all three kinds of line break.
        s.tables[0].rows.push_back({std::int64_t(1), std::string(""), longest_cjk, std::string("\"\""),
                                    long_memo, std::string("a\r\nb\nc\rd")});
        s.tables[0].rows.push_back({std::int64_t(2), std::string(",,,"), std::string(255, 'x'),
                                    std::string(" 前后有空格 "), std::string(120000, 'm'), std::monostate{}});
    } else if (name == "many pages") {
        s.tables.push_back(random_table({"Big", {{"id", column_type::long_integer},
                                                 {"value", column_type::double_float},
                                                 {"label", column_type::text, 60}}},
                                        30000, 4));
    } else if (name == "many columns") {
        jet::table_def def{"Wide", {}};
        for (int i = 0; i < 120; ++i) {
            const column_type t = i % 3 == 0 ? column_type::long_integer
                                  : i % 3 == 1 ? column_type::text : column_type::double_float;
            // The length goes to all three types, but only the text columns use it. The types
            // alternate, so each has 40 of the 120 columns.
            def.columns.push_back({"column_number_" + std::to_string(i), t, 20});
        }
        s.tables.push_back(random_table(def, 300, 5));
    } else if (name == "two tables, password") {
        // The non-ASCII letter checks that the password survives the way from the writer's UTF-8
        // string through the command line. agrees() gives it to jetdb only; the mdbtools programs
        // run without one.
        s.options.password = "pa55wörd";
        s.tables.push_back(random_table({"Customers", {{"id", column_type::long_integer},
                                                       {"name", column_type::text, 50},
                                                       {"since", column_type::date_time}}},
                                        500, 6));
        s.tables.push_back(random_table({"Orders", {{"customer", column_type::long_integer},
                                                    {"amount", column_type::currency},
                                                    {"paid", column_type::boolean},
                                                    {"comment", column_type::memo}}},
                                        2000, 7));
    } else if (name == "a table without rows") {
        // With no rows both exports must consist of the header alone; the second table holds a
        // single row.
        s.tables.push_back(random_table(every_type_table("Empty"), 0, 9));
        s.tables.push_back(random_table(every_type_table("One"), 1, 10));
    } else if (name == "demo, 100,000 rows") {
        s.demo = true;
        s.demo_rows = 100000;
        // Describes the table the demo writer makes. The rows stay empty, so its values are
        // compared between the two programs but not with written ones.
        s.tables.push_back({{"T_MSG", {{"id", column_type::long_integer},
                                       {"num", column_type::long_integer},
                                       {"msg", column_type::text, 255}}},
                            {}});
    } else if (name == "demo, default") {
        s.demo = true;
        s.tables.push_back({{"T_MSG", {{"id", column_type::long_integer},
                                       {"num", column_type::long_integer},
                                       {"msg", column_type::text, 255}}},
                            {}});
    }
    return s;
}

// Adds every table before the first row and keeps the returned ids in the order of s.tables, so
// ids[i] belongs to tables[i]. finish() comes last, once all rows are in. The demo has a writer of
// its own, with a fixed seed.
void write_shape(const shape& s, const QString& file)
{
    if (s.demo) {
        jet::write_demo_database(file.toStdString(), s.demo_rows, 42, s.options);
        return;
    }
    jet::database_writer w(file.toStdString(), s.options);
    std::vector<std::size_t> ids;
    for (const auto& t : s.tables)
        ids.push_back(w.add_table(t.def));
    for (std::size_t i = 0; i < s.tables.size(); ++i) {
        for (const auto& row : s.tables[i].rows)
            w.add_row(ids[i], row);
    }
    w.finish();
}

// For failure messages only. Quotes are shown, so an empty text appears as "" and a NULL as
// (empty). The cut after 80 bytes may split a character, which does no harm here.
QString show(const csv_field& f)
{
    QString t = QString::fromStdString(f.text.size() > 80 ? f.text.substr(0, 80) + "..." : f.text);
    return f.quoted ? "\"" + t + "\"" : t.isEmpty() ? QString("(empty)") : t;
}

// The quotes are the only difference between NULL and an empty value in jetdb's CSV, so the text
// alone must not be used to recognise NULL.
bool is_empty_field(const csv_field& f) { return !f.quoted && f.text.empty(); }

QString hex_upper(const std::string& bytes)
{
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex()).toUpper();
}

// Reduces a GUID to its digits, so that braces, case and the number of dashes do not count.
QString bare_hex(QString s)
{
    s.remove('{').remove('}').remove('-');
    return s.toUpper();
}

std::optional<QDateTime> parse_date_time(const std::string& text)
{
    // hh may be 24 in mdb-export's output: midnight of the next day.
    const QString t = QString::fromStdString(text);
    if (t.size() != 19 || t[10] != ' ')
        return std::nullopt;
    const QDate date = QDate::fromString(t.left(10), u"yyyy-MM-dd");
    bool ok = false;
    const int hours = t.mid(11, 2).toInt(&ok);
    // The hour is replaced by 00 because QTime refuses 24; it is added back below. For "1999-12-31
    // 24:00:00" rest is 00:00:00 and 24 * 3600 seconds lead to 2000-01-01 00:00:00.
    const QTime rest = QTime::fromString("00" + t.mid(13), u"HH:mm:ss");
    // Hour 24 is accepted only as exact midnight; 24:00:01 is an error, not a time of the next
    // day.
    if (!date.isValid() || !ok || !rest.isValid() || hours > 24 || (hours == 24 && rest != QTime(0, 0)))
        return std::nullopt;
    return QDateTime(date, QTime(0, 0)).addSecs(hours * 3600 + QTime(0, 0).secsTo(rest));
}

QString expected_date_text(double days)
{
    const double whole = std::floor(days);
    // Most seconds have no exact binary fraction of a day, so the product may fall just below a
    // whole number and must be rounded, not truncated. For 1.25, whole is 1 and seconds is 21600.
    const auto seconds = static_cast<int>(std::llround((days - whole) * 86400.0));
    return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(whole)), QTime(0, 0))
        .addSecs(seconds)
        .toString(u"yyyy-MM-dd HH:mm:ss");
}

QString expected_currency(std::int64_t units)
{
    // Negating as unsigned also works for the smallest int64, whose positive counterpart does not
    // fit in the signed type.
    const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    // The sign is written separately, since a whole part of 0 would lose it: -5 gives "-0.0005"
    // and -12345 gives "-1.2345".
    return QString::asprintf("%s%llu.%04llu", units < 0 ? "-" : "", static_cast<unsigned long long>(magnitude / 10000),
                             static_cast<unsigned long long>(magnitude % 10000));
}

QString printf_number(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf);
}

// Empty when jetdb's field agrees with what was written.
QString check_written(const csv_field& ours, const cell& written, column_type type)
{
    // NULL is settled first, because std::get on a cell without a value would throw in the cases
    // below.
    if (std::holds_alternative<std::monostate>(written))
        return is_empty_field(ours) ? QString() : "NULL expected";
    const QString text = QString::fromStdString(ours.text);
    switch (type) {
    case column_type::boolean:
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
        return text == QString::number(std::get<std::int64_t>(written)) ? QString() : "integer differs";
    case column_type::currency:
        return text == expected_currency(std::get<std::int64_t>(written)) ? QString() : "currency differs";
    case column_type::single_float: {
        float back = 0;
        const auto r = std::from_chars(ours.text.data(), ours.text.data() + ours.text.size(), back);
        // The whole field must be consumed, so trailing characters count as an error. Comparing
        // bits instead of values makes this an exact round trip, in which even -0 and 0 differ.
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
    case column_type::date_time:
        return text == expected_date_text(std::get<double>(written)) ? QString() : "date differs";
    case column_type::text:
    case column_type::memo: {
        const std::string& s = std::get<std::string>(written);
        // An empty string must have been written as "", for an unquoted empty field would read as
        // NULL. The same holds for empty byte values below.
        return ours.text == s && (!s.empty() || ours.quoted) ? QString() : "text differs";
    }
    case column_type::binary:
    case column_type::ole: {
        const std::string& s = std::get<std::string>(written);
        return text == hex_upper(s) && (!s.empty() || ours.quoted) ? QString() : "bytes differ";
    }
    case column_type::replication_id: {
        const auto b = reinterpret_cast<const uchar*>(std::get<std::string>(written).data());
        // The first three groups of a GUID are stored with the low byte first, the last eight
        // bytes in order: bytes 33 22 11 00 55 44 77 66 give {00112233-4455-6677-...}. The cast of
        // b[3] keeps the shift by 24 out of the sign bit of an int.
        const QUuid id(uint(b[0] | b[1] << 8 | b[2] << 16 | uint(b[3]) << 24), ushort(b[4] | b[5] << 8),
                       ushort(b[6] | b[7] << 8), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        return text == id.toString(QUuid::WithBraces).toUpper() ? QString() : "GUID differs";
    }
    default:
        // A type without a case fails the test instead of passing unchecked.
        return "type not written";
    }
}

// Empty when mdb-export's field holds the same value as jetdb's.
QString check_agrees(const csv_field& ours, const csv_field& theirs, column_type type)
{
    // The order of these three tests matters: NULL, then an empty value, then a field missing from
    // mdb-export only. The comparisons after them can rely on jetdb's field having content.
    if (is_empty_field(ours))
        return is_empty_field(theirs) ? QString() : "NULL in jetdb only";
    if (ours.quoted && ours.text.empty())
        return theirs.text.empty() ? QString() : "empty in jetdb only";
    // Binary is let through because a value starting with a zero byte leaves mdb-export's field
    // empty. The binary case below still rejects an empty field for any other value.
    if (is_empty_field(theirs) && type != column_type::binary)
        return "NULL in mdb-export only";
    const QString text = QString::fromStdString(theirs.text);
    switch (type) {
    case column_type::single_float: {
        float v = 0;
        // Read as a float, then widened for printf, so that the digits printed are those of the
        // stored single and not of jetdb's shorter decimal text.
        std::from_chars(ours.text.data(), ours.text.data() + ours.text.size(), v);
        return text == printf_number("%.8g", double(v)) ? QString() : "single differs";
    }
    case column_type::double_float: {
        double v = 0;
        std::from_chars(ours.text.data(), ours.text.data() + ours.text.size(), v);
        return text == printf_number("%.16g", v) ? QString() : "double differs";
    }
    case column_type::date_time: {
        const auto a = parse_date_time(ours.text);
        const auto b = parse_date_time(theirs.text);
        return a && b && *a == *b ? QString() : "date differs";
    }
    case column_type::binary:
    case column_type::ole: {
        std::string upto_zero = ours.text;
        // Steps by whole bytes of two digits, so "1001" is not cut at the zeros in its middle.
        // "41300042" becomes "4130", and "00FF" becomes empty. For OLE the condition ends the loop
        // at once and the full value is compared.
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
        constexpr std::size_t mdb_export_buffer = 200000;
        // The prefix must have 199,996 to 199,999 bytes: one byte below the buffer size, less up
        // to three for a character that did not fit. The 210,000-byte memo leaves 66,666 whole
        // characters, 199,998 bytes.
        if (ours.text.size() >= mdb_export_buffer)
            return theirs.text.size() < mdb_export_buffer && theirs.text.size() + 4 >= mdb_export_buffer
                           && ours.text.compare(0, theirs.text.size(), theirs.text) == 0
                       ? QString()
                       : "long text differs";
        return theirs.text == ours.text ? QString() : "text differs";
    }
    case column_type::replication_id: {
        // The hex digits decode to the characters of the GUID's text, not to its 16 raw bytes, so
        // the result still needs bare_hex().
        const QString decoded = QString::fromLatin1(QByteArray::fromHex(theirs.text.c_str()));
        return bare_hex(decoded) == bare_hex(QString::fromStdString(ours.text)) ? QString() : "GUID differs";
    }
    default:  // integers, currency
        return theirs.text == ours.text ? QString() : "value differs";
    }
}

} // namespace

// QtTest runs the private slots, and agrees() once for each row agrees_data() adds. As the class
// is declared in a .cpp file, its moc output has to be included at the end of that file.
class test_jetdb_mdbtools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void agrees_data();
    void agrees();

private:
    // Holds one database per shape for the whole run and is deleted together with the test object.
    QTemporaryDir dir_;
};

// A failure here makes QtTest skip all the shapes, so a missing program gives one clear message
// instead of an error in each row.
void test_jetdb_mdbtools::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(QFile::exists(jetdb), qPrintable(jetdb));
    QVERIFY2(!mdb_export.isEmpty() && QFile::exists(mdb_export), "mdb-export (mdbtools) is needed");
    QVERIFY2(!mdb_tables.isEmpty() && QFile::exists(mdb_tables), "mdb-tables (mdbtools) is needed");
}

void test_jetdb_mdbtools::agrees_data()
{
    // The column name must equal the variable in QFETCH. Each name is both the label in the test's
    // output and the key for make_shape().
    QTest::addColumn<QString>("shape");
    for (const char* name : {"every type", "every type, page key", "every type, Jet 3", "texts and memos", "many pages", "many columns",
                             "two tables, password", "a table without rows", "demo, default", "demo, 100,000 rows"})
        QTest::newRow(name) << QString(name);
}

void test_jetdb_mdbtools::agrees()
{
    QFETCH(QString, shape);
    // The keyword struct is needed because the local QString from QFETCH hides the type of the
    // same name.
    const struct shape s = make_shape(shape);
    QVERIFY(!s.tables.empty());
    // Works on a copy, since replace() changes the string in place and the name is still the
    // test's key. "demo, 100,000 rows" becomes demo_100_000_rows.mdb. Two shapes must not reduce
    // to the same file name.
    const QString file = dir_.filePath(QString(shape).replace(QRegularExpression("[^a-z0-9]+"), "_") + ".mdb");
    write_shape(s, file);

    QStringList password;
    if (!s.options.password.empty())
        password << "--password" << QString::fromStdString(s.options.password);

    const auto listed = run_process(jetdb, QStringList{"tables", file} + password);
    QCOMPARE(listed.exit_code, 0);
    const auto their_list = run_process(mdb_tables, {"-1", file});
    QCOMPARE(their_list.exit_code, 0);
    // The outputs are compared as raw bytes, so the names, their order and the line ends must all
    // agree, and system tables must not appear in only one list.
    QCOMPARE(listed.out, their_list.out);

    for (const table_spec& t : s.tables) {
        const QString table = QString::fromStdString(t.def.name);
        const auto ours = run_process(jetdb, QStringList{"export", file, table} + password);
        QVERIFY2(ours.exit_code == 0 && ours.err.isEmpty(), ours.err.constData());
        // Decoded on one thread or on several, the bytes and their order
        // are the same.
        for (const char* threads : {"1", "3"}) {
            const auto again = run_process(jetdb, QStringList{"export", file, table, "--threads", threads} + password);
            QVERIFY2(again.exit_code == 0 && again.err.isEmpty(), again.err.constData());
            QVERIFY2(again.out == ours.out, qPrintable(table + " differs on --threads " + threads));
        }
        // Both date options get the same format, so a date has the 19 characters parse_date_time()
        // requires whichever one mdb-export applies.
        const auto theirs = run_process(mdb_export, {"-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", "-b", "hex",
                                                     file, table});
        QVERIFY2(theirs.exit_code == 0, theirs.err.constData());

        const auto a = jetdb_test::parse_csv(ours.out.toStdString());
        const auto b = jetdb_test::parse_csv(theirs.out.toStdString());
        QVERIFY2(a.error.empty(), a.error.c_str());
        QVERIFY2(b.error.empty(), b.error.c_str());
        QVERIFY(!a.rows.empty());
        QCOMPARE(a.rows.size(), b.rows.size());
        // The extra row is the header. For the demo with default rows no number is known here, so
        // only the equality of both counts is checked.
        if (!s.demo)
            QCOMPARE(a.rows.size(), t.rows.size() + 1);
        else if (s.demo_rows > 0)
            QCOMPARE(a.rows.size(), s.demo_rows + 1);

        const std::size_t columns = t.def.columns.size();
        QCOMPARE(a.rows[0].size(), columns);
        for (std::size_t c = 0; c < columns; ++c) {
            QCOMPARE(a.rows[0][c].text, t.def.columns[c].name);
            QCOMPARE(b.rows[0][c].text, t.def.columns[c].name);
        }
        for (std::size_t r = 1; r < a.rows.size(); ++r) {
            // Checked before the cells are indexed: a short row would otherwise be read past its
            // end.
            QCOMPARE(a.rows[r].size(), columns);
            QCOMPARE(b.rows[r].size(), columns);
            for (std::size_t c = 0; c < columns; ++c) {
                const column_type type = t.def.columns[c].type;
                // The written value is looked at only when both programs agree, so a message from
                // check_agrees() takes precedence. The demo has no stored rows, and t.rows must
                // not be indexed for it.
                QString why = check_agrees(a.rows[r][c], b.rows[r][c], type);
                if (why.isEmpty() && !s.demo)
                    why = check_written(a.rows[r][c], t.rows[r - 1][c], type);
                if (!why.isEmpty()) {
                    // QFAIL returns from agrees(), so only the first difference of a shape is
                    // reported. The last four values go into a single arg() call because random
                    // texts may contain something like %5, which a later call would take for a
                    // placeholder.
                    QFAIL(qPrintable(QString("%1, row %2, column %3: %4: jetdb %5, mdb-export %6")
                                         .arg(table)
                                         .arg(r)
                                         .arg(QString::fromStdString(t.def.columns[c].name), why,
                                              show(a.rows[r][c]), show(b.rows[r][c]))));
                }
            }
        }
    }
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(test_jetdb_mdbtools)
#include "test_jetdb_mdbtools.moc"
