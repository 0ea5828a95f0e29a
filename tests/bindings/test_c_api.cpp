// The C API (libjetdb, jetdb.h): what it hands out equals what the engine
// reads, cell for cell, for every table of the real files; errors come with
// the engine's kind; the password is wiped; a scan stops when asked.
#include "jetdb.h"

#include "files.h"

#include "jet/database.h"
#include "jet/writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// Lets the enumeration be the type of a test data column, as errors_data and QFETCH in errors
// need.
Q_DECLARE_METATYPE(jetdb_error_kind)

namespace {

// The name is joined to the data directory without a check that the file exists, so the rows for a
// missing file can use it too.
std::string fixture(const char* name)
{
    return (std::filesystem::path(REALDATA_DIR) / name).string();
}

// QVERIFY and QCOMPARE return from the test at a failure, so what the C API hands out is held by
// smart pointers, which release it on that path as well. A unique_ptr does not call its deleter on
// null, so an error pointer left null by a success can be wrapped too.
struct error_free {
    void operator()(jetdb_error* e) const { jetdb_error_free(e); }
};
struct database_close {
    void operator()(jetdb_database* d) const { jetdb_close(d); }
};
struct table_close {
    void operator()(jetdb_table* t) const { jetdb_table_close(t); }
};
struct complex_free {
    void operator()(jetdb_complex* c) const { jetdb_complex_free(c); }
};
using error_ptr = std::unique_ptr<jetdb_error, error_free>;
using database_ptr = std::unique_ptr<jetdb_database, database_close>;
using table_ptr = std::unique_ptr<jetdb_table, table_close>;
using complex_ptr = std::unique_ptr<jetdb_complex, complex_free>;

// Opens through the C API and returns an empty pointer on failure, with the message sent to the
// test log. The password is copied first because jetdb_open overwrites the buffer it is given,
// which password_is_wiped checks.
database_ptr open(const std::string& path, const char* password = nullptr)
{
    std::string copy = password ? password : "";
    jetdb_error* e = nullptr;
    // No password is passed as null, not as an empty string, so the two stay distinct for the
    // library.
    database_ptr db(jetdb_open(path.c_str(), password ? copy.data() : nullptr, &e));
    error_ptr owned(e);
    if (!db)
        qWarning("%s", jetdb_error_message(e));
    return db;
}

// Equality of one cell as the two sides present it. The cast pairs the two enumerations by number,
// so their values must stay in step. Once both sides are null, the remaining fields are not looked
// at.
bool same(const jetdb_value& c, const jet::value_view& v)
{
    if (c.kind != static_cast<jetdb_kind>(v.type) || (c.is_null != 0) != v.null)
        return false;
    if (v.null)
        return true;
    // NaN compares unequal to itself, so without the second half a cell holding NaN would be
    // reported as a difference.
    const bool real_same = c.real == v.real || (std::isnan(c.real) && std::isnan(v.real));
    // The view is built from pointer and size, so bytes after an embedded zero are compared as
    // well.
    return c.integer == v.integer && real_same && std::string_view(c.bytes, c.size) == v.bytes;
}

// What a scan of a table hands over, compared with the engine's read.
struct comparison {
    explicit comparison(const jet::table_data* e) : expected(e) {}
    const jet::table_data* expected;
    std::size_t rows = 0;
    std::size_t batches = 0;
    QString fault;
};

// The scan's callback: context is the comparison, whose row counter runs on from batch to batch
// and serves as the index into the engine's rows. Nothing locks it, so the calls must come one at
// a time and in row order, whatever the thread count. A difference is noted in fault and not
// asserted here; the result stays 0, which lets the scan go on, and the test checks fault
// afterwards.
int compare_batch(const jetdb_batch* batch, void* context)
{
    auto& c = *static_cast<comparison*>(context);
    ++c.batches;
    // After a first batch of 100 rows the next has to start at row 100; a gap or an overlap shows
    // here before a cell is compared.
    if (jetdb_batch_first_row(batch) != c.rows)
        c.fault = QStringLiteral("batch %1 starts at row %2, not %3").arg(c.batches).arg(jetdb_batch_first_row(batch)).arg(c.rows);
    for (std::size_t r = 0; r < jetdb_batch_row_count(batch) && c.fault.isEmpty(); ++r, ++c.rows) {
        for (std::size_t col = 0; col < c.expected->column_count(); ++col) {
            jetdb_value v;
            if (jetdb_batch_value(batch, r, col, &v) != 0 || !same(v, c.expected->value(c.rows, col)))
                c.fault = QStringLiteral("row %1, column %2").arg(c.rows).arg(col);
        }
        // The column count is the first index out of range: with three columns, 0 to 2 are valid
        // and 3 must give -1.
        jetdb_value past;
        if (jetdb_batch_value(batch, r, c.expected->column_count(), &past) != -1)
            c.fault = QStringLiteral("a column past the end was given");
    }
    return 0;
}

// Counts its calls and asks for a stop. The 7 is neither the 0 of a finished scan nor the -1 of a
// failed one, so the test can tell that the callback's own result came back.
int stop_after_one(const jetdb_batch*, void* context)
{
    ++*static_cast<int*>(context);
    return 7;
}

} // namespace

