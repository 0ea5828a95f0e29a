// The JSON units of jetdb: string escapes and UTF-8, base64, the form of
// every column type, JSON Lines rows, and complex cells in JSON and CSV.

#include "batch_support.h"
#include "complex_fixture.h"
#include "csv.h"
#include "json.h"


#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using test_support::complex_fixture;
using test_support::string_sink;
using jet::column_type;

namespace {

std::string json_of_string(std::string_view s)
{
    std::string out(jetdb::json_string_room(s.size()), '\0');
    out.resize(static_cast<std::size_t>(jetdb::json_string(out.data(), s) - out.data()));
    return out;
}

// Works the same way for a value: json_size_limit gives the room and the returned end pointer the
// real length.
std::string json_of_value(const jet::value_view& v)
{
    std::string out(jetdb::json_size_limit(v), '\0');
    out.resize(static_cast<std::size_t>(jetdb::json_value(out.data(), v) - out.data()));
    return out;
}

// The escapes one byte at a time, as RFC 8259 lists them, for ASCII input.
std::string naive_json_string(std::string_view s)
{
    // A plain second implementation to compare with. It does not examine bytes from 0x80 up, so
    // malformed UTF-8 and the separators that json_string escapes would give different results;
    // its caller passes ASCII.
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

// Sets integer, real and bytes whatever the type, so that a test can put misleading values beside
// a NULL. The view points into b and owns nothing. Calls that pass {} work because the temporary
// lives to the end of the statement; a view kept longer needs a named array.
jet::value_view view(column_type t, bool null, std::int64_t i, double r, const QByteArray& b)
{
    jet::value_view v;
    v.type = t;
    v.null = null;
    v.integer = i;
    v.real = r;
    v.bytes = std::string_view(b.constData(), static_cast<std::size_t>(b.size()));
    return v;
}

} // namespace

// Goes from small units to large ones: strings, base64, single values, rows, a batch, then complex
// cells. The expected text comes from literals or from a plain reference such as naive_json_string
// or toBase64(), and Qt's parser checks in several tests that the result is JSON at all. The tests
// share no state, so their order does not matter.
class TestJetdbJson : public QObject {
    Q_OBJECT

private slots:
    void strings_data();
    void strings();
    void escapes_at_every_position();
    void output_is_valid_utf8_for_any_bytes();
    void base64_data();
    void base64();
    void values_data();
    void values();
    void rows_are_objects_keyed_in_column_order();
    void a_batch_is_written_as_its_values_one_by_one();
    void complex_cells_data();
    void complex_cells();
    void complex_cells_in_csv();
};

void TestJetdbJson::strings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray("") << QByteArray("\"\"");
    QTest::newRow("plain") << QByteArray("plain") << QByteArray("\"plain\"");
    QTest::newRow("quote and backslash") << QByteArray("say \"a\\b\"") << QByteArray("\"say \\\"a\\\\b\\\"\"");
    // JSON allows a bare slash, and DEL is not among the characters below 0x20 that it requires to
    // be escaped.
    QTest::newRow("slash and DEL as they are") << QByteArray("a/b\x7f") << QByteArray("\"a/b\x7f\"");
    QTest::newRow("short escapes") << QByteArray("\b\f\n\r\t") << QByteArray("\"\\b\\f\\n\\r\\t\"");
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("\"a\\u0000b\"");
    QTest::newRow("0x1f") << QByteArray("\x1f") << QByteArray("\"\\u001f\"");
    QTest::newRow("two-byte UTF-8") << QByteArray("caf\xc3\xa9") << QByteArray("\"caf\xc3\xa9\"");
    // Python's splitlines() breaks a line at U+0085, JavaScript's parsers
    // before ES2019 at U+2028 and U+2029.
    QTest::newRow("C1 control U+0085") << QByteArray("a\xc2\x85z") << QByteArray("\"a\\u0085z\"");
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8, so these are both ends of the range; C2 A0 in
    // the next row is the first character past it.
    QTest::newRow("first and last C1 controls") << QByteArray("\xc2\x80\xc2\x9f") << QByteArray("\"\\u0080\\u009f\"");
    QTest::newRow("no-break space after C1 as it is") << QByteArray("\xc2\xa0") << QByteArray("\"\xc2\xa0\"");
    QTest::newRow("line and paragraph separators") << QByteArray("\xe2\x80\xa8-\xe2\x80\xa9")
                                                   << QByteArray("\"\\u2028-\\u2029\"");
    // These neighbours of the two separators differ from them in the third byte alone, A7 and AA
    // against A8 and A9, so the first two bytes don't decide it.
    QTest::newRow("U+2027 and U+202A as they are") << QByteArray("\xe2\x80\xa7\xe2\x80\xaa")
                                                   << QByteArray("\"\xe2\x80\xa7\xe2\x80\xaa\"");
    QTest::newRow("C1 control in a run of CJK") << QByteArray("\xe4\xb8\xad\xc2\x85\xe6\x96\x87")
                                                << QByteArray("\"\xe4\xb8\xad\\u0085\xe6\x96\x87\"");
    // The separator starts at byte 16, right behind one full block of plain bytes.
    QTest::newRow("separator after sixteen plain bytes") << QByteArray("0123456789abcdef\xe2\x80\xa8")
                                                         << QByteArray("\"0123456789abcdef\\u2028\"");
    QTest::newRow("CJK") << QByteArray("\xe4\xb8\xad\xe6\x96\x87") << QByteArray("\"\xe4\xb8\xad\xe6\x96\x87\"");
    QTest::newRow("four-byte UTF-8") << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\"\xf0\x9f\x98\x80\"");
    QTest::newRow("largest code point") << QByteArray("\xf4\x8f\xbf\xbf") << QByteArray("\"\xf4\x8f\xbf\xbf\"");
    // U+FFFD in UTF-8. It replaces each bad byte, not each bad sequence, so one byte of input can
    // become three of output.
    const QByteArray fffd("\xef\xbf\xbd");
    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << "\"a" + fffd + "z\"";
    QTest::newRow("overlong NUL") << QByteArray("\xc0\x80") << "\"" + fffd + fffd + "\"";
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << "\"" + fffd + fffd + fffd + "\"";
    // ED A0 80 would be U+D800, half of a UTF-16 surrogate pair, which UTF-8 may not encode.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << "\"" + fffd + fffd + fffd + "\"";
    // F4 8F BF BF above is the last code point, U+10FFFF. F4 90 80 80 would be the one after it,
    // and all four bytes are replaced.
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\"" + fffd + fffd + fffd + fffd + "\"";
    QTest::newRow("byte 0xF5") << QByteArray("\xf5") << "\"" + fffd + "\"";
    // The text ends inside a three-byte character. The two bytes that are there are replaced one
    // by one, and the third must not be read from past the end.
    QTest::newRow("sequence cut at the end") << QByteArray("ab\xe4\xb8") << "\"ab" + fffd + fffd + "\"";
    // The literal is split because a is a hex digit and would be taken into the \xe4 escape. In
    // the output the a has to survive: a broken character does not swallow the byte behind it.
    QTest::newRow("sequence cut by ASCII") << QByteArray("\xe4" "a") << "\"" + fffd + "a\"";
    // 59 bytes: three blocks of sixteen and a rest of eleven.
    QTest::newRow("long plain text")
        << QByteArray("a much longer text that runs past sixteen bytes, twice over")
        << QByteArray("\"a much longer text that runs past sixteen bytes, twice over\"");
    QTest::newRow("UTF-8 after sixteen plain bytes")
        << QByteArray("0123456789abcdef\xe4\xb8\xad") << QByteArray("\"0123456789abcdef\xe4\xb8\xad\"");
}

