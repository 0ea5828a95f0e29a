// The writer checked against mdbtools: whatever we write, mdb-ver,
// mdb-tables, mdb-schema, mdb-count and mdb-export must read back as written.

#include "jet/demo.h"
#include "jet/writer.h"

#include "format.h"
#include "rc4.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <bit>
#include <cmath>
#include <functional>
#include <map>

using namespace jet;

namespace {

// A database to write: its tables and a generator for each row, so that the
// expected values are computed again when comparing instead of kept.
struct shape {
    create_options options;
    std::vector<table_def> tables;
    std::vector<std::size_t> row_counts;
    std::function<std::vector<cell>(std::size_t table, std::size_t row)> row;
    bool interleave = false;  // add rows to the tables in turn
    std::size_t min_pages = 0;  // the file must have at least this many pages
};

std::string repeat(std::string_view unit, std::size_t times)
{
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += unit;
    return s;
}

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

column_def decimal_column(const char* name, std::uint8_t precision, std::uint8_t scale)
{
    column_def c{name, column_type::decimal};
    c.precision = precision;
    c.scale = scale;
    return c;
}

table_def every_type_table(const char* name, bool jet3 = false)
{
    table_def t{name,
            {{"flag", column_type::boolean},
             {"small", column_type::byte},
             {"medium", column_type::integer},
             {"big", column_type::long_integer},
             {"money", column_type::currency},
             {"single", column_type::single_float},
             {"real", column_type::double_float},
             {"stamp", column_type::date_time},
             {"raw", column_type::binary, 16},
             {"label", column_type::text, 40},
             {"blob", column_type::ole},
             {"note", column_type::memo},
             {"guid", column_type::replication_id}}};
    if (!jet3) {  // Access 97 has no Decimal
        t.columns.push_back(decimal_column("amount", 18, 4));
        t.columns.push_back(decimal_column("huge", 28, 0));
    }
    return t;
}

// Row 0 holds nothing but NULLs; the others mix extremes and plain values.
std::vector<cell> every_type_row(std::size_t r, bool jet3)
{
    if (r == 0)
        return std::vector<cell>(jet3 ? 13 : 15);
    const auto i = static_cast<std::int64_t>(r);
    const std::uint64_t h = mix(r);
    std::vector<cell> v;
    v.emplace_back(std::int64_t(r % 2));
    v.emplace_back(r == 1 ? std::int64_t{255} : std::int64_t(h % 256));
    v.emplace_back(r == 1 ? std::int64_t{-32768} : r == 2 ? std::int64_t{32767} : i * 7 - 300);
    v.emplace_back(r == 1 ? std::int64_t{-2147483648LL} : r == 2 ? std::int64_t{2147483647} : i * 100003);
    v.emplace_back(r == 1 ? std::int64_t{-1} : i * 123456789 - 5000);
    v.emplace_back(r == 1 ? 1.5 : static_cast<double>(static_cast<float>(i) / 3.0f));
    v.emplace_back(r == 1 ? 1e300 : r == 2 ? -0.1 : static_cast<double>(i) / 7.0);
    // Eighths of a day are exact in binary, so the expected clock time is too.
    v.emplace_back(36526.0 + static_cast<double>(i * 37) + static_cast<double>(r % 8) / 8.0);
    // No NUL byte: mdb-export ends a Binary value at the first one.
    v.emplace_back(r % 5 == 0 ? cell{} : cell{std::string("\x01\x7f\xfe\xff", 4) + std::string(r % 12, 'b')});
    v.emplace_back(r == 1   ? std::string("a\"b,c\nd")
                   : jet3   ? "Gr\xc3\xbc\xc3\x9f" "e " + std::to_string(r) + " \xe2\x82\xac"
                   : r == 2 ? std::string("\xe4\xb8\xad\xe6\x96\x87 ") + std::to_string(r)
                            : "Gr\xc3\xbc\xc3\x9f" "e " + std::to_string(r));
    v.emplace_back(r % 3 == 0 ? std::string(r * 40, static_cast<char>(r)) : std::string());
    v.emplace_back(r % 4 == 1 ? cell{} : cell{repeat("memo ", r * 30)});
    std::string guid(16, '\0');
    for (int k = 0; k < 16; ++k)
        guid[k] = static_cast<char>(h >> (k % 8 * 8));
    v.emplace_back(guid);
    if (!jet3) {
        if (r == 1)
            v.emplace_back(std::string("-99999999999999.9999"));
        else if (r % 3 == 0)
            v.emplace_back(std::int64_t(-static_cast<std::int64_t>(r)));
        else
            v.emplace_back(std::to_string(h % 1000000) + "." + std::to_string(r % 100));
        v.emplace_back(r == 1 ? std::string("9999999999999999999999999999") : std::to_string(h) + std::to_string(r));
    }
    return v;
}

// Values of the sizes that take each of the long value paths: in the row,
// one LVAL record, a chain of LVAL pages; compressed text and UCS-2.
std::vector<cell> memo_row(std::size_t r)
{
    static const std::vector<std::size_t> lengths = {0, 1, 20, 31, 32, 33, 60, 200, 1024, 1025, 2040, 2041, 4100, 30000};
    const std::size_t n = lengths[r % lengths.size()];
    std::string latin;
    for (std::size_t k = 0; k < n; ++k)
        latin += static_cast<char>('a' + (k + r) % 26);
    std::string cjk = repeat("\xe6\xb1\x89", n / 2);  // 汉
    std::string blob;
    for (std::size_t k = 0; k < n * 2; ++k)
        blob += static_cast<char>(mix(k + r));
    return {static_cast<std::int64_t>(r), latin, cjk, blob};
}

// A table of random columns and rows drawn from a seed: the same every run.
shape random_shape(std::uint64_t seed, bool jet3)
{
    auto draw = [state = seed * 1000003]() mutable { return mix(state++); };
    shape s;
    s.options.format = jet3 ? file_format::jet3 : file_format::jet4;
    table_def t{"Random " + std::to_string(seed), {}};
    const column_type types[] = {column_type::boolean, column_type::byte, column_type::integer,
                                 column_type::long_integer, column_type::currency, column_type::single_float,
                                 column_type::double_float, column_type::date_time, column_type::binary,
                                 column_type::text, column_type::ole, column_type::memo,
                                 column_type::replication_id, column_type::decimal};
    const std::size_t ncols = 1 + draw() % 30;
    for (std::size_t c = 0; c < ncols; ++c) {
        column_def col{"c" + std::to_string(c), types[draw() % (jet3 ? 13 : 14)]};
        col.length = static_cast<std::uint16_t>(1 + draw() % 255);
        col.precision = static_cast<std::uint8_t>(1 + draw() % 28);
        col.scale = static_cast<std::uint8_t>(draw() % (col.precision + 1u));
        t.columns.push_back(col);
    }
    s.tables = {t};
    s.row_counts = {draw() % 400};
    s.row = [t, seed, jet3](std::size_t, std::size_t r) {
        std::uint64_t k = mix(seed ^ (r * 0x9E37));
        const auto d = [&k] { return mix(k++); };
        // Characters mdbtools shows as they are: no surrogates, and for Jet 3
        // only those of its code page.
        static const char* const pieces[] = {"a", "Z", "0", " ", ",", "\"", "\n", "\xc3\xa9", "\xe2\x82\xac"};
        static const char* const wide[] = {"\xe4\xb8\xad", "\xce\xa9", "\xd0\x96"};
        const auto text = [&](std::size_t chars) {
            std::string out;
            for (std::size_t i = 0; i < chars; ++i)
                out += !jet3 && d() % 4 == 0 ? wide[d() % 3] : pieces[d() % 9];
            return out;
        };
        std::vector<cell> v;
        for (const column_def& c : t.columns) {
            if (d() % 7 == 0) {
                v.emplace_back();
                continue;
            }
            const auto length = [&](std::size_t most) {
                const std::uint64_t pick = d() % 4;
                return static_cast<std::size_t>(pick == 0 ? most : pick == 1 ? 0 : d() % (most + 1));
            };
            switch (c.type) {
            case column_type::boolean: v.emplace_back(static_cast<std::int64_t>(d() % 2)); break;
            case column_type::byte: v.emplace_back(static_cast<std::int64_t>(d() % 256)); break;
            case column_type::integer: v.emplace_back(static_cast<std::int64_t>(d() % 65536) - 32768); break;
            case column_type::long_integer: v.emplace_back(static_cast<std::int64_t>(static_cast<std::int32_t>(d()))); break;
            case column_type::currency: v.emplace_back(static_cast<std::int64_t>(d()) / 1000); break;
            case column_type::single_float: v.emplace_back(static_cast<double>(static_cast<float>(static_cast<std::int32_t>(d())) / 1024.0f)); break;
            case column_type::double_float: v.emplace_back(static_cast<double>(static_cast<std::int64_t>(d())) / 3.0); break;
            // mdb-export shows dates before 1899-12-30 or much past 4000 wrongly.
            case column_type::date_time: v.emplace_back(static_cast<double>(d() % 700000) + static_cast<double>(d() % 8) / 8.0); break;
            case column_type::binary: {
                std::string b(length(c.length), '\x01');
                for (auto& ch : b)
                    ch = static_cast<char>(1 + d() % 255);
                v.emplace_back(b);
                break;
            }
            case column_type::text: v.emplace_back(text(length(c.length))); break;
            case column_type::memo: v.emplace_back(text(length(d() % 2 ? 100 : 5000))); break;
            case column_type::ole: v.emplace_back(std::string(length(d() % 2 ? 100 : 9000), static_cast<char>(d()))); break;
            case column_type::replication_id: {
                std::string g(16, '\0');
                for (auto& ch : g)
                    ch = static_cast<char>(d());
                v.emplace_back(g);
                break;
            }
            case column_type::decimal: {
                std::string digits;
                const std::size_t n = d() % (c.precision + 1u);
                for (std::size_t i = 0; i < n; ++i)
                    digits += static_cast<char>('0' + d() % 10);
                if (digits.empty())
                    digits = "0";
                if (c.scale > 0 && digits.size() > c.scale)
                    digits.insert(digits.size() - c.scale, ".");
                else if (c.scale > 0)
                    digits = "0." + std::string(c.scale - digits.size(), '0') + digits;
                v.emplace_back((d() % 2 ? "-" : "") + digits);
                break;
            }
            }
        }
        return v;
    };
    return s;
}

std::map<QString, shape> shapes()
{
    std::map<QString, shape> s;
    s["every type with NULLs"] = {{}, {every_type_table("Every")}, {40}, [](std::size_t, std::size_t r) {
                                      return every_type_row(r, false);
                                  }};
    s["CJK and long text"] = {{},
                              {{"T_MSG",
                                {{"id", column_type::long_integer},
                                 {"num", column_type::long_integer},
                                 {"msg", column_type::text, 255}}}},
                              {300},
                              [](std::size_t, std::size_t r) {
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
                                  return std::vector<cell>{static_cast<std::int64_t>(r),
                                                           static_cast<std::int64_t>(mix(r) % 1000000),
                                                           texts[r % texts.size()]};
                              }};
    s["memo and OLE of every size"] = {{},
                                       {{"Notes",
                                         {{"id", column_type::long_integer},
                                          {"latin", column_type::memo},
                                          {"cjk", column_type::memo},
                                          {"blob", column_type::ole}}}},
                                       {60},
                                       [](std::size_t, std::size_t r) { return memo_row(r); }};
    // Far more data pages than one inline usage map covers.
    s["100000 rows"] = {{},
                        {{"T_MSG",
                          {{"id", column_type::long_integer},
                           {"num", column_type::long_integer},
                           {"msg", column_type::text, 255}}}},
                        {100000},
                        [](std::size_t, std::size_t r) {
                            return std::vector<cell>{static_cast<std::int64_t>(r + 1),
                                                     static_cast<std::int64_t>(mix(r) % 100000),
                                                     "message number " + std::to_string(r) + " "
                                                         + repeat("\xe6\xb6\x88", r % 7)};
                        },
                        false,
                        // An inline map of 64 bytes covers 472 pages.
                        1000};
    // Memos of 1025 characters are stored as UCS-2 (2050 bytes), one to a
    // page: the table's maps then span more pages than one bitmap page maps.
    shape spread;
    spread.tables = {{"Spread", {{"id", column_type::long_integer}, {"m", column_type::memo}}}};
    spread.row_counts = {33000};
    spread.row = [](std::size_t, std::size_t r) -> std::vector<cell> {
        return {static_cast<std::int64_t>(r), std::string(1025, static_cast<char>('a' + r % 26))};
    };
    spread.min_pages = 32737;
    s["more pages than one bitmap page maps"] = spread;
    shape two;
    two.tables = {{"Left", {{"id", column_type::long_integer}, {"name", column_type::text, 100}}},
                  {"Right", {{"when", column_type::date_time}, {"note", column_type::memo}, {"n", column_type::integer}}},
                  {"Nothing", {{"x", column_type::double_float}}}};
    two.row_counts = {3000, 2000, 0};
    two.interleave = true;
    two.row = [](std::size_t t, std::size_t r) -> std::vector<cell> {
        if (t == 0)
            return {static_cast<std::int64_t>(r), "left " + std::to_string(r) + repeat(" pad", r % 20)};
        return {40000.0 + static_cast<double>(r) / 4.0, r % 9 == 0 ? cell{} : cell{repeat("right ", r % 50)},
                static_cast<std::int64_t>(r % 30000)};
    };
    s["three tables written in turn"] = two;
    shape pw = s["CJK and long text"];
    pw.options.password = "Geheimnis";
    pw.row_counts = {50};
    s["password"] = pw;
    shape key = s["every type with NULLs"];
    key.options.database_key = 0x2A5F09C3;
    s["page encoding key"] = key;
    shape wide;
    table_def w{"Wide", {}};
    for (int c = 0; c < 200; ++c) {
        const column_type types[] = {column_type::long_integer, column_type::text, column_type::double_float,
                                     column_type::boolean, column_type::memo};
        w.columns.push_back({"column_with_a_long_name_" + std::to_string(c), types[c % 5], 10});
    }
    wide.tables = {w};
    wide.row_counts = {30};
    wide.row = [](std::size_t, std::size_t r) {
        std::vector<cell> v;
        for (int c = 0; c < 200; ++c) {
            if ((static_cast<std::size_t>(c) + r) % 11 == 0 && c % 5 != 3) {
                v.emplace_back();
                continue;
            }
            switch (c % 5) {
            case 0: v.emplace_back(static_cast<std::int64_t>(r * 1000 + static_cast<std::size_t>(c))); break;
            case 1: v.emplace_back("r" + std::to_string(r) + "c" + std::to_string(c)); break;
            case 2: v.emplace_back(static_cast<double>(c) + 0.25); break;
            case 3: v.emplace_back(static_cast<std::int64_t>((r + static_cast<std::size_t>(c)) % 2)); break;
            default: v.emplace_back(std::string(static_cast<std::size_t>(c % 7), 'm')); break;
            }
        }
        return v;
    };
    s["200 columns"] = wide;
    shape jet3;
    jet3.options.format = file_format::jet3;
    jet3.tables = {every_type_table("Every", true),
                   {"Long rows",
                    {{"id", column_type::long_integer},
                     {"a", column_type::text, 255},
                     {"b", column_type::text, 255},
                     {"c", column_type::text, 255},
                     {"m", column_type::memo}}}};
    jet3.row_counts = {30, 40};
    jet3.row = [](std::size_t t, std::size_t r) -> std::vector<cell> {
        if (t == 0)
            return every_type_row(r, true);
        // Rows past 256 bytes need the Jet 3 jump table.
        return {static_cast<std::int64_t>(r), repeat("a", r * 6 % 256), r % 3 == 0 ? cell{} : cell{repeat("b", r * 13 % 256)},
                repeat("c", 255 - r % 10), repeat("memo ", r * 20)};
    };
    s["Jet 3"] = jet3;
    shape jet3_key = jet3;
    jet3_key.options.database_key = 0x01020304;
    jet3_key.options.password = "Kennwort";
    s["Jet 3 with password and page key"] = jet3_key;
    // The usage map rows no longer fit page 1, the catalog takes several pages.
    shape many;
    for (int t = 0; t < 80; ++t)
        many.tables.push_back({"Table " + std::to_string(t),
                               {{"n", column_type::integer}, {"memo", column_type::memo}, {"ole", column_type::ole}}});
    many.row_counts.assign(80, 0);
    for (std::size_t t = 0; t < 80; ++t)
        many.row_counts[t] = t % 4;
    many.interleave = true;
    many.row = [](std::size_t t, std::size_t r) -> std::vector<cell> {
        return {static_cast<std::int64_t>(t * 10 + r), repeat("memo ", t * r * 3), std::string(t * r, '\x01')};
    };
    s["80 tables"] = many;
    // Short memos that would not all fit in the row together.
    shape memos;
    memos.tables = {{"Memos", {}}};
    for (int c = 0; c < 80; ++c)
        memos.tables[0].columns.push_back({"m" + std::to_string(c), column_type::memo});
    memos.row_counts = {12};
    memos.row = [](std::size_t, std::size_t r) {
        std::vector<cell> v;
        for (std::size_t c = 0; c < 80; ++c)
            v.emplace_back(r % 2 == 0 ? std::string(60, static_cast<char>('a' + c % 26)) : std::string(c % 3, 'z'));
        return v;
    };
    s["80 short memos in one row"] = memos;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        s[QString("random Jet 4 table %1").arg(seed)] = random_shape(seed, false);
        s[QString("random Jet 3 table %1").arg(seed)] = random_shape(seed, true);
    }
    return s;
}