// Qt Test runs a slot named with _data first and then its partner once for each row added there.
// The tests share no fields: each opens its own handles, so they can run singly or in another
// order.
class TestCApi : public QObject {
    Q_OBJECT

private slots:
    void every_table_equals_the_engines_data();
    void every_table_equals_the_engines();
    void table_lists_data();
    void table_lists();
    void complex_items();
    void errors_data();
    void errors();
    void a_damaged_table();
    void password_is_wiped_data();
    void password_is_wiped();
    void callback_stops_the_scan();
    void dates_data();
    void dates();
    void table_outlives_its_database();
    void linked_tables();
};

// The rows come from the engine's own list, system tables included, so a table added to a file is
// tested without a change here. Each table gets two rows, one per thread argument: five tables
// make ten runs.
void TestCApi::every_table_equals_the_engines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<unsigned>("threads");
    for (const char* name : {"data-V1997-test.mdb", "data-V2000-numeric.mdb", "data-V2010-test.accdb",
                             "data-V2016-bigint.accdb", "data-V2016-attachments.accdb", "creation-date-data-V2000.mdb"}) {
        const jet::database db = jet::database::open(fixture(name));
        for (const std::string& t : db.table_names(true))
            for (unsigned threads : {1u, 0u})
                QTest::addRow("%s %s threads=%u", name, t.c_str(), threads)
                    << QString::fromUtf8(name) << QString::fromStdString(t) << threads;
    }
}

// Reads the table through the engine first and then through the C API. The columns are checked
// before the scan because compare_batch takes its column range from the engine's data.
void TestCApi::every_table_equals_the_engines()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(unsigned, threads);
    const jet::database engine = jet::database::open(fixture(file.toUtf8().constData()));
    const jet::table_data expected = engine.read_table(table.toStdString());

    database_ptr db = open(fixture(file.toUtf8().constData()));
    QVERIFY(db);
    jetdb_error* e = nullptr;
    table_ptr t(jetdb_table_open(db.get(), table.toUtf8().constData(), &e));
    QVERIFY2(t, jetdb_error_message(e));
    QCOMPARE(jetdb_table_name(t.get()), table.toStdString());
    QCOMPARE(jetdb_table_column_count(t.get()), expected.column_count());
    for (std::size_t c = 0; c < expected.column_count(); ++c) {
        const jetdb_column* col = jetdb_table_column(t.get(), c);
        QVERIFY(col);
        QCOMPARE(std::string(col->name), expected.columns()[c].name);
        QCOMPARE(col->kind, static_cast<jetdb_kind>(expected.columns()[c].type));
        QCOMPARE(std::string(jetdb_kind_name(col->kind)), std::string(jet::type_name(expected.columns()[c].type)));
    }
    // One past the last column must give null, so a caller can find the end without reading beyond
    // it.
    QVERIFY(!jetdb_table_column(t.get(), expected.column_count()));

    comparison c{&expected};
    QCOMPARE(jetdb_table_scan(t.get(), threads, compare_batch, &c, &e), 0);
    QVERIFY2(c.fault.isEmpty(), qPrintable(c.fault));
    // The callback sees only the rows it is handed, so a scan that stopped short would pass the
    // cell checks; the total catches that.
    QCOMPARE(c.rows, expected.row_count());
}