void TestJetdbJson::strings()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(json_of_string(text.toStdString())), expected);
}

void TestJetdbJson::escapes_at_every_position()
{
    // Every byte that needs an escape at every position of texts around the
    // sixteen bytes looked at at once.
    for (int c = 0; c < 0x80; ++c) {
        // Leaves the 32 control characters, the quote and the backslash.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Lengths up to 40 cover texts below one block, of exactly one and two blocks, and with a
        // tail behind them. A text of length n has n positions, which makes 820 texts for each
        // character.
        for (std::size_t n = 1; n <= 40; ++n) {
            for (std::size_t at = 0; at < n; ++at) {
                std::string s(n, 'x');
                s[at] = static_cast<char>(c);
                QCOMPARE(json_of_string(s), naive_json_string(s));
            }
        }
    }
}

void TestJetdbJson::output_is_valid_utf8_for_any_bytes()
{
    test_support::random_source random(7);
    for (int round = 0; round < 2000; ++round) {
        // Lengths from 0 to 47 with a fixed seed, so the texts lie on both sides of one and two
        // blocks and a failure comes back on the next run.
        std::string s(random.next() % 48, '\0');
        for (char& ch : s)
            ch = static_cast<char>(random.next());
        const std::string out = json_of_string(s);
        QJsonParseError error{};
        // The brackets are needed because QJsonDocument takes an object or an array at the top
        // level, not a bare string.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + out + "]"), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        // Valid UTF-8 survives a round trip through UTF-16 unchanged.
        const QByteArray bytes = QByteArray::fromStdString(out);
        QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
        // And what was valid UTF-8 to begin with reads back as it was.
        const QByteArray input = QByteArray::fromStdString(s);
        // The round trip also serves as the test for valid input. Text with bad bytes comes back
        // with U+FFFD in their place and is left out, as it can't read back unchanged.
        if (QString::fromUtf8(input).toUtf8() == input)
            QCOMPARE(doc.array().at(0).toString().toUtf8(), input);
    }
}

