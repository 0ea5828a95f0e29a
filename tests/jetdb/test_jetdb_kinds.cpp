// Columns whose stored type is not what they hold, through every output:
// calculated columns read as their ResultType, and a column of a type code
// the engine does not know, read as its raw bytes with one notice. The
// file is one our writer makes, its definition then changed as Access 2010
// stores such columns.

#include "files.h"
#include "file/format.h"
#include "process_runner.h"
#include "reader_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using jet::cell;
using jet::column_type;
using test_support::run_process;

namespace {

const QString jetdb = QStringLiteral(JETDB_BINARY);
// Compared with the whole of stderr, so a second line fails the test too. Two rows hold a value in
// u, yet one line is expected for the run.
const QString notice = "jetdb: table \"K\", column \"u\": unknown type 0x46, written as its raw bytes\n";

std::string bytes_of(std::initializer_list<int> values)
{
    // Each int is narrowed to one char, so 0xFF can be written without a cast, and a zero byte is
    // kept like the others.
    std::string s;
    for (const int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// A calculated value in Access's wrapping: 16 bytes, the length, the
// value, 3 bytes.
std::string wrapped(const std::string& value)
{
    // The length goes least significant byte first. For the single byte FF the result is 16 zeros,
    // 01 00 00 00, FF and 3 zeros, 24 bytes in all.
    std::string w(16, '\0');
    for (int i = 0; i < 4; ++i)
        w.push_back(static_cast<char>(value.size() >> (8 * i)));
    return w + value + std::string(3, '\0');
}

// A calculated Decimal: length, scale, sign, then two 64-bit words of
// magnitude, the most significant first, each little-endian.
std::string calc_decimal(std::uint64_t low, int scale, bool negative)
{
    // The 18 counts what follows the two length bytes: scale, sign and 16 bytes of magnitude. The
    // high word is left zero, so a magnitude must fit in 64 bits. 12345 with scale 3 stands for
    // 12.345, its low word starting 39 30.
    std::string v = bytes_of({18, 0, scale, negative ? 0x80 : 0}) + std::string(8, '\0');
    for (int i = 0; i < 8; ++i)
        v.push_back(static_cast<char>(low >> (8 * i)));
    return wrapped(v);
}

QString sqlite_rows(const QString& path, const char* sql)
{
    // A NULL column comes out as an empty string, and a file or query that fails gives an empty
    // result, which then fails the caller's comparison.
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(s); ++c)
                    out += (c ? "|" : "") + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
                out += '\n';
            }
        // The statement has to go before the connection: sqlite3_close refuses to close while one
        // is still open.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

} // namespace

class TestJetdbKinds : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, which all read the file it leaves. The rows are written as plain
    // Binary values; afterwards only the column definitions are patched, so the stored bytes stay
    // as given here.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath("kinds.accdb");
        // b: a Boolean computed over an Integer, as the definition stores
        // it; d: a Decimal; u: the unknown code 0x46. Written as Binary
        // columns among the variable-length ones, then retyped.
        test_support::table_rows t{{"K",
                                    {{"id", column_type::long_integer},
                                     {"b", column_type::binary, 255},
                                     {"d", column_type::binary, 255},
                                     {"u", column_type::binary, 255},
                                     {"t", column_type::text, 20}}},
                                   {}};
        // The expression disagrees with the stored values on purpose of the check: [id]>1 is false
        // for id 1, where b stores FF, and true for id 2, where b stores 00. The outputs expected
        // below follow the stored bytes.
        const auto result = [](int type) {
            jet::property e{"Expression", column_type::memo, 0, 0.0, "[id]>1"};
            return std::vector<jet::property>{e, {"ResultType", column_type::byte, type, 0.0, {}}};
        };
        // The indexes follow the column list above: 1 is b, 2 is d. The properties must be in
        // place before write_shape, which puts them in the file.
        t.def.columns[1].properties = result(0x01);
        t.def.columns[2].properties = result(0x10);
        t.rows.push_back({cell{std::int64_t{1}}, cell{wrapped(bytes_of({0xFF}))}, cell{calc_decimal(12345, 3, false)},
                          cell{bytes_of({0x01, 0x02})}, cell{std::string("a")}});
        t.rows.push_back({cell{std::int64_t{2}}, cell{wrapped(bytes_of({0x00}))}, cell{calc_decimal(5, 0, true)},
                          cell{bytes_of({0xFF})}, cell{std::string("b")}});
        // NULL in all columns but id, so that the calculated and unknown types are also read where
        // there is no value to unwrap.
        t.rows.push_back({cell{std::int64_t{3}}, cell{}, cell{}, cell{}, cell{}});
        jet::create_options options;
        options.format = jet::file_format::ace14;
        test_support::write_shape(file_.toStdString(), {options, {t}});
        std::uint32_t tdef = 0;
        {
            // The inner block closes the database before the file is read and rewritten as plain
            // bytes; only the page number of K's definition is kept.
            const auto db = jet::database::open(file_.toStdString());
            tdef = test_support::definition_page(db, "K");
        }
        auto bytes = test_support::read_bytes(file_.toStdString());
        namespace fmt = jet::detail;
        const auto& lay = fmt::jet4_layout;
        const auto retype = [&](std::size_t column, std::uint8_t type, std::uint8_t ext, std::uint16_t length) {
            // Page start, then the fixed part, then one block per column. Nothing is added for
            // indexes, as K declares none; giving K an index would call for a new look at this
            // sum.
            const std::size_t block = tdef * lay.page_size + lay.first_real_index + column * lay.column_size;
            // 0x09 is the Binary type the column was written with, so a wrong address shows here
            // before a byte is changed. A mismatch leaves only the lambda, with the failure
            // recorded.
            QCOMPARE(static_cast<int>(bytes[block + lay.col_type]), 0x09);
            bytes[block + lay.col_type] = type;
            bytes[block + fmt::jet4_col_ext_flags] = ext;
            bytes[block + lay.col_length] = static_cast<std::uint8_t>(length);
            bytes[block + lay.col_length + 1] = static_cast<std::uint8_t>(length >> 8);
        };
        // The definition says 0x03 while ResultType says 0x01, and the outputs must follow
        // ResultType. For d, 43 is the size of a wrapped Decimal: 16 + 4 + 20 + 3.
        retype(1, 0x03, fmt::column_calculated, 39);
        retype(2, 0x10, fmt::column_calculated, 43);
        retype(3, 0x46, 0, 255);
        test_support::write_bytes(file_.toStdString(), bytes);
    }

    void export_as_csv()
    {
        const auto r = run_process(jetdb, {"export", file_, "K"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(QString::fromUtf8(r.err), notice);
        // Unknown bytes are written as hex digits, Booleans as 1 and 0, and NULL as an empty
        // field.
        QCOMPARE(r.out, QByteArray("id,b,d,u,t\n1,1,12.345,0102,a\n2,0,-5,FF,b\n3,,,,\n"));
    }

    void export_as_json_lines()
    {
        const auto r = run_process(jetdb, {"export", file_, "K", "--format", "jsonl"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(QString::fromUtf8(r.err), notice);
        // Here the unknown bytes are base64, 01 02 giving AQI= and FF giving /w==, and the Decimal
        // is a string, not a JSON number.
        QCOMPARE(r.out, QByteArray("{\"id\":1,\"b\":true,\"d\":\"12.345\",\"u\":\"AQI=\",\"t\":\"a\"}\n"
                                   "{\"id\":2,\"b\":false,\"d\":\"-5\",\"u\":\"/w==\",\"t\":\"b\"}\n"
                                   "{\"id\":3,\"b\":null,\"d\":null,\"u\":null,\"t\":null}\n"));
    }

    // The result type, and a blob for the unknown; a calculated Boolean may
    // be NULL.
    void schema_data()
    {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("columns");
        // The comma straight after each type is part of the match, so a NOT NULL or a default
        // added there would fail the test.
        QTest::newRow("sqlite") << "sqlite" << "\"b\" INTEGER,\n    \"d\" TEXT,\n    \"u\" BLOB,";
        QTest::newRow("postgres") << "postgres" << "\"b\" boolean,\n    \"d\" numeric,\n    \"u\" bytea,";
        QTest::newRow("mysql") << "mysql" << "\"b\" BOOLEAN,\n    \"d\" DECIMAL(56,28),\n    \"u\" LONGBLOB,";
    }

    void schema()
    {
        QFETCH(QString, dialect);
        QFETCH(QString, columns);
        const auto r = run_process(jetdb, {"schema", file_, "--dialect", dialect});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(QString::fromUtf8(r.err), notice);
        QVERIFY2(QString::fromUtf8(r.out).contains(columns), r.out.constData());
    }

    void into_sqlite()
    {
        const QString out = dir_.filePath("kinds.sqlite");
        const auto r = run_process(jetdb, {"sqlite", file_, out});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(QString::fromUtf8(r.err), notice);
        // An empty cell could be NULL or an empty text, and hex() of NULL is empty too, so typeof
        // is selected for b and u to tell them apart.
        QCOMPARE(sqlite_rows(out, "SELECT id, typeof(b), b, d, typeof(u), hex(u) FROM K ORDER BY id"),
                 QString("1|integer|1|12.345|blob|0102\n2|integer|0|-5|blob|FF\n3|null|||null|\n"));
    }

private:
    QTemporaryDir dir_;
    QString file_;
};

QTEST_GUILESS_MAIN(TestJetdbKinds)
#include "test_jetdb_kinds.moc"