// The selection is a set of bits, so both kinds are asked for by joining two flags, and 0 asks for
// neither.
void TestCApi::table_lists_data()
{
    QTest::addColumn<unsigned>("which");
    QTest::addColumn<int>("user");    // whether the user tables are listed
    QTest::addColumn<int>("system");  // whether the system ones are
    QTest::newRow("user") << JETDB_TABLES_USER << 1 << 0;
    QTest::newRow("system") << JETDB_TABLES_SYSTEM << 0 << 1;
    QTest::newRow("both") << (JETDB_TABLES_USER | JETDB_TABLES_SYSTEM) << 1 << 1;
    QTest::newRow("none") << 0u << 0 << 0;
}

void TestCApi::table_lists()
{
    QFETCH(unsigned, which);
    QFETCH(int, user);
    QFETCH(int, system);
    const std::string path = fixture("data-V2010-test.accdb");
    const jet::database engine = jet::database::open(path);
    const std::vector<std::string> users = engine.table_names(false);
    std::vector<std::string> expected;
    // A name in the full list that is absent from the user list counts as a system table.
    // Filtering the full list keeps the engine's order, which matters because the names are
    // compared by position below.
    for (const std::string& name : engine.table_names(true)) {
        const bool is_user = std::find(users.begin(), users.end(), name) != users.end();
        if (is_user ? user : system)
            expected.push_back(name);
    }
    database_ptr db = open(path);
    QVERIFY(db);
    QCOMPARE(std::string(jetdb_format(db.get())), std::string(jet::format_name(engine.format())));
    // Starts at a value the file should not yield, so the row that selects nothing shows that the
    // count is really set to 0.
    size_t count = 99;
    const char* const* names = jetdb_tables(db.get(), which, &count, nullptr);
    QVERIFY(names);
    QCOMPARE(count, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(std::string(names[i]), expected[i]);
    // The array ends in a null after the last name. With nothing selected it is still an array,
    // whose first entry is that null.
    QVERIFY(!names[count]);
}

// Checks the items of an attachment column against the engine's, after a plain column has been
// refused. The C API is given the table name in lower case while the engine gets Table1, so the
// lookup must ignore case.
void TestCApi::complex_items()
{
    const std::string path = fixture("data-V2016-attachments.accdb");
    const jet::complex_values expected = jet::database::open(path).complex_column("Table1", "Attachments");
    database_ptr db = open(path);
    table_ptr t(jetdb_table_open(db.get(), "table1", nullptr));
    QVERIFY(t);
    jetdb_error* e = nullptr;
    QVERIFY(!jetdb_table_complex(t.get(), 0, &e));  // ID, a Long Integer
    error_ptr not_complex(e);
    QCOMPARE(jetdb_error_get_kind(e), JETDB_ERROR_INVALID_ARGUMENT);

    complex_ptr items(jetdb_table_complex(t.get(), 2, nullptr));
    QVERIFY(items);
    QCOMPARE(jetdb_complex_get_kind(items.get()), JETDB_ATTACHMENTS);
    QCOMPARE(jetdb_complex_field_count(items.get()), expected.fields().size());
    QCOMPARE(std::string(jetdb_complex_field(items.get(), 0)->name), std::string("name"));
    // Row 3 holds three attachments; every key's items as the engine's.
    std::size_t seen = 0;
    // Keys without items belong to the check: both sides must then report a count of zero. The
    // total of four after the loop shows that the range reached the items expected of this file.
    for (std::int32_t key = 0; key < 16; ++key) {
        const uint32_t* numbers = nullptr;
        const size_t n = jetdb_complex_items(items.get(), key, &numbers);
        const auto want = expected.items(key);
        QCOMPARE(n, want.size());
        for (std::size_t i = 0; i < n; ++i) {
            // These numbers index the items of the whole column, not those of one key, and so are
            // passed on unchanged to read the fields.
            QCOMPARE(numbers[i], want[i]);
            for (std::size_t f = 0; f < expected.fields().size(); ++f) {
                jetdb_value v;
                QCOMPARE(jetdb_complex_value(items.get(), numbers[i], f, &v), 0);
                QVERIFY(same(v, expected.field(numbers[i], f)));
            }
        }
        seen += n;
    }
    QCOMPARE(seen, std::size_t{4});
    jetdb_value v;
    // The item count is the first number out of range and must be refused.
    QCOMPARE(jetdb_complex_value(items.get(), static_cast<uint32_t>(expected.item_count()), 0, &v), -1);
}

// Each row names one failure and what the error must say of it. An empty table name means that the
// open itself fails; otherwise the file must open and the table lookup fail.
void TestCApi::errors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");  // "-" for none
    QTest::addColumn<QString>("table");     // empty: the open is what fails
    QTest::addColumn<jetdb_error_kind>("kind");
    QTest::addColumn<QString>("detail");
    QTest::newRow("missing file") << "missing.mdb" << "-" << "" << JETDB_ERROR_NOT_FOUND << "";
    QTest::newRow("no password") << "encryption-data-office-agile-4.4.accdb" << "-" << "" << JETDB_ERROR_PASSWORD_REQUIRED << "";
    QTest::newRow("wrong password") << "encryption-data-office-agile-4.2.accdb" << "wrong" << "" << JETDB_ERROR_PASSWORD_WRONG << "";
    QTest::newRow("no such table") << "data-V2010-test.accdb" << "-" << "Nothing" << JETDB_ERROR_NO_SUCH_TABLE << "Nothing";
    QTest::newRow("not a database") << "README.md" << "-" << "" << JETDB_ERROR_NOT_A_DATABASE << "";
}