void TestJetdbJson::base64_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // RFC 4648's test vectors, and every byte value.
    for (const char* s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
        QTest::newRow(s[0] ? s : "empty") << QByteArray(s);
    // 256 bytes are 85 groups of three and one byte over, which ends in ==; the 255 below divide
    // evenly and take no padding. The short texts, with lengths 0 to 6, cover each remainder at
    // least twice.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    QTest::newRow("every byte") << all;
    QTest::newRow("every byte but one") << all.left(255);
}

void TestJetdbJson::base64()
{
    QFETCH(QByteArray, bytes);
    // Size first, then a cut at the returned end, as for strings. A size larger than needed would
    // pass here; one too small would let base64 write past the buffer.
    std::string out(jetdb::base64_size(static_cast<std::size_t>(bytes.size())), '\0');
    out.resize(static_cast<std::size_t>(
        jetdb::base64(out.data(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        - out.data()));
    QCOMPARE(QByteArray::fromStdString(out), bytes.toBase64());
}

void TestJetdbJson::values_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("null");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("real");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    // Adds a row that is not NULL. The cases fill the one field that their type is written from
    // and pass 0 or {} for the others.
    const auto add = [](const char* name, column_type t, qint64 i, double r, QByteArray b, QByteArray expected) {
        QTest::newRow(name) << int(t) << false << i << r << b << expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    add("boolean true", column_type::boolean, 1, 0, {}, "true");
    add("boolean false", column_type::boolean, 0, 0, {}, "false");
    add("byte", column_type::byte, 255, 0, {}, "255");
    add("integer", column_type::integer, -32768, 0, {}, "-32768");
    add("long", column_type::long_integer, -2147483648LL, 0, {}, "-2147483648");
    // Currency is a whole number of ten-thousandths: -9223372036854775808 becomes
    // -922337203685477.5808. Quotes keep the digits for readers that turn JSON numbers into
    // doubles.
    add("currency is a string", column_type::currency, std::numeric_limits<qint64>::min(), 0, {},
        "\"-922337203685477.5808\"");
    // 0.1f widened to double is about 0.10000000149. The expected 0.1 is the shortest text that
    // reads back as the same float, so the value has to be formatted as a float.
    add("single", column_type::single_float, 0, double(0.1f), {}, "0.1");
    // JSON has no number for NaN or infinity, so they are written as strings. Further down, the
    // sign of a NaN is dropped while that of an infinity is kept.
    add("single NaN", column_type::single_float, 0, std::nan(""), {}, "\"NaN\"");
    add("single infinite", column_type::single_float, 0, inf, {}, "\"Infinity\"");
    add("double", column_type::double_float, 0, 1.0 / 3, {}, "0.3333333333333333");
    add("double with exponent", column_type::double_float, 0, 1e300, {}, "1e+300");
    add("double negative zero", column_type::double_float, 0, -0.0, {}, "-0");
    add("double NaN", column_type::double_float, 0, -std::nan(""), {}, "\"NaN\"");
    add("double minus infinity", column_type::double_float, 0, -inf, {}, "\"-Infinity\"");
    // The value counts days from 1899-12-30 with the time as the fraction: 36526 is 2000-01-01 and
    // .5 is noon.
    add("date/time", column_type::date_time, 0, 36526.5, {}, "\"2000-01-01 12:00:00\"");
    add("date/time with milliseconds", column_type::date_time, 0, 36526.5 + 0.66 / 86400, {},
        "\"2000-01-01 12:00:00.660\"");
    // A billion days is past the dates that can be written, so the number itself is given, still
    // as a string.
    add("date/time out of range", column_type::date_time, 0, 1e9, {}, "\"1e+09\"");
    // The integer counts steps of 100 ns from the start of year 1, so its last seven digits are
    // the fraction of the second: 1234567 gives .1234567.
    add("date/time extended", column_type::date_time_ext, 630823248001234567LL, 0, {},
        "\"2000-01-01 12:00:00.1234567\"");
    // Above 2^53 doubles can't hold each integer, so a reader that uses them would change this
    // number if it had no quotes.
    add("large number is a string", column_type::big_int, std::numeric_limits<qint64>::max(), 0, {},
        "\"9223372036854775807\"");
    add("text", column_type::text, 0, 0, "a\"b", "\"a\\\"b\"");
    add("memo", column_type::memo, 0, 0, "two\nlines", "\"two\\nlines\"");
    add("decimal is a string", column_type::decimal, 0, 0, "-12345678901234567890.1234",
        "\"-12345678901234567890.1234\"");
    // 00 FF 10 splits into the six-bit groups 0, 15, 60 and 16, which are A, P, 8 and Q. The
    // explicit length keeps the NUL at the start.
    add("binary", column_type::binary, 0, 0, QByteArray("\x00\xff\x10", 3), "\"AP8Q\"");
    add("binary empty", column_type::binary, 0, 0, {}, "\"\"");
    add("ole", column_type::ole, 0, 0, "foob", "\"Zm9vYg==\"");
    // The first three groups are stored little-endian and are turned round, so 00112233 becomes
    // 33221100; the last eight bytes keep their order.
    add("replication id", column_type::replication_id, 0, 0, QByteArray::fromHex("00112233445566778899aabbccddeeff"),
        "\"{33221100-5544-7766-8899-AABBCCDDEEFF}\"");
    add("complex without its values: the key", column_type::complex, 7, 0, {}, "7");
    // The fields hold 7, 7.0 and x instead of zeros, so code that looks at them before the null
    // flag gives something other than null.
    for (column_type t : {column_type::boolean, column_type::byte, column_type::integer, column_type::long_integer,
                          column_type::currency, column_type::single_float, column_type::double_float,
                          column_type::date_time, column_type::binary, column_type::text, column_type::ole,
                          column_type::memo, column_type::replication_id, column_type::decimal,
                          column_type::complex, column_type::big_int, column_type::date_time_ext}) {
        QTest::newRow(("NULL " + std::string(jet::type_name(t))).c_str())
            << int(t) << true << qint64(7) << 7.0 << QByteArray("x") << QByteArray("null");
    }
}

void TestJetdbJson::values()
{
    QFETCH(int, type);
    QFETCH(bool, null);
    QFETCH(qint64, integer);
    QFETCH(double, real);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    const std::string json = json_of_value(view(static_cast<column_type>(type), null, integer, real, bytes));
    QCOMPARE(QByteArray::fromStdString(json), expected);
    QJsonParseError error{};
    QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void TestJetdbJson::rows_are_objects_keyed_in_column_order()
{
    std::vector<jet::column> columns(3);
    columns[0].name = "id";
    columns[0].type = column_type::long_integer;
    // A name is escaped like a text: its quotes get backslashes and the CJK character stays as
    // UTF-8.
    columns[1].name = "say \"\xe4\xb8\xad\"";
    columns[1].type = column_type::text;
    columns[2].name = "ok";
    columns[2].type = column_type::boolean;
    string_sink sink;
    jetdb::jsonl_writer w(sink, columns);
    const QByteArray hi("hi");
    // Values carry no name, so they must come in column order, one for each column, with end_row()
    // behind the last. flush() comes before the sink is read, as text may still be in the writer.
    w.value(view(column_type::long_integer, false, 1, 0, {}));
    w.value(view(column_type::text, false, 0, 0, hi));
    w.value(view(column_type::boolean, false, 1, 0, {}));
    w.end_row();
    w.value(view(column_type::long_integer, true, 0, 0, {}));
    w.value(view(column_type::text, true, 0, 0, {}));
    w.value(view(column_type::boolean, false, 0, 0, {}));
    w.end_row();
    w.flush();
    QCOMPARE(QByteArray::fromStdString(sink.all()),
             QByteArray("{\"id\":1,\"say \\\"\xe4\xb8\xad\\\"\":\"hi\",\"ok\":true}\n"
                        "{\"id\":null,\"say \\\"\xe4\xb8\xad\\\"\":null,\"ok\":false}\n"));

    string_sink none;
    // A row without columns still gives a line, the empty object.
    const std::vector<jet::column> no_columns;
    jetdb::jsonl_writer empty(none, no_columns);
    empty.end_row();
    empty.flush();
    QCOMPARE(QByteArray::fromStdString(none.all()), QByteArray("{}\n"));
}

void TestJetdbJson::a_batch_is_written_as_its_values_one_by_one()
{
    const std::vector<jet::column> defs = test_support::every_type_columns();
    jet::row_batch batch;
    batch.reset(&defs);
    test_support::random_source random(42);
    const std::size_t rows = 300;
    test_support::add_random_rows(batch, defs, rows, random, 30);

    string_sink one_by_one;
    // The reference: the same batch through value() and end_row(), from a writer built with the
    // same arguments as the one below, so a difference points to rows().
    jetdb::jsonl_writer expected(one_by_one, defs, nullptr, 64);
    for (std::size_t r = 0; r < batch.row_count(); ++r) {
        for (std::size_t c = 0; c < batch.column_count(); ++c)
            expected.value(batch.value(r, c));
        expected.end_row();
    }
    expected.flush();

    string_sink whole;
    jetdb::jsonl_writer w(whole, defs, nullptr, 64);
    w.rows(batch);
    w.flush();
    const std::string written = whole.all();
    QCOMPARE(written, one_by_one.all());
    // Each write that reaches the sink has to end with a whole line, so that no row is split
    // between two writes.
    for (const std::string& block : whole.writes)
        QCOMPARE(block.back(), '\n');

    // Every line is an object with every column, in order.
    const QList<QByteArray> lines = QByteArray::fromStdString(written).split('\n');
    // 300 lines, each with its newline, split into 301 pieces; the last is empty and the loop
    // below stops before it.
    QCOMPARE(lines.size(), qsizetype(rows + 1));
    for (qsizetype i = 0; i < qsizetype(rows); ++i) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i], &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + ": " + lines[i]));
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().size(), qsizetype(defs.size()));
        // QJsonObject does not keep the order of the keys in the text, so the order is checked in
        // the raw line. Index 1 is right behind the opening brace.
        const qsizetype id = lines[i].indexOf("\"Long Integer\":");
        const qsizetype decimal = lines[i].indexOf("\"Decimal\":");
        QVERIFY(id == 1 && decimal > id);
    }
}