void write_shape(const shape& s, const QString& file)
{
    database_writer w(file.toStdString(), s.options);
    std::vector<std::size_t> ids;
    for (const auto& t : s.tables)
        ids.push_back(w.add_table(t));
    if (s.interleave) {
        const std::size_t most = *std::max_element(s.row_counts.begin(), s.row_counts.end());
        for (std::size_t r = 0; r < most; ++r)
            for (std::size_t t = 0; t < s.tables.size(); ++t)
                if (r < s.row_counts[t])
                    w.add_row(ids[t], s.row(t, r));
    } else {
        for (std::size_t t = 0; t < s.tables.size(); ++t)
            for (std::size_t r = 0; r < s.row_counts[t]; ++r)
                w.add_row(ids[t], s.row(t, r));
    }
    w.finish();
}

struct run_result {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

run_result run(const char* program, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromUtf8(program), args);
    run_result r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// RFC 4180 as mdb-export writes it, one row at a time so that a large
// export is never held twice; visit returns false to stop.
void for_each_csv_row(const QByteArray& bytes, const std::function<bool(const QStringList&)>& visit)
{
    QStringList row;
    QByteArray field;
    bool quoted = false;
    bool pending = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        pending = true;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            field.clear();
        } else if (c == '\n') {
            row << QString::fromUtf8(field);
            field.clear();
            pending = false;
            if (!visit(row))
                return;
            row.clear();
        } else {
            field += c;
        }
    }
    if (pending) {
        row << QString::fromUtf8(field);
        visit(row);
    }
}

