// The reader's interface: the catalog, names, passwords, the snapshot, and
// that reading neither writes nor locks.
#include "file/format.h"
#include "reader_fixture.h"

#include "jet/value_text.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using test_support::error_of;
using test_support::table_rows;
using jet::cell;
using jet::column_type;
namespace fs = std::filesystem;

namespace {

// Row i holds id = i, num = 3 * i and a text made from i, with a requested length of 20 to 59.
// Several tests use an id as an index into rows, so the id has to stay equal to the row's
// position. Calling this twice with the same count is expected to give equal tables: table_lookup
// writes one and compares with another.
table_rows msg_table(std::size_t rows)
{
    table_rows t{{"T_MSG",
                  {{"id", column_type::long_integer}, {"num", column_type::long_integer}, {"msg", column_type::text, 255}}},
                 {}};
    // For example, row 41 gets id 41, num 123 and a text of requested length 21 (20 + 41 % 40).
    for (std::size_t i = 0; i < rows; ++i)
        t.rows.push_back({cell{static_cast<std::int64_t>(i)}, cell{static_cast<std::int64_t>(i * 3)},
                          cell{test_support::sample_text(20 + i % 40, i, i % 2 == 0)}});
    return t;
}

// One Integer column n and two rows, 1 and 2: enough to tell that the right table was found when
// only its name matters.
table_rows small_table(const std::string& name)
{
    return {{name, {{"n", column_type::integer}}}, {{cell{std::int64_t{1}}}, {cell{std::int64_t{2}}}}};
}

// Takes ints, so that values such as 0xFF can be written in the braces without a narrowing error
// where char is signed. Bytes are pushed one by one, so zeros are kept and do not end the string.
std::string bytes_of(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// A calculated column's stored value: its result's bytes in Access's
// wrapping (16 bytes, the length, the bytes, 3 bytes).
std::string wrapped(const std::string& result)
{
    // The whole is 23 bytes longer than the result. A Long of 4 bytes becomes 16 zeros, 04 00 00
    // 00, the 4 bytes and 3 zeros, 27 in all; the damage cases cut or misstate this shape.
    std::string w(16, '\x00');
    const auto n = static_cast<std::uint32_t>(result.size());
    for (int i = 0; i < 4; ++i)
        w.push_back(static_cast<char>(n >> (8 * i)));
    return w + result + std::string(3, '\x00');
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table first, and the slot of the same name without the suffix then runs once for each
// row of it. The slots share one object and so one directory, dir_, which is removed when the
// object is destroyed.
class TestReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Files made through here stay in the shared directory until the end, so the rows of one
    // data-driven test meet the same file again and must either reuse it or overwrite it. Names
    // given here must end in .mdb, since the last test checks the extension of whatever lies in
    // the directory.
    fs::path file(const char* name) const { return dir_.filePath(name).toStdString(); }

private slots:
    void catalog()
    {
        // The four names mix upper and lower case, CJK and accented letters, and are not in sorted
        // order.
        const fs::path path = file("catalog.mdb");
        test_support::write_shape(path, {{}, {small_table("Zeta"), small_table("alpha"), small_table("数据表"),
                                       small_table("Ünïcode")}});
        const auto db = jet::database::open(path);
        QCOMPARE(db.path(), path);
        QCOMPARE(db.format(), jet::file_format::jet4);
        const std::vector<std::string> user = {"Zeta", "alpha", "数据表", "Ünïcode"};
        // A comparison of whole vectors: the names come back in the order the tables were written,
        // with their case kept and no system table among them. Sorting in table_names would put
        // alpha before Zeta and fail here.
        QCOMPARE(db.table_names(), user);
        const auto all = db.table_names(true);
        QVERIFY(std::find(all.begin(), all.end(), "MSysObjects") != all.end());
        for (const auto& name : user)
            QVERIFY(std::find(all.begin(), all.end(), name) != all.end());
        // The other direction: a name in the full list that is not one of the four must start with
        // MSys, so nothing unexpected is listed.
        for (const auto& name : all)
            QVERIFY2(std::find(user.begin(), user.end(), name) != user.end() || name.rfind("MSys", 0) == 0,
                     name.c_str());
    }

    void system_table_reads()
    {
        const fs::path path = file("system.mdb");
        test_support::write_shape(path, {{}, {small_table("first"), small_table("second")}});
        const auto db = jet::database::open(path);
        // The catalog is itself a table and is read through the ordinary cursor. It is asked for
        // in lower case, so the lookup that ignores case has to work for system tables too.
        auto cursor = db.open_table("msysobjects");
        // The column is found by its name, not by a fixed position; -1 stands for not found, which
        // is why the index is signed until it has been checked.
        std::ptrdiff_t name = -1;
        for (std::size_t c = 0; c < cursor.columns().size(); ++c)
            if (cursor.columns()[c].name == "Name")
                name = static_cast<std::ptrdiff_t>(c);
        QVERIFY(name >= 0);
        std::vector<std::string> names;
        // The bytes are copied into a string at once, because the view a cursor gives is only good
        // until the next call of next().
        while (cursor.next())
            names.emplace_back(cursor.value(static_cast<std::size_t>(name)).bytes);
        QVERIFY(std::find(names.begin(), names.end(), "first") != names.end());
        QVERIFY(std::find(names.begin(), names.end(), "second") != names.end());
        QVERIFY(std::find(names.begin(), names.end(), "MSysObjects") != names.end());
    }

    // The names differ from the stored one by case, inside and outside ASCII, or by length. A
    // prefix such as T_MS and a longer name such as T_MSGS must both miss, so the match is on the
    // whole name.
    void table_lookup_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found");  // empty: no such table
        QTest::newRow("exact") << "T_MSG" << "T_MSG";
        QTest::newRow("lower case") << "t_msg" << "T_MSG";
        QTest::newRow("mixed case") << "T_Msg" << "T_MSG";
        QTest::newRow("latin-1 case") << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("été");
        QTest::newRow("cjk") << QString::fromUtf8("数据表") << QString::fromUtf8("数据表");
        QTest::newRow("prefix only") << "T_MS" << "";
        QTest::newRow("longer") << "T_MSGS" << "";
        QTest::newRow("empty") << "" << "";
    }

    void table_lookup()
    {
        QFETCH(QString, asked);
        QFETCH(QString, found);
        const fs::path path = file("lookup.mdb");
        // The first row to run writes the file and the later ones reuse it, which works because
        // the tables are the same for each row and the test only reads them.
        if (!fs::exists(path))
            test_support::write_shape(path, {{}, {msg_table(5), small_table("été"), small_table("数据表")}});
        const auto db = jet::database::open(path);
        // The three ways to reach a table by name must fail with the very same text, holding the
        // absolute path and the name as it was asked for, not a folded form. The empty name takes
        // this path too and is reported as a pair of empty quotes.
        if (found.isEmpty()) {
            const std::string m = error_of([&] { (void)db.open_table(asked.toStdString()); });
            QVERIFY2(m.find(fs::absolute(path).string()) != std::string::npos, m.c_str());
            QVERIFY2(m.find("no table named \"" + asked.toStdString() + "\"") != std::string::npos, m.c_str());
            QCOMPARE(error_of([&] { (void)db.table_columns(asked.toStdString()); }), m);
            QCOMPARE(error_of([&] { (void)db.read_table(asked.toStdString()); }), m);
            return;
        }
        const auto columns = db.table_columns(asked.toStdString());
        const auto data = db.read_table(asked.toStdString());
        QCOMPARE(data.columns().size(), columns.size());
        // The expected table is rebuilt from the stored name, not the asked one: asking for t_msg
        // must give the contents of T_MSG.
        const auto expected = found == "T_MSG" ? msg_table(5) : small_table(found.toStdString());
        QCOMPARE(columns.size(), expected.def.columns.size());
        QCOMPARE(data.row_count(), expected.rows.size());
        const std::string m = test_support::compare_table(db, expected);
        QVERIFY2(m.empty(), m.c_str());
    }

    void columns_describe_the_table()
    {
        const fs::path path = file("columns.mdb");
        test_support::write_shape(path, {{}, {msg_table(1)}});
        // The database here is a temporary that is gone after this statement. The columns are
        // copied into a variable of their own, so they can still be read below.
        const auto columns = jet::database::open(path).table_columns("T_MSG");
        QCOMPARE(columns.size(), std::size_t{3});
        QCOMPARE(columns[0].name, std::string("id"));
        QCOMPARE(columns[0].type, column_type::long_integer);
        QCOMPARE(columns[2].name, std::string("msg"));
        QCOMPARE(columns[2].type, column_type::text);
        QCOMPARE(columns[2].size, std::uint16_t{510});  // two bytes a character in Jet 4
    }

    void password_data()
    {
        // The format travels as an int and is cast back in the test, which spares the enum a
        // registration as a Qt metatype.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("error");  // empty: opens
        const int j4 = static_cast<int>(jet::file_format::jet4);
        const int j3 = static_cast<int>(jet::file_format::jet3);
        QTest::newRow("right") << j4 << "secret" << "secret" << "";
        QTest::newRow("none given") << j4 << "secret" << "" << "a password is needed";
        // Only the case of the last letter differs, so passwords are compared with case, unlike
        // table names.
        QTest::newRow("wrong") << j4 << "secret" << "secreT" << "the password is wrong";
        QTest::newRow("prefix of it") << j4 << "secret" << "secre" << "the password is wrong";
        QTest::newRow("longer") << j4 << "secret" << "secrets" << "the password is wrong";
        // The next two rows share their first 19 characters; the second fails on the twentieth
        // alone, so a comparison that stopped short of it would wrongly open the file.
        QTest::newRow("twenty characters") << j4 << "abcdefghijklmnopqrst" << "abcdefghijklmnopqrst" << "";
        QTest::newRow("twenty, one differs") << j4 << "abcdefghijklmnopqrst" << "abcdefghijklmnopqrsT"
                                             << "the password is wrong";
        QTest::newRow("cjk") << j4 << QString::fromUtf8("数据库密码") << QString::fromUtf8("数据库密码") << "";
        QTest::newRow("cjk wrong") << j4 << QString::fromUtf8("数据库密码") << QString::fromUtf8("数据库密吗")
                                   << "the password is wrong";
        // A password given for a database that has none is ignored, not refused.
        QTest::newRow("database without one") << j4 << "" << "anything" << "";
        QTest::newRow("jet3 right") << j3 << "old97" << "old97" << "";
        QTest::newRow("jet3 wrong") << j3 << "old97" << "old98" << "the password is wrong";
        QTest::newRow("jet3 none given") << j3 << "old97" << "" << "a password is needed";
    }

    void password()
    {
        QFETCH(int, format);
        QFETCH(QString, written);
        QFETCH(QString, given);
        QFETCH(QString, error);
        const fs::path path = file("password.mdb");
        jet::create_options c;
        // Each row writes password.mdb again with its own format and password, so the file left by
        // the row before has to be replaced.
        c.overwrite = true;
        c.password = written.toStdString();
        c.format = static_cast<jet::file_format>(format);
        const table_rows t = small_table("secret_table");
        test_support::write_shape(path, {c, {t}});
        jet::open_options o;
        o.password = given.toStdString();
        std::string m;
        // Starts as a kind that neither failing case expects, so the comparison at the end can
        // only hold if the caught error set it.
        jet::error_kind kind = jet::error_kind::other;
        try {
            const auto db = jet::database::open(path, std::move(o));
            const std::string diff = test_support::compare_table(db, t);
            // A difference in the contents is thrown as the same error type, so it ends up in m
            // like a failed open. An empty m then means both that the file opened and that its
            // table read back right.
            if (!diff.empty())
                throw jet::error(diff);
        } catch (const jet::error& e) {
            m = e.what();
            kind = e.kind();
        }
        // The open consumed the options, whether it opened the file or not:
        // the caller keeps no copy of the password.
        QVERIFY(o.password.empty());
        // A row that should open needs m empty. A row that should fail needs both the expected
        // wording and the absolute path in the message.
        if (error.isEmpty()) {
            QVERIFY2(m.empty(), m.c_str());
        } else {
            QVERIFY2(m.find(error.toStdString()) != std::string::npos, m.c_str());
            QVERIFY2(m.find(fs::absolute(path).string()) != std::string::npos, m.c_str());
            // The caller learns which of the two it is without reading the text.
            QCOMPARE(kind, given.isEmpty() ? jet::error_kind::password_required : jet::error_kind::password_wrong);
        }
    }

    void decimal_data()
    {
        // Sign byte, then four little-endian 32-bit words, the most
        // significant first.
        QTest::addColumn<QByteArray>("stored");
        // The scale is not part of the stored bytes: it comes from the column's definition, where
        // the test writes it.
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");
        // The sign byte 80 means negative. The last word, 08 e2 01 00, is 0x0001E208 = 123400, and
        // scale 4 puts the point before the last four digits: -12.3400, with the trailing zeros
        // kept.
        QTest::newRow("-12.3400") << QByteArray("8000000000000000000000000008e20100") << 4 << "-12.3400";
        QTest::newRow("0.05") << QByteArray("0000000000000000000000000005000000") << 2 << "0.05";
        QTest::newRow("integer") << QByteArray("00000000000000000000000000ffffff7f") << 0 << "2147483647";
        // The first word is the most significant, so a 1 there is 2 to the power 96, a value that
        // does not fit in 64 bits.
        QTest::newRow("high words") << QByteArray("0001000000000000000000000000000000") << 0
                                    << "79228162514264337593543950336";
        // Zero keeps its scale as well: three decimals give 0.000, not 0.
        QTest::newRow("zero") << QByteArray("0000000000000000000000000000000000") << 3 << "0.000";
    }

    void decimal()
    {
        // Our writer makes no Decimal columns: a Replication ID column
        // followed by a Byte column gives the 17 bytes, and the definition
        // is then changed to say Decimal.
        QFETCH(QByteArray, stored);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        const QByteArray raw = QByteArray::fromHex(stored);
        // 34 hex digits make the 17 bytes: 16 go to the Replication ID column and one to the Byte
        // column behind it.
        QCOMPARE(raw.size(), 17);
        const fs::path path = file("decimal.mdb");
        jet::create_options c;
        c.overwrite = true;
        // The last byte goes through uint8_t first, so that a value above 127 does not turn
        // negative where char is signed. The second row has a null amount, to see that null
        // survives the change of type.
        const table_rows t{{"amounts", {{"amount", column_type::replication_id}, {"tail", column_type::byte}}},
                           {{cell{raw.left(16).toStdString()}, cell{static_cast<std::int64_t>(static_cast<std::uint8_t>(raw[16]))}},
                            {cell{}, cell{std::int64_t{0}}}}};
        test_support::write_shape(path, {c, {t}});
        auto b = test_support::read_bytes(path);
        // The helper gives a page number; times 4096, the page size of this format, it is the
        // definition's offset in the file.
        const std::size_t tdef = test_support::definition_page(jet::database::open(path), "amounts") * 4096;
        const auto& lay = jet::detail::jet4_layout;
        // The column blocks come after one entry for each real index, so their start depends on
        // the index count stored in the definition. The two blocks then follow each other in
        // column order.
        const std::size_t real_indexes = b[tdef + lay.num_real_idx];
        const std::size_t blocks = tdef + lay.first_real_index + real_indexes * lay.real_index_size;
        const std::size_t amount = blocks, tail = blocks + lay.column_size;
        // Checked before anything is changed: the computed block really is the Replication ID
        // column, and the Byte column's data starts exactly 16 bytes after it. Without the second
        // check the 17 bytes might not lie together in the row.
        QCOMPARE(b[amount + lay.col_type], std::uint8_t{0x0F});
        QCOMPARE(b[tail + lay.col_fixed_offset], std::uint8_t(b[amount + lay.col_fixed_offset] + 16));
        b[amount + lay.col_type] = static_cast<std::uint8_t>(column_type::decimal);
        // The two bytes at col_misc are the precision and then the scale; they are read back below
        // as 28 and the row's scale.
        b[amount + lay.col_misc] = 28;
        b[amount + lay.col_misc + 1] = static_cast<std::uint8_t>(scale);
        test_support::write_bytes(path, b);

        const auto db = jet::database::open(path);
        const auto columns = db.table_columns("amounts");
        QCOMPARE(columns[0].type, column_type::decimal);
        QCOMPARE(columns[0].precision, std::uint8_t{28});
        QCOMPARE(columns[0].scale, static_cast<std::uint8_t>(scale));
        auto cursor = db.open_table("amounts");
        QVERIFY(cursor.next());
        const auto v = cursor.value(0);
        QCOMPARE(v.type, column_type::decimal);
        QVERIFY(!v.null);
        // The value of a Decimal arrives as text in bytes, so the exact digits and the scale are
        // compared, free of any rounding by a double.
        QCOMPARE(QString::fromStdString(std::string(v.bytes)), expected);
        QVERIFY(cursor.next());
        QVERIFY(cursor.value(0).null);
        QVERIFY(!cursor.next());
    }

    // The kinds that only ACE files have, in a file our writer makes: a
    // Binary column among the variable-length ones holds the stored bytes,
    // and its definition is then given the type and flags to test.
    void ace_kinds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("ext_flags");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");  // empty: damage
        QTest::addColumn<int>("result_type");   // the ResultType property; 0: none
        QTest::addColumn<int>("read_type");     // the type the column reads as; 0: the stored one
        // The values as mdb-reader reads the same bytes, in our form.
        const auto ext = [](const char* days, const char* seconds, const char* fraction) {
            // 19 digits of days, a colon, 12 digits of seconds, 7 digits of fraction and 3 zero
            // bytes: 42 bytes, the length given in these rows.
            return QByteArray(days) + ':' + seconds + fraction + QByteArray(3, '\0');
        };
        // Day 0 is 0001-01-01, so day 738884 is 2023-12-31. The seconds count from midnight: 45296
        // = 12 * 3600 + 34 * 60 + 56, which is 12:34:56.
        QTest::newRow("Date/Time Extended") << 0x14 << 0 << 42
            << ext("0000000000000738884", "000000045296", "1234567") << "2023-12-31 12:34:56.1234567" << 0 << 0;
        QTest::newRow("Date/Time Extended, first day") << 0x14 << 0 << 42
            << ext("0000000000000000000", "000000000000", "0000000") << "0001-01-01 00:00:00.0000000" << 0 << 0;
        // The upper end of the range: 3652058 days reach 9999-12-31, and 86399 is the last second
        // of a day.
        QTest::newRow("Date/Time Extended, last tick") << 0x14 << 0 << 42
            << ext("0000000000003652058", "000000086399", "9999999") << "9999-12-31 23:59:59.9999999" << 0 << 0;
        // A letter among the digits has to be reported as damage, not read as a shorter number.
        QTest::newRow("Date/Time Extended, not digits") << 0x14 << 0 << 42
            << ext("000000000000073888x", "000000045296", "1234567") << "" << 0 << 0;
        QTest::newRow("Date/Time Extended, too short") << 0x14 << 0 << 42 << QByteArray("0000000000000738886:00") << "" << 0 << 0;
        // The flags value 0xC0 marks the column as calculated, so the wrapping is taken off first.
        // 2A 01 00 00 is then little-endian 0x012A = 298. The bytes go through std::string because
        // a plain character pointer would stop at the first zero.
        QTest::newRow("calculated Long") << 0x04 << 0xC0 << 4
            << QByteArray::fromStdString(wrapped(bytes_of({0x2A, 0x01, 0x00, 0x00}))) << "298" << 0 << 0;
        QTest::newRow("calculated Double") << 0x07 << 0xC0 << 8
            << QByteArray::fromStdString(wrapped(bytes_of({0, 0, 0, 0, 0, 0, 0x04, 0x40}))) << "2.5" << 0 << 0;
        // Two bytes a character, low byte first: 61 00, E9 00, 7A 00.
        QTest::newRow("calculated Text") << 0x0A << 0xC0 << 510
            << QByteArray::fromStdString(wrapped(bytes_of({'a', 0, 0xE9, 0, 'z', 0}))) << QString::fromUtf8("a\u00e9z") << 0 << 0;
        // After the mark FF FE the text is compressed, and here a, b and c take one byte each.
        QTest::newRow("calculated Text, compressed") << 0x0A << 0xC0 << 510
            << QByteArray::fromStdString(wrapped(bytes_of({0xFF, 0xFE, 'a', 'b', 'c'}))) << "abc" << 0 << 0;
        // 12 bytes cannot even hold the 16 that come before the length.
        QTest::newRow("calculated Long, wrapping too short") << 0x04 << 0xC0 << 4
            << QByteArray::fromStdString(std::string(12, '\0')) << "" << 0 << 0;
        // Cut at 22 bytes: 16, the 4 of the length, and only 2 of the 4 bytes that the length
        // promises.
        QTest::newRow("calculated Long, length past the end") << 0x04 << 0xC0 << 4
            << QByteArray::fromStdString(wrapped(bytes_of({1, 2, 3, 4})).substr(0, 22)) << "" << 0 << 0;
        // Here the wrapping is consistent and the result itself is wrong: 3 bytes do not make a
        // Long. The row with a Long of 5 bytes tests the same rule without a wrapping.
        QTest::newRow("calculated Long of 3 bytes") << 0x04 << 0xC0 << 4
            << QByteArray::fromStdString(wrapped(bytes_of({1, 2, 3}))) << "" << 0 << 0;
        QTest::newRow("variable-stored Long") << 0x04 << 0 << 4 << QByteArray::fromStdString(bytes_of({0xFE, 0xFF, 0xFF, 0xFF}))
                                              << "-2" << 0 << 0;
        QTest::newRow("variable-stored Long of 5 bytes") << 0x04 << 0 << 4
                                                         << QByteArray::fromStdString(bytes_of({1, 0, 0, 0, 0})) << "" << 0 << 0;
        // The first three groups are stored with their low byte first, so 33 22 11 00 reads
        // 00112233, 55 44 reads 4455 and 77 66 reads 6677. The last eight bytes read in the order
        // they are stored.
        QTest::newRow("variable-stored GUID") << 0x0F << 0 << 16
            << QByteArray::fromStdString(bytes_of({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB,
                                                   0xCC, 0xDD, 0xEE, 0xFF}))
            << "{00112233-4455-6677-8899-AABBCCDDEEFF}" << 0 << 0;
        // Calculated columns of a result type other than the stored one,
        // as Access 2010 writes a Boolean over an Integer.
        const auto calc = [&](const char* name, int stored_type, int result, const std::string& value, const char* text,
                              int read) {
            // stored_type goes into the definition, result into the ResultType property (0 leaves
            // it out), and read is the type the reader must report.
            QTest::newRow(name) << stored_type << 0xC0 << 39 << QByteArray::fromStdString(wrapped(value)) << text
                                << result << read;
        };
        // The result is a single byte although the stored type is Integer, so its length and
        // meaning must follow the ResultType. 0xFF and the 0x01 two rows down both read as 1.
        calc("calculated Boolean true over an Integer", 0x03, 0x01, bytes_of({0xFF}), "1", 0x01);
        calc("calculated Boolean false over an Integer", 0x03, 0x01, bytes_of({0x00}), "0", 0x01);
        calc("calculated Boolean without its ResultType", 0x01, 0, bytes_of({0x01}), "1", 0x01);
        calc("calculated Double over an Integer", 0x03, 0x07, bytes_of({0, 0, 0, 0, 0, 0, 0x04, 0x40}), "2.5", 0x07);
        // The eight bytes are the double 45000.5: 45000 days after 1899-12-30 is 2023-03-15, and
        // the half day is noon.
        calc("calculated Date/Time", 0x07, 0x08, bytes_of({0, 0, 0, 0, 0x10, 0xF9, 0xE5, 0x40}), "2023-03-15 12:00:00",
             0x08);
        // A length of 18, the scale, the sign, then 16 bytes of magnitude
        // as two 64-bit words, the most significant first, each
        // little-endian: 12345 at scale 3.
        const std::string magnitude = std::string(8, '\0') + bytes_of({0x39, 0x30, 0, 0, 0, 0, 0, 0});
        // 0x3039 is 12345, and scale 3 makes it 12.345. The next row differs only in the sign
        // byte, 0x80.
        calc("calculated Decimal", 0x10, 0x10, bytes_of({18, 0, 3, 0}) + magnitude, "12.345", 0x10);
        calc("calculated Decimal, negative", 0x10, 0x10, bytes_of({18, 0, 3, 0x80}) + magnitude, "-12.345", 0x10);
        // A length of 14 leaves 12 bytes of magnitude after scale and sign: a 32-bit word, 1, then
        // a 64-bit one, 2. Together that is 2 to the power 64 plus 2.
        calc("calculated Decimal, 12 bytes", 0x10, 0x10,
             bytes_of({14, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}), "18446744073709551618", 0x10);
        // The same magnitude as above, but a scale of 29 is reported as damage. In the row after
        // it the length says 18 and nothing follows.
        calc("calculated Decimal of scale 29", 0x10, 0x10, bytes_of({18, 0, 29, 0}) + magnitude, "", 0x10);
        calc("calculated Decimal too short", 0x10, 0x10, bytes_of({18, 0}), "", 0x10);
        // A type code the engine does not know: the bytes as they are.
        QTest::newRow("unknown type 0x46") << 0x46 << 0 << 255 << QByteArray("\x01\x02\xAB") << "0102AB" << 0 << 0xFF;
    }