void TestJetdbJson::complex_cells_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("expected");
    const int multi = int(jet::complex_kind::multi_value);
    const int history = int(jet::complex_kind::version_history);
    QTest::newRow("multi-valued, two values") << multi << 1 << QByteArray("[\"red\",\"gr\\\"een\"]");
    QTest::newRow("multi-valued, one value") << multi << 2 << QByteArray("[\"blue\"]");
    // A key without items gives an empty array; null is kept for a cell that is itself NULL.
    QTest::newRow("multi-valued, a key without items") << multi << 3 << QByteArray("[]");
    QTest::newRow("version history")
        << history << 1
        << QByteArray("[{\"value\":\"first\",\"modified\":\"2000-01-01 12:00:00\"},"
                      "{\"value\":\"second\\nline\",\"modified\":\"2000-01-02 00:00:00\"}]");
    QTest::newRow("version history, a key without items") << history << 9 << QByteArray("[]");
}

void TestJetdbJson::complex_cells()
{
    QFETCH(int, kind);
    QFETCH(int, key);
    QFETCH(QByteArray, expected);
    // The two kinds need different columns, so the fixture is built in place in the branch that
    // applies and then lives to the end of the test.
    std::optional<complex_fixture> f;
    if (kind == int(jet::complex_kind::multi_value)) {
        // The last cell of each row is the key that the item belongs to. The item of key 2 stands
        // between the two of key 1, so items have to be picked by key while keeping their order.
        f.emplace(jet::complex_kind::multi_value, std::vector<jet::column_def>{{"Value", column_type::text, 40}},
                  std::vector<std::vector<jet::cell>>{{std::string("red"), std::int64_t{1}},
                                                      {std::string("blue"), std::int64_t{2}},
                                                      {std::string("gr\"een"), std::int64_t{1}}});
    } else {
        // The column names Text and Modified don't reach the JSON, which has the fixed names value
        // and modified. 36526.5 is noon on 2000-01-01 and 36527.0 the midnight after it.
        f.emplace(jet::complex_kind::version_history,
                  std::vector<jet::column_def>{{"Text", column_type::memo}, {"Modified", column_type::date_time}},
                  std::vector<std::vector<jet::cell>>{{std::string("first"), 36526.5, std::int64_t{1}},
                                                      {std::string("second\nline"), 36527.0, std::int64_t{1}}});
    }
    std::string out;
    jetdb::append_complex_json(out, *f->values, key);
    QCOMPARE(QByteArray::fromStdString(out), expected);

    // The same through a JSON Lines row.
    std::vector<jet::column> columns(1);
    columns[0].name = "c";
    columns[0].type = column_type::complex;
    // Sources are listed by column position. The pointer leads into f, so f has to stay alive
    // while the writer uses it.
    const jetdb::complex_sources sources{&*f->values};
    string_sink sink;
    jetdb::jsonl_writer w(sink, columns, &sources);
    w.value(view(column_type::complex, false, key, 0, {}));
    w.end_row();
    // The key has items here too, but the null flag wins and the cell is written as null.
    w.value(view(column_type::complex, true, key, 0, {}));
    w.end_row();
    w.flush();
    QCOMPARE(QByteArray::fromStdString(sink.all()), "{\"c\":" + expected + "}\n{\"c\":null}\n");
}