// One error variable serves both paths: it stays null through a successful open and is filled by
// the failing table lookup. It is wrapped only after the call that fails, since a pointer wrapped
// earlier would still be null and free nothing.
void TestCApi::errors()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, table);
    QFETCH(jetdb_error_kind, kind);
    QFETCH(QString, detail);
    const std::string path = fixture(file.toUtf8().constData());
    // A local, writable copy, because the library writes over the password it is given.
    std::string pw = password.toStdString();
    jetdb_error* e = nullptr;
    database_ptr db(jetdb_open(path.c_str(), password == QLatin1String("-") ? nullptr : pw.data(), &e));
    if (table.isEmpty()) {
        QVERIFY(!db);
    } else {
        QVERIFY(db);
        QVERIFY(!jetdb_table_open(db.get(), table.toUtf8().constData(), &e));
    }
    error_ptr owned(e);
    QVERIFY(e);
    QCOMPARE(jetdb_error_get_kind(e), kind);
    QCOMPARE(QString::fromUtf8(jetdb_error_detail(e)), detail);
    QVERIFY2(std::string(jetdb_error_message(e)).find(std::filesystem::absolute(path).string()) != std::string::npos,
             jetdb_error_message(e));
    // These failures concern no particular page, so none is reported; the place for the number may
    // be null.
    QVERIFY(!jetdb_error_page(e, nullptr));
    // Without somewhere to put it, a failure is only its value.
    const database_ptr again(jetdb_open(path.c_str(), nullptr, nullptr));
    // This second open passes no password, so the protected files fail again. Only the row that
    // names a table has a file that opens.
    QCOMPARE(static_cast<bool>(again), !table.isEmpty());
}

void TestCApi::a_damaged_table()
{
    // Page 29 of this file (2 KiB pages) is the definition of Table1.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("damaged.mdb"));
    QByteArray bytes = test_support::read_all(QString::fromStdString(fixture("data-V1997-test.mdb")));
    // Page 29 covers bytes 59392 to 61439. A size above 30 * 2048 = 61440 keeps the overwrite
    // inside the buffer.
    QVERIFY(bytes.size() > 30 * 2048);
    std::memset(bytes.data() + 29 * 2048, 0xFF, 2048);
    QVERIFY(test_support::write_all(copy, bytes));
    database_ptr db = open(copy.toStdString());
    QVERIFY(db);
    jetdb_error* e = nullptr;
    // The open above succeeds because the damaged page belongs to one table's definition; the
    // fault must surface when that table is opened.
    QVERIFY(!jetdb_table_open(db.get(), "Table1", &e));
    error_ptr owned(e);
    QCOMPARE(jetdb_error_get_kind(e), JETDB_ERROR_DAMAGED);
    uint32_t page = 0;
    QVERIFY(jetdb_error_page(e, &page));
    QCOMPARE(page, 29u);
    QCOMPARE(QString::fromUtf8(jetdb_error_path(e)), QFileInfo(copy).absoluteFilePath());
}