QList<QStringList> parse_csv(const QByteArray& bytes)
{
    QList<QStringList> rows;
    for_each_csv_row(bytes, [&](const QStringList& row) {
        rows << row;
        return true;
    });
    return rows;
}

QString hex(std::string_view bytes)
{
    return QString::fromLatin1(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toUpper());
}

// mdb-export shows a Replication ID as braced text, the first three groups
// little-endian and the last eight bytes in one group, and -b hex turns that
// text to hex as well.
QString guid_as_exported(std::string_view b)
{
    const auto u = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(b[static_cast<std::size_t>(i)])); };
    const QString text = QString::asprintf("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}", u(3),
                                           u(2), u(1), u(0), u(5), u(4), u(7), u(6), u(8), u(9), u(10), u(11), u(12),
                                           u(13), u(14), u(15));
    return hex(text.toStdString());
}

// Decimal text as mdb-export prints it: every digit of the scale, no sign
// for zero.
QString decimal_text(const cell& v, unsigned scale)
{
    std::string in = std::holds_alternative<std::int64_t>(v) ? std::to_string(std::get<std::int64_t>(v))
                                                             : std::get<std::string>(v);
    const bool negative = !in.empty() && in[0] == '-';
    if (!in.empty() && (in[0] == '-' || in[0] == '+'))
        in.erase(0, 1);
    const auto dot = in.find('.');
    std::string whole = in.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : in.substr(dot + 1);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty())
        whole = "0";
    fraction.resize(scale, '0');
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    return QString::fromStdString((negative && !zero ? "-" : "") + whole + (scale ? "." + fraction : ""));
}