    void ace_kinds()
    {
        QFETCH(int, type);
        QFETCH(int, ext_flags);
        QFETCH(int, length);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        QFETCH(int, result_type);
        QFETCH(int, read_type);
        namespace fmt = jet::detail;
        // A directory of its own: an .accdb file left in dir_ would fail the check in
        // reading_neither_writes_nor_locks that only .mdb files are there. It also gives each row
        // a fresh path, so overwrite need not be set.
        QTemporaryDir dir;
        const fs::path path = dir.filePath("ace.accdb").toStdString();
        table_rows t{{"T", {{"id", column_type::long_integer}, {"v", column_type::binary, 255}}}, {}};
        // The properties are written with the table, while the column is still Binary; the type is
        // changed afterwards in the file's bytes.
        if (result_type) {
            jet::property p{"ResultType", column_type::byte, result_type, 0.0, {}};
            jet::property e{"Expression", column_type::memo, 0, 0.0, "[id]*2"};
            t.def.columns[1].properties = {e, p};
        }
        t.rows.push_back({cell{std::int64_t{1}}, cell{stored.toStdString()}});
        // A null in the second row, to see that it stays null whatever type the column is given.
        t.rows.push_back({cell{std::int64_t{2}}, cell{}});
        jet::create_options options;
        options.format = jet::file_format::ace16;
        test_support::write_shape(path, {options, {t}});
        // The inner block closes the database before the file is changed beneath it; only the page
        // number is kept.
        std::uint32_t tdef = 0;
        {
            const auto db = jet::database::open(path);
            tdef = test_support::definition_page(db, "T");
        }
        auto file = test_support::read_bytes(path);
        const auto& lay = fmt::jet4_layout;
        // The block of v, the second column: one column block past the start. This leaves no room
        // for real index entries, which holds as the table is given no index.
        const std::size_t block = tdef * lay.page_size + lay.first_real_index + 1 * lay.column_size;
        // Guards the offset just computed: the block must describe a Binary column (0x09) that is
        // not fixed, or the bytes written next would land elsewhere in the definition.
        QCOMPARE(static_cast<int>(file[block + lay.col_type]), 0x09);
        QCOMPARE(file[block + lay.col_flags] & fmt::column_fixed, 0);
        file[block + lay.col_type] = static_cast<std::uint8_t>(type);
        file[block + fmt::jet4_col_ext_flags] = static_cast<std::uint8_t>(ext_flags);
        // The length is two bytes, low one first: 510 is stored as FE 01.
        file[block + lay.col_length] = static_cast<std::uint8_t>(length);
        file[block + lay.col_length + 1] = static_cast<std::uint8_t>(length >> 8);
        test_support::write_bytes(path, file);

        const auto db = jet::database::open(path);
        // type is what the values read as, and type_code is what the file holds. For a calculated
        // Boolean over an Integer these are 0x01 and 0x03; for the unknown code they are 0xFF and
        // 0x46.
        QCOMPARE(db.table_columns("T")[1].type, static_cast<column_type>(read_type ? read_type : type));
        QCOMPARE(int(db.table_columns("T")[1].type_code), type);
        QCOMPARE(db.table_columns("T")[1].calculated, ext_flags == 0xC0);
        const auto text = [](const jet::value_view& v) {
            std::string s;
            jet::append_text(s, v);
            return v.null ? QStringLiteral("NULL") : QString::fromStdString(s);
        };
        // The definition was read without complaint above; the damage shows when the values are
        // read. The message must name the column, and the scan must give the same message as the
        // cursor.
        if (expected.isEmpty()) {
            const std::string e = error_of([&] {
                auto cursor = db.open_table("T");
                while (cursor.next())
                    (void)cursor.value(1);
            });
            QVERIFY2(e.find("the database is damaged") != std::string::npos, e.c_str());
            QVERIFY2(e.find("column \"v\"") != std::string::npos, e.c_str());
            QCOMPARE(error_of([&] { (void)db.read_table("T"); }), e);
            return;
        }
        // Each way of reading gives the same cells: the cursor, and a scan.
        auto cursor = db.open_table("T");
        QVERIFY(cursor.next());
        QCOMPARE(text(cursor.value(1)), expected);
        QVERIFY(cursor.next());
        QCOMPARE(text(cursor.value(1)), QStringLiteral("NULL"));
        QVERIFY(!cursor.next());
        const jet::table_data data = db.read_table("T");
        QCOMPARE(data.row_count(), std::size_t{2});
        QCOMPARE(text(data.value(0, 1)), expected);
        QCOMPARE(text(data.value(1, 1)), QStringLiteral("NULL"));
    }