// The rows cover a password that is right, wrong, given for a missing file and given where none is
// needed: the buffer must be cleared in all four. The wrong one differs in its last letter and has
// the same length.
void TestCApi::password_is_wiped_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right") << "encryption-data-office-agile-4.4.accdb" << "password" << true;
    QTest::newRow("wrong") << "encryption-data-office-agile-4.4.accdb" << "passwort" << false;
    QTest::newRow("missing file") << "missing.accdb" << "password" << false;
    QTest::newRow("unprotected file") << "data-V2010-test.accdb" << "password" << true;
}

void TestCApi::password_is_wiped()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(bool, opens);
    // toUtf8 gives the test a buffer of its own, which the library may write to.
    QByteArray buffer = password.toUtf8();
    database_ptr db(jetdb_open(fixture(file.toUtf8().constData()).c_str(), buffer.data(), nullptr));
    QCOMPARE(static_cast<bool>(db), opens);
    // The size is that of the QString, which equals the number of UTF-8 bytes because the
    // passwords are plain ASCII.
    QCOMPARE(buffer, QByteArray(password.size(), '\0'));
}

// A stop asked for by the callback is no error: its 7 is returned, one call is made and the error
// stays null. A null table is an error, giving -1 and an error object to free.
void TestCApi::callback_stops_the_scan()
{
    database_ptr db = open(fixture("data-V2016-bigint.accdb"));
    table_ptr t(jetdb_table_open(db.get(), "MSysObjects", nullptr));
    QVERIFY(t);
    int calls = 0;
    jetdb_error* e = nullptr;
    QCOMPARE(jetdb_table_scan(t.get(), 1, stop_after_one, &calls, &e), 7);
    QCOMPARE(calls, 1);
    QVERIFY(!e);
    QCOMPARE(jetdb_table_scan(nullptr, 1, stop_after_one, &calls, &e), -1);
    error_ptr owned(e);
    QCOMPARE(jetdb_error_get_kind(e), JETDB_ERROR_INVALID_ARGUMENT);
}

// Date/Time counts days from 1899-12-30 in real; Date/Time Extended counts ticks of 100
// nanoseconds from 0001-01-01 in integer. Each row fills the field its kind uses and leaves the
// other at zero.
void TestCApi::dates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("real");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<QString>("expected");  // empty: no date
    QTest::newRow("Date/Time 1981-12-12") << int(JETDB_DATE_TIME) << 29932.0 << qint64(0) << "1981-12-12 00:00:00.000000000";
    // The whole part moves the date and the fraction's size gives the time, even below zero: -1.5
    // is one day back, 1899-12-29, at half a day, noon.
    QTest::newRow("Date/Time, half past noon, before 1899")
        << int(JETDB_DATE_TIME) << -1.5 << qint64(0) << "1899-12-29 12:00:00.000000000";
    // This fraction is about 86399.999 seconds. It rounds to 86400, a full day, so the date must
    // carry over to the 31st.
    QTest::newRow("Date/Time rounded to the second")
        << int(JETDB_DATE_TIME) << 0.99999999 << qint64(0) << "1899-12-31 00:00:00.000000000";
    QTest::newRow("Date/Time past 9999") << int(JETDB_DATE_TIME) << 3e6 << qint64(0) << "";
    QTest::newRow("Date/Time Extended, the first tick")
        << int(JETDB_DATE_TIME_EXT) << 0.0 << qint64(1) << "0001-01-01 00:00:00.000000100";
    // 719162 days of 864000000000 ticks lead to 1970-01-01, and 12345678 further ticks are
    // 1.2345678 seconds.
    QTest::newRow("Date/Time Extended 1970") << int(JETDB_DATE_TIME_EXT) << 0.0
                                             << qint64(719162LL * 864000000000LL + 12345678) << "1970-01-01 00:00:01.234567800";
    QTest::newRow("Date/Time Extended before year 1") << int(JETDB_DATE_TIME_EXT) << 0.0 << qint64(-1) << "";
    // The same number as in the first row, but the kind decides: a Double is not read as a date.
    QTest::newRow("a Double") << int(JETDB_DOUBLE) << 29932.0 << qint64(0) << "";
}