QString date_text(double days)
{
    auto day = static_cast<std::int64_t>(std::floor(days));
    const auto secs = static_cast<std::int64_t>(std::llround((days - static_cast<double>(day)) * 86400.0));
    // Civil date of a day count (from 1970-01-01; Jet counts from 1899-12-30).
    std::int64_t z = day - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    return QString::asprintf("%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                             static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(secs / 3600),
                             static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
}

// Whether mdb-export's field agrees with the value written; why says what
// was expected when not.
bool agrees(const column_def& col, const cell& v, const QString& got, QString& why)
{
    const auto expect = [&](const QString& want) {
        why = "expected \"" + want.left(80) + "\"";
        return got == want;
    };
    if (std::holds_alternative<std::monostate>(v))
        return expect(col.type == column_type::boolean ? "0" : "");
    switch (col.type) {
    case column_type::boolean:
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
        return expect(QString::number(std::get<std::int64_t>(v)));
    case column_type::currency: {
        const std::int64_t x = std::get<std::int64_t>(v);
        const std::uint64_t a = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
        return expect(QString(x < 0 ? "-" : "") + QString::number(a / 10000) + "."
                      + QString::number(a % 10000).rightJustified(4, '0'));
    }
    case column_type::single_float:
    case column_type::double_float: {
        const double want = col.type == column_type::single_float ? static_cast<float>(std::get<double>(v))
                                                                  : std::get<double>(v);
        bool ok = false;
        const double read = got.toDouble(&ok);
        why = "expected about " + QString::number(want, 'g', 17);
        const double tolerance = col.type == column_type::single_float ? 1e-7 : 1e-15;
        return ok && std::fabs(read - want) <= tolerance * std::max(1.0, std::fabs(want));
    }
    case column_type::date_time:
        return expect(date_text(std::get<double>(v)));
    case column_type::binary:
    case column_type::ole:
        return expect(hex(std::get<std::string>(v)));
    case column_type::replication_id:
        return expect(guid_as_exported(std::get<std::string>(v)));
    case column_type::text:
    case column_type::memo:
        return expect(QString::fromStdString(std::get<std::string>(v)));
    case column_type::decimal:
        return expect(decimal_text(v, col.scale));
    }
    why = "a type the test does not know";
    return false;
}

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
    }
    return "?";
}