void TestJetdbJson::complex_cells_in_csv()
{
    complex_fixture f(jet::complex_kind::multi_value, {{"Value", column_type::long_integer}},
                      {{std::int64_t{10}, std::int64_t{1}}, {std::int64_t{-20}, std::int64_t{1}}});
    std::vector<jet::column> defs(2);
    defs[0].name = "id";
    defs[0].type = column_type::long_integer;
    defs[1].name = "values";
    defs[1].type = column_type::complex;
    jet::row_batch batch;
    batch.reset(&defs);
    // Each pair is a row's id and its key: key 1 has both items, key 5 has none. The third row,
    // added below, has a NULL cell.
    const std::int64_t keys[][2] = {{1, 1}, {2, 5}};
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 2; ++c)
            test_support::append_value(batch.values(c), r, view(defs[c].type, false, keys[r][c], 0, {}));
    test_support::append_value(batch.values(0), 2, view(column_type::long_integer, false, 3, 0, {}));
    test_support::append_value(batch.values(1), 2, view(column_type::complex, true, 0, 0, {}));
    batch.set_row_count(3);
    // The id column is not complex, so its place holds nullptr.
    const jetdb::complex_sources sources{nullptr, &*f.values};
    string_sink sink;
    jetdb::csv_writer w(sink);
    w.use_complex(&sources);
    w.rows(batch);
    w.flush();
    // The array with a comma needs quotes in CSV and [] does not. NULL is an empty field, which
    // tells it from a key without items.
    QCOMPARE(QByteArray::fromStdString(sink.all()), QByteArray("1,\"[10,-20]\"\n2,[]\n3,\n"));
}

QTEST_GUILESS_MAIN(TestJetdbJson)
#include "test_jetdb_json.moc"