void TestCApi::dates()
{
    QFETCH(int, kind);
    QFETCH(double, real);
    QFETCH(qint64, integer);
    QFETCH(QString, expected);
    jetdb_value v{};
    v.kind = static_cast<jetdb_kind>(kind);
    v.real = real;
    v.integer = integer;
    jetdb_date d{};
    const int r = jetdb_value_date(&v, &d);
    QCOMPARE(r, expected.isEmpty() ? -1 : 0);
    if (r == 0)
        QCOMPARE(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%09d", d.year, d.month, d.day, d.hour, d.minute,
                                   d.second, d.nanosecond),
                 expected);
    // The null flag outweighs the value, so even a cell that converted just before must now be
    // refused.
    v.is_null = 1;
    QCOMPARE(jetdb_value_date(&v, &d), -1);
}

// Closes the database handle before the scan, so the table has to keep whatever it reads from. The
// expected rows come from a separate open by the engine.
void TestCApi::table_outlives_its_database()
{
    const std::string path = fixture("data-V2010-test.accdb");
    const jet::table_data expected = jet::database::open(path).read_table("Table1");
    database_ptr db = open(path);
    table_ptr t(jetdb_table_open(db.get(), "Table1", nullptr));
    db.reset();
    comparison c{&expected};
    QCOMPARE(jetdb_table_scan(t.get(), 0, compare_batch, &c, nullptr), 0);
    QVERIFY2(c.fault.isEmpty(), qPrintable(c.fault));
    QCOMPARE(c.rows, expected.row_count());
}

// Builds a file with one local table, one link to another database file and one ODBC link, then
// checks how they are listed and refused. The link targets need not exist, since the test does not
// follow them.
void TestCApi::linked_tables()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("linked.mdb")).toStdString();
    {
        // The writer lives in a block of its own, so it is finished and destroyed before the C API
        // opens the file.
        jet::database_writer w(path);
        w.add_table({"Local", {{"id", jet::column_type::long_integer}}});
        w.add_linked_table({"Orders", false, "C:\\data\\sales.mdb", "", "Orders"});
        w.add_linked_table({"Remote", true, "", "ODBC;DSN=crm;PWD=s3cret", "dbo.Customers"});
        w.finish();
    }
    database_ptr db = open(path);
    QVERIFY(db);
    size_t count = 0;
    const char* const* names = jetdb_tables(db.get(), JETDB_TABLES_USER | JETDB_TABLES_LINKED, &count, nullptr);
    QVERIFY(names);
    QCOMPARE(count, std::size_t{3});
    QCOMPARE(std::string(names[0]), std::string("Local"));
    QCOMPARE(std::string(names[1]), std::string("Orders"));
    QCOMPARE(std::string(names[2]), std::string("Remote"));
    // The linked flag alone gives the two links, and the user flag alone leaves them out, so 2 and
    // 1 add up to the 3 above.
    QVERIFY(jetdb_tables(db.get(), JETDB_TABLES_LINKED, &count, nullptr));
    QCOMPARE(count, std::size_t{2});
    QVERIFY(jetdb_tables(db.get(), JETDB_TABLES_USER, &count, nullptr));
    QCOMPARE(count, std::size_t{1});

    jetdb_error* e = nullptr;
    QVERIFY(!jetdb_table_open(db.get(), "remote", &e));
    error_ptr owned(e);
    QCOMPARE(jetdb_error_get_kind(e), JETDB_ERROR_LINKED_TABLE);
    const std::string detail = jetdb_error_detail(e);
    QVERIFY2(detail.find("dbo.Customers") != std::string::npos, detail.c_str());
    // An ODBC connection string can carry a password, so the detail names the remote table but
    // must not repeat that part.
    QVERIFY2(detail.find("s3cret") == std::string::npos, detail.c_str());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCApi)
#include "test_c_api.moc"