QStringList lines(const QByteArray& out)
{
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

QByteArray read_all(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class test_writer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {MDB_EXPORT, MDB_VER, MDB_TABLES, MDB_SCHEMA, MDB_COUNT})
            if (QString(tool).isEmpty() || QString(tool).endsWith("NOTFOUND"))
                QSKIP("mdbtools is not installed; the test command installs it");
    }

    void mdbtools_reads_what_we_write_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto& [name, s] : shapes())
            QTest::newRow(name.toUtf8().constData()) << name;
    }

    void mdbtools_reads_what_we_write()
    {
        QFETCH(QString, name);
        const shape s = shapes().at(name);
        QTemporaryDir dir;
        const QString file = dir.filePath("shape.mdb");
        write_shape(s, file);
        const bool jet3 = s.options.format == file_format::jet3;
        QVERIFY(QFileInfo(file).size() >= static_cast<qint64>(s.min_pages * (jet3 ? 2048 : 4096)));

        const auto ver = run(MDB_VER, {file});
        QCOMPARE(ver.code, 0);
        QCOMPARE(QString::fromUtf8(ver.out).trimmed(), QString(jet3 ? "JET3" : "JET4"));

        QStringList want;
        for (const auto& t : s.tables)
            want << QString::fromStdString(t.name);
        auto tables = run(MDB_TABLES, {"-1", file});
        QCOMPARE(tables.code, 0);
        QStringList got = lines(tables.out);
        got.sort();
        want.sort();
        QCOMPARE(got, want);
        tables = run(MDB_TABLES, {"-S", "-1", file});
        got = lines(tables.out);
        got.sort();
        want << "MSysObjects";
        want.sort();
        QCOMPARE(got, want);

        for (std::size_t t = 0; t < s.tables.size(); ++t) {
            const table_def& def = s.tables[t];
            const QString table = QString::fromStdString(def.name);

            const auto schema = run(MDB_SCHEMA, {"-T", table, file});
            QCOMPARE(schema.code, 0);
            const QString text = QString::fromUtf8(schema.out);
            const qsizetype at = text.indexOf("CREATE TABLE [" + table + "]");
            QVERIFY2(at >= 0, qPrintable(text));
            QStringList column_lines;
            for (const QString& line : text.mid(at).split('\n'))
                if (line.trimmed().startsWith('['))
                    column_lines << line.trimmed();
            QCOMPARE(column_lines.size(), static_cast<qsizetype>(def.columns.size()));
            for (std::size_t c = 0; c < def.columns.size(); ++c) {
                const QString expected = "[" + QString::fromStdString(def.columns[c].name) + "]\t\t\t"
                    + schema_type(def.columns[c]);
                QString line = column_lines[static_cast<qsizetype>(c)];
                if (line.endsWith(','))
                    line.chop(1);
                QCOMPARE(line.trimmed(), expected);
            }

            const auto count = run(MDB_COUNT, {file, table});
            QCOMPARE(count.code, 0);
            QCOMPARE(QString::fromUtf8(count.out).trimmed(), QString::number(s.row_counts[t]));

            const auto exported = run(MDB_EXPORT, {"-T", "%Y-%m-%d %H:%M:%S", "-b", "hex", file, table});
            QCOMPARE(exported.code, 0);
            QStringList header;
            for (const auto& c : def.columns)
                header << QString::fromStdString(c.name);
            // mdb-export follows the pages in file order, which for one
            // writer is the order the rows went in.
            std::size_t r = 0;
            QString failure;
            for_each_csv_row(exported.out, [&](const QStringList& fields) {
                if (r == 0) {
                    if (fields != header)
                        failure = "header: " + fields.join(',');
                } else if (r > s.row_counts[t]) {
                    failure = "more rows than written";
                } else if (fields.size() != static_cast<qsizetype>(def.columns.size())) {
                    failure = QString("row %1 has %2 fields").arg(r - 1).arg(fields.size());
                } else {
                    const std::vector<cell> v = s.row(t, r - 1);
                    for (std::size_t c = 0; c < def.columns.size() && failure.isEmpty(); ++c) {
                        QString why;
                        const QString& field = fields[static_cast<qsizetype>(c)];
                        if (!agrees(def.columns[c], v[c], field, why))
                            failure = QString("%1 row %2 column %3: got \"%4\", %5")
                                          .arg(table)
                                          .arg(r - 1)
                                          .arg(QString::fromStdString(def.columns[c].name), field.left(80), why);
                    }
                }
                ++r;
                return failure.isEmpty();
            });
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(r, s.row_counts[t] + 1);
        }
    }

    // Page 0 as Jet keeps it: the header region RC4'd under the fixed key,
    // the password masked with the creation date's day number.
    void password_in_the_header_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("jet3");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("ascii") << QString("Geheimnis") << false;
        QTest::newRow("twenty characters") << QString("abcdefghijklmnopqrst") << false;
        QTest::newRow("non-Latin") << QString::fromUtf8("\xe5\xaf\x86\xe7\xa0\x81pw") << false;
        QTest::newRow("Jet 3") << QString("secret") << true;
    }

    void password_in_the_header()
    {
        QFETCH(QString, password);
        QFETCH(bool, jet3);
        QTemporaryDir dir;
        const QString file = dir.filePath("pw.mdb");
        create_options o;
        o.password = password.toStdString();
        o.format = jet3 ? file_format::jet3 : file_format::jet4;
        const double before = 25569.0 + static_cast<double>(QDateTime::currentSecsSinceEpoch() - 1) / 86400.0;
        {
            database_writer w(file.toStdString(), o);
            const auto t = w.add_table({"T_MSG", {{"id", column_type::long_integer}}});
            for (std::int64_t i = 0; i < 24; ++i)
                w.add_row(t, std::vector<cell>{i});
            w.finish();
        }
        const double after = 25569.0 + static_cast<double>(QDateTime::currentSecsSinceEpoch() + 1) / 86400.0;

        QByteArray page = read_all(file).left(jet3 ? 2048 : 4096);
        QCOMPARE(page.size(), jet3 ? 2048 : 4096);
        auto* p = reinterpret_cast<std::uint8_t*>(page.data());
        QCOMPARE(QByteArray(page.constData() + 4, 15), QByteArray("Standard Jet DB"));
        QCOMPARE(p[0x14], std::uint8_t(jet3 ? 0 : 1));
        detail::rc4_apply(detail::header_rc4_key,
                          std::span<std::uint8_t>(p + detail::header_offset,
                                                  jet3 ? detail::jet3_header_length : detail::jet4_header_length));
        QCOMPARE(QByteArray(page.constData() + detail::database_key_offset, 4), QByteArray(4, 0));
        QByteArray stored;
        if (jet3) {
            stored = QByteArray(page.constData() + detail::password_offset, 20);
            QCOMPARE(stored, password.toLatin1().leftJustified(20, '\0'));
        } else {
            std::uint64_t bits = 0;
            for (int i = 7; i >= 0; --i)
                bits = bits << 8 | p[detail::jet4_creation_date_offset + static_cast<std::size_t>(i)];
            const double created = std::bit_cast<double>(bits);
            QVERIFY2(created >= before && created <= after, qPrintable(QString::number(created, 'f', 6)));
            const auto day = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
            QByteArray expected(40, '\0');
            for (qsizetype i = 0; i < password.size(); ++i) {
                expected[2 * i] = static_cast<char>(password[i].unicode() & 0xFF);
                expected[2 * i + 1] = static_cast<char>(password[i].unicode() >> 8);
            }
            for (int i = 0; i < 40; ++i)
                expected[i] = static_cast<char>(expected[i] ^ static_cast<char>(day >> (8 * (i % 4))));
            QCOMPARE(QByteArray(page.constData() + detail::password_offset, 40), expected);
        }
        // mdbtools does not ask for the password, so it still reads the rows.
        QCOMPARE(QString::fromUtf8(run(MDB_COUNT, {file, "T_MSG"}).out).trimmed(), QString("24"));
    }

    void never_replaces_a_file_unasked_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("appears_while_writing");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("exists") << false << false << false;
        QTest::newRow("exists, overwrite") << true << false << true;
        QTest::newRow("appears while writing") << false << true << false;
        QTest::newRow("appears while writing, overwrite") << true << true << true;
    }

    void never_replaces_a_file_unasked()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, appears_while_writing);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString file = dir.filePath("there.mdb");
        const QByteArray original = "not a database, and it must stay";
        const auto put_original = [&] {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(original);
        };
        if (!appears_while_writing)
            put_original();
        create_options o;
        o.overwrite = overwrite;
        QString message;
        try {
            database_writer w(file.toStdString(), o);
            const auto t = w.add_table({"T", {{"id", column_type::long_integer}}});
            w.add_row(t, std::vector<cell>{std::int64_t{7}});
            if (appears_while_writing)
                put_original();
            w.finish();
        } catch (const error& e) {
            message = QString::fromUtf8(e.what());
        }
        if (replaced) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QCOMPARE(QString::fromUtf8(run(MDB_EXPORT, {file, "T"}).out), QString("id\n7\n"));
        } else {
            QVERIFY2(message.contains(file) && message.contains("file exists"), qPrintable(message));
            QCOMPARE(read_all(file), original);
        }
        QCOMPARE(entries(dir.path()), QStringList{"there.mdb"});
    }

    void leaves_nothing_behind_on_failure_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("never finished") << 0;
        QTest::newRow("finish after a moved-from writer") << 1;
        QTest::newRow("a rejected row, then abandoned") << 2;
        QTest::newRow("folder missing") << 3;
        QTest::newRow("target is a folder") << 4;
    }

    void leaves_nothing_behind_on_failure()
    {
        QFETCH(int, failure);
        QTemporaryDir dir;
        QString file = dir.filePath("gone.mdb");
        QStringList expected_entries;
        QString message;
        try {
            if (failure == 3)
                file = dir.filePath("missing/gone.mdb");
            if (failure == 4) {
                QVERIFY(QDir(dir.path()).mkdir("gone.mdb"));
                expected_entries << "gone.mdb";
            }
            create_options o;
            o.overwrite = failure == 4;
            database_writer w(file.toStdString(), o);
            const auto t = w.add_table({"T", {{"m", column_type::memo}}});
            for (int i = 0; i < 50; ++i)
                w.add_row(t, std::vector<cell>{repeat("long value ", 1000)});
            if (failure == 1) {
                database_writer other = std::move(w);
                w.finish();
            }
            if (failure == 2)
                w.add_row(t, std::vector<cell>{std::int64_t{1}});
        } catch (const error& e) {
            message = QString::fromUtf8(e.what());
        }
        if (failure != 0)
            QVERIFY2(!message.isEmpty(), "expected an error");
        QCOMPARE(entries(dir.path()), expected_entries);
        if (failure == 4)
            QVERIFY(QFileInfo(file).isDir());
    }

    void rejects_what_does_not_fit_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        // Columns: 0 id Long, 1 msg Text 255, 2 b Byte, 3 i Integer, 4 f Boolean,
        // 5 raw Binary 10, 6 g Replication ID, 7 s Single, 8 m Memo, 9 d Decimal 6,2.
        QTest::newRow("text too long") << 1 << 0 << "text value of 300 characters does not fit column msg (Text 255)";
        QTest::newRow("text into Long") << 0 << 1 << "column id (Long Integer) of table T_MSG takes an integer, not a string";
        QTest::newRow("real into Long") << 0 << 2 << "takes an integer, not a real number";
        QTest::newRow("integer into Text") << 1 << 3 << "column msg (Text 255) of table T_MSG takes text, not an integer";
        QTest::newRow("Long overflow") << 0 << 4 << "value 2147483648 does not fit column id (Long Integer)";
        QTest::newRow("Byte overflow") << 2 << 5 << "value 256 does not fit column b (Byte)";
        QTest::newRow("Byte negative") << 2 << 6 << "value -1 does not fit column b (Byte)";
        QTest::newRow("Integer overflow") << 3 << 7 << "value 32768 does not fit column i (Integer)";
        QTest::newRow("Boolean 2") << 4 << 8 << "value 2 does not fit column f (Boolean)";
        QTest::newRow("Binary too long") << 5 << 9 << "binary value of 11 bytes does not fit column raw (Binary 10)";
        QTest::newRow("GUID of 15 bytes") << 6 << 10 << "takes 16 bytes, not 15";
        QTest::newRow("Single overflow") << 7 << 11 << "does not fit column s (Single)";
        QTest::newRow("malformed UTF-8") << 1 << 12 << "text for column msg is not valid UTF-8";
        QTest::newRow("real into Memo") << 8 << 2 << "column m (Memo) of table T_MSG takes text, not a real number";
        QTest::newRow("Decimal: too many decimals") << 9 << 13 << "\"1.234\" does not fit column d (Decimal 6,2) of table T_MSG: more than 2 digits after the point";
        QTest::newRow("Decimal: too many digits") << 9 << 14 << "more than 6 digits";
        QTest::newRow("Decimal: integer too big") << 9 << 7 << "\"32768\" does not fit column d (Decimal 6,2)";
        QTest::newRow("Decimal: not a number") << 9 << 15 << "not a decimal number";
        QTest::newRow("Decimal: a real number") << 9 << 2 << "takes decimal text or an integer, not a real number";
    }

    void rejects_what_does_not_fit()
    {
        QFETCH(int, column);
        QFETCH(int, value);
        QFETCH(QString, message);
        const std::vector<cell> bad = {repeat("x", 300),
                                       std::string("1"),
                                       2.5,
                                       std::int64_t{1},
                                       std::int64_t{2147483648LL},
                                       std::int64_t{256},
                                       std::int64_t{-1},
                                       std::int64_t{32768},
                                       std::int64_t{2},
                                       std::string(11, 'r'),
                                       std::string(15, 'g'),
                                       1e39,
                                       std::string("\xc3\x28"),
                                       std::string("1.234"),
                                       std::string("-00012345.6"),
                                       std::string("1.2.3")};
        QTemporaryDir dir;
        const QString file = dir.filePath("fit.mdb");
        database_writer w(file.toStdString());
        const auto t = w.add_table({"T_MSG",
                                    {{"id", column_type::long_integer},
                                     {"msg", column_type::text, 255},
                                     {"b", column_type::byte},
                                     {"i", column_type::integer},
                                     {"f", column_type::boolean},
                                     {"raw", column_type::binary, 10},
                                     {"g", column_type::replication_id},
                                     {"s", column_type::single_float},
                                     {"m", column_type::memo},
                                     decimal_column("d", 6, 2)}});
        const std::vector<cell> good = {std::int64_t{1}, std::string("ok"), std::int64_t{255},
                                        std::int64_t{-32768}, std::int64_t{1}, std::string(10, 'r'),
                                        std::string(16, 'g'), 3.0e38, repeat("long ", 500),
                                        std::string("-9999.99")};
        w.add_row(t, good);
        std::vector<cell> row = good;
        row[static_cast<std::size_t>(column)] = bad[static_cast<std::size_t>(value)];
        try {
            w.add_row(t, row);
            QFAIL("the row was taken");
        } catch (const error& e) {
            const QString what = QString::fromUtf8(e.what());
            QVERIFY2(what.startsWith(file + ": ") && what.contains(message), qPrintable(what));
        }
        // A rejected row leaves no trace: the writer goes on.
        w.add_row(t, good);
        w.finish();
        QCOMPARE(QString::fromUtf8(run(MDB_COUNT, {file, "T_MSG"}).out).trimmed(), QString("2"));
        const auto rows = parse_csv(run(MDB_EXPORT, {file, "T_MSG"}).out);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2][8], QString::fromStdString(repeat("long ", 500)));
    }

    void rejects_bad_definitions_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("text length 0") << 0 << "the length must be 1 to 255";
        QTest::newRow("text length 256") << 1 << "the length must be 1 to 255";
        QTest::newRow("same column twice") << 2 << "two columns are named ID";
        QTest::newRow("same table twice") << 3 << "there is already a table named T";
        QTest::newRow("catalog name") << 4 << "there is already a table named MSysObjects";
        QTest::newRow("no columns") << 5 << "a table needs at least one column";
        QTest::newRow("256 columns") << 6 << "256 columns; a table holds at most 255";
        QTest::newRow("empty name") << 7 << "table name is empty";
        QTest::newRow("name with a dot") << 8 << "contains a character Jet does not allow";
        QTest::newRow("table after rows") << 9 << "tables must all be added before the first row";
        QTest::newRow("row too long for a page") << 10 << "does not fit a page of table T";
        QTest::newRow("wrong value count") << 11 << "a row of table T needs 1 values, not 2";
        QTest::newRow("no such table") << 12 << "there is no table number 5";
        QTest::newRow("Decimal precision 29") << 13 << "a Decimal needs a precision of 1 to 28 and a scale of 0 to the precision";
        QTest::newRow("Decimal scale past precision") << 16 << "a Decimal needs a precision of 1 to 28";
        QTest::newRow("Decimal in Jet 3") << 17 << "Jet 3 has no Decimal columns";
        QTest::newRow("a row after finish") << 14 << "the database is already finished";
        QTest::newRow("table number past any") << 15 << "there is no table number 18446744073709551615";
        // The names that the reader would take for one another.
        QTest::newRow("Greek columns differing in case") << 18 << QString::fromUtf8("two columns are named σigma");
        QTest::newRow("Cyrillic tables differing in case") << 19
                                                          << QString::fromUtf8("there is already a table named Ёжик");
        QTest::newRow("Latin Extended-A columns differing in case") << 20
                                                                    << QString::fromUtf8("two columns are named łódź");
    }

    void rejects_bad_definitions()
    {
        QFETCH(int, which);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath("def.mdb");
        QString what;
        try {
            create_options o;
            if (which == 17)
                o.format = file_format::jet3;
            database_writer w(file.toStdString(), o);
            if (which == 17)
                w.add_table({"X", {decimal_column("d", 10, 2)}});
            const table_def plain{"T", {{"id", column_type::long_integer}}};
            std::vector<cell> one{std::int64_t{1}};
            switch (which) {
            case 0: w.add_table({"X", {{"t", column_type::text, 0}}}); break;
            case 1: w.add_table({"X", {{"t", column_type::text, 256}}}); break;
            case 2: w.add_table({"X", {{"id", column_type::long_integer}, {"ID", column_type::text}}}); break;
            case 3: w.add_table(plain); w.add_table({"t", {{"x", column_type::byte}}}); break;
            case 4: w.add_table({"msysobjects", {{"x", column_type::byte}}}); break;
            case 5: w.add_table({"X", {}}); break;
            case 6: {
                table_def many{"X", {}};
                for (int i = 0; i < 256; ++i)
                    many.columns.push_back({"c" + std::to_string(i), column_type::byte});
                w.add_table(many);
                break;
            }
            case 7: w.add_table({"", {{"x", column_type::byte}}}); break;
            case 8: w.add_table({"a.b", {{"x", column_type::byte}}}); break;
            case 9: w.add_row(w.add_table(plain), one); w.add_table({"Y", {{"x", column_type::byte}}}); break;
            case 10: {
                table_def t{"T", {}};
                std::vector<cell> row;
                for (int i = 0; i < 9; ++i) {
                    t.columns.push_back({"c" + std::to_string(i), column_type::text, 255});
                    row.emplace_back(repeat("\xe4\xb8\xad", 255));
                }
                w.add_row(w.add_table(t), row);
                break;
            }
            case 11: w.add_row(w.add_table(plain), std::vector<cell>{std::int64_t{1}, std::int64_t{2}}); break;
            case 12: w.add_table(plain); w.add_row(5, one); break;
            case 13: w.add_table({"X", {decimal_column("d", 29, 0)}}); break;
            case 16: w.add_table({"X", {decimal_column("d", 5, 6)}}); break;
            case 15: w.add_table(plain); w.add_row(static_cast<std::size_t>(-1), one); break;
            case 18: w.add_table({"X", {{"Σigma", column_type::byte}, {"σigma", column_type::byte}}}); break;
            case 19: w.add_table({"Ёжик", {{"x", column_type::byte}}}); w.add_table({"ёЖИК", {{"x", column_type::byte}}}); break;
            case 20: w.add_table({"X", {{"ŁÓDŹ", column_type::byte}, {"łódź", column_type::byte}}}); break;
            case 14: {
                const auto t = w.add_table(plain);
                w.finish();
                w.add_row(t, one);
                break;
            }
            }
        } catch (const error& e) {
            what = QString::fromUtf8(e.what());
        }
        QVERIFY2(what.startsWith(file + ": ") && what.contains(message), qPrintable(what));
        QCOMPARE(entries(dir.path()), which == 14 ? QStringList{"def.mdb"} : QStringList());
    }

    void rejects_bad_passwords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("jet3");
        QTest::addColumn<QString>("message");
        QTest::newRow("21 characters") << QString(21, 'p') << false << "the password has 21 characters; Jet allows at most 20";
        QTest::newRow("Jet 3, not in its code page") << QString::fromUtf8("\xe5\xaf\x86") << true
                                                     << "outside the Jet 3 code page";
    }

    void rejects_bad_passwords()
    {
        QFETCH(QString, password);
        QFETCH(bool, jet3);
        QFETCH(QString, message);
        QTemporaryDir dir;
        create_options o;
        o.password = password.toStdString();
        o.format = jet3 ? file_format::jet3 : file_format::jet4;
        try {
            database_writer w(dir.filePath("p.mdb").toStdString(), o);
            QFAIL("the password was taken");
        } catch (const error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        QCOMPARE(entries(dir.path()), QStringList());
    }

    void demo_database_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<quint64>("seed");
        QTest::newRow("default set") << 0 << quint64(1);
        QTest::newRow("default set, other seed") << 0 << quint64(99);
        QTest::newRow("one row") << 1 << quint64(5);
        QTest::newRow("5000 rows") << 5000 << quint64(5);
        QTest::newRow("5000 rows, other seed") << 5000 << quint64(6);
    }

    void demo_database()
    {
        QFETCH(int, rows);
        QFETCH(quint64, seed);
        QTemporaryDir dir;
        const QString a = dir.filePath("a.mdb");
        const QString b = dir.filePath("b.mdb");
        const QString c = dir.filePath("c.mdb");
        write_demo_database(a.toStdString(), static_cast<std::size_t>(rows), seed);
        write_demo_database(b.toStdString(), static_cast<std::size_t>(rows), seed);
        write_demo_database(c.toStdString(), static_cast<std::size_t>(rows), seed + 1);
        QCOMPARE(lines(run(MDB_TABLES, {"-1", a}).out), QStringList{"T_MSG"});
        const QString schema = QString::fromUtf8(run(MDB_SCHEMA, {"-T", "T_MSG", a}).out);
        QVERIFY2(schema.contains(QRegularExpression(R"(\[id\]\s+Long Integer,\s+\[num\]\s+Long Integer,\s+\[msg\]\s+Text \(255\))")),
                 qPrintable(schema));
        const QByteArray export_a = run(MDB_EXPORT, {a, "T_MSG"}).out;
        const QList<QStringList> table = parse_csv(export_a);
        const int expected_rows = rows == 0 ? 24 : rows;
        QCOMPARE(table.size(), expected_rows + 1);
        bool chinese = false;
        bool english = false;
        int empty = 0;
        for (int r = 1; r <= expected_rows; ++r) {
            QCOMPARE(table[r].size(), 3);
            QCOMPARE(table[r][0], QString::number(r));
            bool ok = false;
            QVERIFY(table[r][1].toInt(&ok) >= 0 && ok);
            const QString& msg = table[r][2];
            QVERIFY(msg.size() <= 255);
            empty += msg.isEmpty();
            chinese = chinese || msg.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
            english = english || msg.contains(QRegularExpression("^[A-Za-z]+ [A-Za-z]+"));
        }
        if (rows == 0 || rows > 100) {
            QVERIFY(chinese);
            QVERIFY(english);
        }
        if (rows == 0)
            QCOMPARE(empty, 1);
        // The same seed gives the same rows; another seed other numbers.
        QCOMPARE(run(MDB_EXPORT, {b, "T_MSG"}).out, export_a);
        QVERIFY(run(MDB_EXPORT, {c, "T_MSG"}).out != export_a);
    }
};

QTEST_GUILESS_MAIN(test_writer)
#include "test_writer.moc"