    void overflow_rows()
    {
        // Jet moves a row that grew to another page and leaves a pointer
        // in its place; the moved row is marked deleted on its new page.
        // Our writer never does this, so the file is changed to look so.
        const fs::path path = file("overflow.mdb");
        // Enough rows for the three data pages the test needs.
        const table_rows t = msg_table(3000);
        test_support::write_shape(path, {{}, {t}});
        auto b = test_support::read_bytes(path);
        const std::uint32_t tdef = test_support::definition_page(jet::database::open(path), "T_MSG");
        std::vector<std::uint32_t> pages;
        // A data page starts with 0x01 and names the definition page it belongs to at offset 4.
        // Matching both skips the pages of other tables, the catalog's among them.
        for (std::uint32_t p = 3; p < b.size() / 4096; ++p)
            if (b[p * 4096] == 0x01 && (b[p * 4096 + 4] | b[p * 4096 + 5] << 8 | b[p * 4096 + 6] << 16) == static_cast<int>(tdef))
                pages.push_back(p);
        QVERIFY(pages.size() >= 3);
        // The row directory starts at offset 14 of a page, with two bytes a row: the low 13 bits
        // are where the row starts, and the top bits are flags.
        const auto entry = [&](std::uint32_t page, unsigned row) { return page * 4096 + 14 + 2 * row; };
        // A row begins with a two-byte column count, so the id, the first fixed column, starts at
        // its third byte.
        const auto id_of = [&](std::uint32_t page, unsigned row) {
            const std::size_t at = page * 4096 + ((b[entry(page, row)] | b[entry(page, row) + 1] << 8) & 0x1FFF);
            return b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | b[at + 5] << 24;
        };
        const std::uint32_t from = pages[0], to = pages[2];
        const unsigned from_row = 3, to_row = 5;
        // Both ids are read before the bytes change: the pointer written below covers the first
        // four bytes of the replaced row, and with them half of its id.
        const int moved = id_of(to, to_row);
        const int replaced = id_of(from, from_row);
        b[entry(to, to_row) + 1] |= 0x80;  // deleted where it now lies
        const std::size_t at = from * 4096 + ((b[entry(from, from_row)] | b[entry(from, from_row) + 1] << 8) & 0x1FFF);
        // The row number is in the low byte and the page number above it. Page 9, row 5 would be
        // 0x00000905, stored as 05 09 00 00.
        const std::uint32_t pointer = to << 8 | to_row;
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(pointer >> (8 * k));
        // This flag tells the reader that the place holds a pointer and not a row.
        b[entry(from, from_row) + 1] |= 0x40;
        // The row replaced is gone: the definition counts one row less.
        const std::size_t count_at = tdef * 4096 + jet::detail::jet4_layout.row_count;
        QCOMPARE(b[count_at] | b[count_at + 1] << 8, 3000);
        // 3000 is 0x0BB8 and 2999 is 0x0BB7, both stored low byte first.
        b[count_at] = static_cast<std::uint8_t>(2999 & 0xFF);
        b[count_at + 1] = static_cast<std::uint8_t>(2999 >> 8);
        test_support::write_bytes(path, b);

        // The moved row is expected where its pointer stands, in place of the replaced one, and
        // not a second time on the page where it lies. The number of ids is therefore 2999.
        std::vector<std::int64_t> expected;
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            const auto id = std::get<std::int64_t>(t.rows[i][0]);
            if (id == moved)
                continue;
            expected.push_back(id == replaced ? moved : id);
        }
        const auto db = jet::database::open(path);
        auto cursor = db.open_table("T_MSG");
        std::vector<std::int64_t> ids;
        while (cursor.next()) {
            ids.push_back(cursor.value(0).integer);
            // The id is the row's index in t.rows, so the other two columns can be checked against
            // the row it came from: they must have been read from the far page too.
            const auto& row = t.rows[static_cast<std::size_t>(ids.back())];
            QCOMPARE(cursor.value(1).integer, std::get<std::int64_t>(row[1]));
            QCOMPARE(cursor.value(2).bytes, std::string_view(std::get<std::string>(row[2])));
        }
        QCOMPARE(ids, expected);
    }

    void snapshot()
    {
        const fs::path path = file("snapshot.mdb");
        const table_rows t = msg_table(20000);
        test_support::write_shape(path, {{}, {t}});
        const auto db = jet::database::open(path);
        const jet::table_data data = db.read_table("T_MSG");
        QCOMPARE(data.row_count(), t.rows.size());
        // Columns are looked up without regard to case, like tables, and -1 means there is none.
        QCOMPARE(data.find_column("MSG"), std::ptrdiff_t{2});
        QCOMPARE(data.find_column("Id"), std::ptrdiff_t{0});
        QCOMPARE(data.find_column("nothing"), std::ptrdiff_t{-1});
        // Rows and columns count from 0, so the row count itself and column 3 are the first
        // positions out of range; both must throw.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, data.value(t.rows.size(), 0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, data.value(0, 3));

        // Compact: the text itself plus a few words a cell, not a heap
        // object per cell.
        std::size_t text = 0;
        for (const auto& r : t.rows)
            text += std::get<std::string>(r[2]).size();
        // 20000 rows of 3 cells make 60000 cells, which allows 720000 bytes on top of the text.
        // The lower bound catches a count that leaves the text out.
        const std::size_t cells = t.rows.size() * 3;
        QVERIFY2(data.memory_bytes() >= text, std::to_string(data.memory_bytes()).c_str());
        QVERIFY2(data.memory_bytes() <= text + cells * 12, std::to_string(data.memory_bytes()).c_str());

        // A copy of the views outlives the cursor that made the snapshot.
        const std::string last(data.value(t.rows.size() - 1, 2).bytes);
        QCOMPARE(last, std::get<std::string>(t.rows.back()[2]));
    }

    void cursor_views_last_until_next()
    {
        const fs::path path = file("views.mdb");
        const table_rows t = msg_table(300);
        test_support::write_shape(path, {{}, {t}});
        const auto db = jet::database::open(path);
        auto cursor = db.open_table("T_MSG");
        std::size_t r = 0;
        while (cursor.next()) {
            // Several reads of a row, in any order, agree.
            const auto a = cursor.value(2);
            const auto b = cursor.value(0);
            const auto c = cursor.value(2);
            QCOMPARE(a.bytes, std::string_view(std::get<std::string>(t.rows[r][2])));
            QCOMPARE(c.bytes, a.bytes);
            QCOMPARE(b.integer, static_cast<std::int64_t>(r));
            ++r;
        }
        QCOMPARE(r, t.rows.size());
        // Asking again after the end still says no. A column out of range throws even when there
        // is no current row.
        QVERIFY(!cursor.next());
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, cursor.value(3));
    }

    void cursors_interleave()
    {
        // Two cursors of one database share its file and page cache.
        const fs::path path = file("interleave.mdb");
        table_rows t{{"memos", {{"id", column_type::long_integer}, {"m", column_type::memo}}}, {}};
        // The requested lengths run from 0 to 8924, so some memos are longer than a 4096-byte
        // page.
        for (std::size_t i = 0; i < 120; ++i)
            t.rows.push_back({cell{static_cast<std::int64_t>(i)}, cell{test_support::sample_text(i * 97 % 9000, i, i % 2 == 0)}});
        table_rows u = msg_table(2000);
        test_support::write_shape(path, {{}, {t, u}});
        const auto db = jet::database::open(path);
        auto a = db.open_table("memos");
        auto b = db.open_table("T_MSG");
        // A second cursor on the same table as a, moved in step with it: neither may disturb the
        // position or the views of the other.
        auto c = db.open_table("memos");
        std::size_t ra = 0, rb = 0;
        bool more_a = true, more_b = true;
        while (more_a || more_b) {
            if ((more_a = a.next())) {
                QVERIFY(c.next());
                const auto& expected = std::get<std::string>(t.rows[ra][1]);
                QCOMPARE(a.value(1).bytes, std::string_view(expected));
                QCOMPARE(c.value(1).bytes, std::string_view(expected));
                ++ra;
            }
            // The table of 2000 rows moves 17 rows for each memo. It ends in the 118th round and
            // the 120 memos a little later, so next() is called on a finished cursor and must go
            // on returning false. more_b is set only when k < 17, so a full round leaves it true.
            for (int k = 0; k < 17 && (more_b = b.next()); ++k, ++rb)
                QCOMPARE(b.value(2).bytes, std::string_view(std::get<std::string>(u.rows[rb][2])));
        }
        QCOMPARE(ra, t.rows.size());
        QCOMPARE(rb, u.rows.size());
    }

    void cursor_outlives_database()
    {
        const fs::path path = file("outlive.mdb");
        const table_rows t = msg_table(50);
        test_support::write_shape(path, {{}, {t}});
        // The database is a temporary, destroyed at the end of this statement. The cursor must
        // itself keep alive what it reads from, the open file included.
        auto cursor = jet::database::open(path).open_table("T_MSG");
        std::size_t r = 0;
        while (cursor.next())
            QCOMPARE(cursor.value(0).integer, static_cast<std::int64_t>(r++));
        QCOMPARE(r, t.rows.size());
    }

    void reading_neither_writes_nor_locks()
    {
        const fs::path path = file("lock.mdb");
        test_support::write_shape(path, {{}, {msg_table(2000)}});
        // The contents and the time of the last write are both kept: a write of identical bytes
        // would show only in the time.
        const auto before = test_support::read_bytes(path);
        const auto stamp = fs::last_write_time(path);
        const auto db = jet::database::open(path);
        auto cursor = db.open_table("T_MSG");
        // One row is read and the rest are left for later, so the locks below are tried in the
        // middle of a read.
        QVERIFY(cursor.next());

        // While the reader holds the file open, another program may take
        // any lock on it and write to it.
        const int fd = ::open(path.c_str(), O_RDWR);
        QVERIFY(fd >= 0);
        // flock locks belong to the open file and not to the process, so a lock held by the reader
        // would conflict even here. LOCK_NB makes that a failure at once instead of a wait.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
        // Record locks never conflict within one process: ask a child.
        const pid_t child = ::fork();
        // The child leaves by _exit, which runs no destructors: an ordinary exit path could remove
        // the temporary directory or run the remaining tests a second time.
        if (child == 0) {
            const int cfd = ::open(path.c_str(), O_RDWR);
            // Start and length stay zero, and a length of zero means up to the end of the file, so
            // the write lock covers the whole of it. F_SETLK fails at once if another process
            // holds a lock in the way.
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            _exit(cfd >= 0 && ::fcntl(cfd, F_SETLK, &whole) == 0 ? 0 : 1);
        }
        QVERIFY(child > 0);
        // The child reports through its exit code: 0 if it got the lock, 1 if it could not open
        // the file or lock it. A child that died from a signal fails the first check.
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        // The rest is read after the locks were taken, so the comparison below covers a complete
        // read.
        while (cursor.next())
            (void)cursor.value(2);
        QCOMPARE(test_support::read_bytes(path), before);
        QVERIFY(fs::last_write_time(path) == stamp);
        // No lock file (Access makes .ldb files) or any other file beside it.
        for (const auto& e : fs::directory_iterator(dir_.path().toStdString()))
            QVERIFY2(e.path().extension() == ".mdb", e.path().c_str());
    }
};

// Makes a main without a GUI application, so the tests need no display. The moc output is included
// below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReader)
#include "test_reader.moc"
