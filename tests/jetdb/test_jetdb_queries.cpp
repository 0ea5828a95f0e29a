// jetdb queries, and saved queries as views: Access SQL translated per
// dialect, and `jetdb sqlite` making the views of the Access sample and of
// files our writer makes, each run in SQLite; the queries that are no
// views kept with their reason.

#include "process_runner.h"
#include "query_fixture.h"
#include "view_sql.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using A = jet::query_attribute;
using test_support::qrow;
using test_support::run_process;

namespace {

// QStringLiteral pastes a literal prefix onto its argument, so JETDB_BINARY and VORLANK_REALDATA
// must both be defined for the build as quoted string literals.
const QString jetdb_binary = QStringLiteral(JETDB_BINARY);
const QString sample = QStringLiteral(VORLANK_REALDATA) + "/data-real-ASampleDatabase.accdb";

// Every row of a query, cells as text ("NULL" for NULL), "|" between them.
QStringList sqlite_rows(const QString& file, const QString& sql, QString* error = nullptr)
{
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_stmt* s = nullptr;
    // Only the first statement in sql is compiled, because the tail pointer is null.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied into the QString before the
        // close. A failed prepare leaves s null, so there is nothing to finalize on this path.
        if (error)
            *error = sqlite3_errmsg(db);
        sqlite3_close(db);
        return out;
    }
    int rc = 0;
    // rc outlives the loop so that a normal end (SQLITE_DONE) can be told from a failure halfway
    // through the rows.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        QStringList row;
        // The type is asked before the text is read: a NULL cell has no text and would otherwise
        // look the same as an empty string.
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            row << (sqlite3_column_type(s, c) == SQLITE_NULL
                        ? QStringLiteral("NULL")
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
        out << row.join('|');
    }
    // Rows read before the failure are still returned, so a caller that must notice a partial
    // result has to pass error.
    if (rc != SQLITE_DONE && error)
        *error = sqlite3_errmsg(db);
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // an unfinalized statement.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, with initTestCase before the others, and calls a slot
// ending in _data to supply the rows for the slot of the same name. The tests work at two levels:
// some run the jetdb program and check its output, exit code or the SQLite file it makes, the
// others call translate_select directly.
class TestJetdbQueries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lists_and_prints_queries_data();
    void lists_and_prints_queries();
    void unknown_query_is_an_error();
    void translation_data();
    void translation();
    void untranslatable_data();
    void untranslatable();
    void sample_select_queries_become_views();
    void views_in_order_and_the_rest_as_comments();

private:
    // Holds the fixture and the databases the tests generate; the directory is removed when the
    // test object is destroyed.
    QTemporaryDir dir_;
    QString fixture_;
};

void TestJetdbQueries::initTestCase()
{
    // A failure here makes Qt Test skip the remaining tests, which could not do without the
    // directory.
    QVERIFY(dir_.isValid());
    fixture_ = dir_.filePath("queries.mdb");
    test_support::write_views_file(fixture_.toStdString());
}

void TestJetdbQueries::lists_and_prints_queries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::newRow("user queries") << QStringList{"queries", sample}
                                  << "qryComputerHardwareInOwnerOrder\tselect\nqryCostsSummedByOwner\tselect\n"
                                     "qryGSTCalculations\tselect\n";
    // The expected order is not alphabetical: "~sq_r" names come first and "~sq_f" last, so
    // sorting the listing would break this row.
    QTest::newRow("--system") << QStringList{"queries", sample, "--system"}
                              << "~sq_rrptAssetListingInNumberOrder\tselect\n~sq_rrptAssetsGroupedByOwners\tselect\n"
                                 "qryComputerHardwareInOwnerOrder\tselect\nqryCostsSummedByOwner\tselect\n"
                                 "qryGSTCalculations\tselect\n~sq_ffrmAssetInventory\tselect\n";
    QTest::newRow("every kind") << QStringList{"queries", fixture_}
                                << "Big Ann\tselect\nAnn's\tselect\nShown\tselect\nUnderscore\tselect\n"
                                   "Broken\tselect\nAsked\tselect\nTotals\tcrosstab\nZero\tupdate\n";
    // With a query name after the file, the command prints that query's SQL, with FROM and GROUP
    // BY on lines of their own, instead of the listing.
    QTest::newRow("one, its name in any case")
        << QStringList{"queries", sample, "QRYCOSTSSUMMEDBYOWNER"}
        << "SELECT [Asset Items].[Owner], [Asset Items].[Asset Category], Sum([Asset Items].[Cost]) AS SumOfCost\n"
           "FROM [Asset Items]\nGROUP BY [Asset Items].[Owner], [Asset Items].[Asset Category];\n";
    // A "~sq_" query can be asked for by name without --system, although the plain listing leaves
    // it out.
    QTest::newRow("a form's own") << QStringList{"queries", sample, "~sq_ffrmAssetInventory"}
                                  << "SELECT DISTINCTROW *\nFROM [Asset Items];\n";
    QTest::newRow("no queries") << QStringList{"queries", QStringLiteral(VORLANK_REALDATA) + "/data-V2010-test.accdb"}
                                << "";
}

void TestJetdbQueries::lists_and_prints_queries()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const auto r = run_process(jetdb_binary, args);
    // The exit code is checked before the output, so that a failed run reports what the program
    // wrote to stderr.
    QVERIFY2(r.exit_code == 0, r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out), out);
}

void TestJetdbQueries::unknown_query_is_an_error()
{
    const auto r = run_process(jetdb_binary, {"queries", sample, "nothing"});
    QCOMPARE(r.exit_code, 1);
    QCOMPARE(QString::fromUtf8(r.err), "jetdb: " + sample + ": has no query named \"nothing\"\n");
    // Neither "a" nor "b" is a query of the sample, so 2 rather than 1 shows that a surplus
    // argument is reported as wrong usage and not as a missing query.
    const auto usage = run_process(jetdb_binary, {"queries", sample, "a", "b"});
    QCOMPARE(usage.exit_code, 2);
}

void TestJetdbQueries::translation_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("sql");
    const auto sqlite = [](const char* tag, const char* access, const char* sql) {
        QTest::newRow(tag) << "sqlite" << access << sql;
    };
    sqlite("brackets, DISTINCTROW, ;", "SELECT DISTINCTROW [a b].[c \"d\"], t.x\nFROM [a b], t;",
           "SELECT \"a b\".\"c \"\"d\"\"\", \"t\".\"x\" FROM \"a b\", \"t\"");
    // The row count moves from the front of the SELECT to a LIMIT behind ORDER BY, where SQLite
    // wants it.
    sqlite("TOP n after ORDER BY", "SELECT TOP 5 * FROM t ORDER BY t.x DESC;",
           "SELECT * FROM \"t\" ORDER BY \"t\".\"x\" DESC LIMIT 5");
    // In SQLite NULL || 'x' is NULL, hence a COALESCE around each operand. With a NULL and b 'x'
    // the result is '-x'.
    sqlite("& takes NULL as empty", "SELECT a & \"-\" & b FROM t",
           "SELECT (COALESCE((COALESCE(\"a\", '') || COALESCE('-', '')), '') || COALESCE(\"b\", '')) FROM \"t\"");
    // Access adds before it joins, while in SQLite || binds tighter than +. The COALESCE around
    // the sum keeps the grouping: a = 2 and b = 3 give '33'.
    sqlite("& below +", "SELECT a + 1 & b FROM t", "SELECT (COALESCE(\"a\" + 1, '') || COALESCE(\"b\", '')) FROM \"t\"");
    sqlite("strings", "SELECT 'it''s', \"say \"\"hi\"\"\" FROM t", "SELECT 'it''s', 'say \"hi\"' FROM \"t\"");
    // Dates become fixed-width text with the year first, so comparing them as text also compares
    // them in time. A literal without a time gets midnight.
    sqlite("dates", "SELECT * FROM t WHERE d > #12/31/1999 11:30 PM# AND d < #2001-02-03#",
           "SELECT * FROM \"t\" WHERE \"d\" > '1999-12-31 23:30:00' AND \"d\" < '2001-02-03 00:00:00'");
    // A % is an ordinary character in the Access pattern but a wildcard in SQLite, so it is
    // escaped; the ESCAPE clause appears only on the pattern that needs it.
    sqlite("LIKE wildcards", "SELECT * FROM t WHERE a Like \"?b*\" AND a NOT LIKE \"50%\"",
           "SELECT * FROM \"t\" WHERE \"a\" LIKE '_b%' AND \"a\" NOT LIKE '50\\%' ESCAPE '\\'");
    sqlite("IIf, Nz, True", "SELECT IIf(a=True, Nz(b, 0), Nz(c)) FROM t",
           "SELECT CASE WHEN \"a\" = 1 THEN COALESCE(\"b\", 0) ELSE COALESCE(\"c\", '') END FROM \"t\"");
    sqlite("joins nested", "SELECT * FROM (a INNER JOIN b ON a.x = b.x) LEFT JOIN c AS k ON b.y = k.y",
           "SELECT * FROM (\"a\" INNER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\") LEFT JOIN \"c\" AS \"k\" ON "
           "\"b\".\"y\" = \"k\".\"y\"");
    sqlite("BETWEEN, IN, IS NOT NULL, Mod, \\",
           "SELECT a Mod 2, a \\ 3 FROM t WHERE a BETWEEN 1 AND 2 AND b IN (1, 2) AND c IS NOT NULL",
           "SELECT (\"a\" % 2), (CAST(\"a\" AS INTEGER) / CAST(3 AS INTEGER)) FROM \"t\" WHERE \"a\" BETWEEN 1 AND 2 "
           "AND \"b\" IN (1, 2) AND \"c\" IS NOT NULL");
    sqlite("union", "SELECT a FROM t\r\nUNION ALL SELECT b FROM u\r\nUNION SELECT c FROM v",
           "SELECT \"a\" FROM \"t\" UNION ALL SELECT \"b\" FROM \"u\" UNION SELECT \"c\" FROM \"v\"");
    // Percent multiplies by 100 before formatting, so 0.256 becomes '25.60%'.
    sqlite("Format numbers", "SELECT Format(a, \"0.00\"), Format(a, \"Percent\") FROM t",
           "SELECT printf('%.2f', \"a\"), (COALESCE(printf('%.2f', (\"a\") * 100), '') || COALESCE('%', '')) FROM "
           "\"t\"");
    // The mm after hh means minutes, so it must become %M and not the month's %m.
    sqlite("Format times", "SELECT Format(d, \"hh:mm:ss\") FROM t", "SELECT strftime('%H:%M:%S', \"d\") FROM \"t\"");
    sqlite("subquery", "SELECT * FROM t WHERE a IN (SELECT b FROM u WHERE u.c = t.c)",
           "SELECT * FROM \"t\" WHERE \"a\" IN (SELECT \"b\" FROM \"u\" WHERE \"u\".\"c\" = \"t\".\"c\")");
    // PostgreSQL's LIKE is case-sensitive, hence ILIKE; its concat skips NULL arguments, so no
    // COALESCE is needed.
    QTest::newRow("postgres") << "postgres" << "SELECT Left(a, 2) & b FROM t WHERE a Like \"x*\" AND d = True"
                              << "SELECT concat(left(\"a\", 2), \"b\") FROM \"t\" WHERE \"a\" ILIKE 'x%' AND \"d\" = "
                                 "TRUE";
    // CONCAT_WS skips NULL values where CONCAT would return NULL. The quoted name and the single
    // backslash are read as meant only in a MySQL session with ANSI_QUOTES and
    // NO_BACKSLASH_ESCAPES.
    QTest::newRow("mysql") << "mysql" << "SELECT [a\"b], Year(d), 'C:\\x' & d FROM t"
                           << "SELECT \"a\"\"b\", YEAR(\"d\"), CONCAT_WS('', 'C:\\x', \"d\") FROM \"t\"";
}

void TestJetdbQueries::translation()
{
    QFETCH(QString, dialect);
    QFETCH(QString, access);
    QFETCH(QString, sql);
    // Any name other than "sqlite" and "postgres" selects MySQL, so a new dialect needs its own
    // branch here.
    const jetdb::view_dialect& d = dialect == "sqlite"     ? jetdb::sqlite_views()
                                   : dialect == "postgres" ? jetdb::postgres_views()
                                                           : jetdb::mysql_views();
    QCOMPARE(QString::fromStdString(jetdb::translate_select(access.toStdString(), d).sql), sql);
}

void TestJetdbQueries::untranslatable_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("reason");
    QTest::newRow("form reference") << "SELECT * FROM t WHERE a = [Forms]![f]![c]"
                                    << "a reference to a form, a report or a field of another object (!)";
    QTest::newRow("unknown function") << "SELECT DLookUp(\"a\", \"t\") FROM t"
                                      << "the function DLookUp has no SQLite equivalent here";
    QTest::newRow("TOP PERCENT") << "SELECT TOP 10 PERCENT * FROM t" << "TOP n PERCENT";
    QTest::newRow("digit wildcard") << "SELECT * FROM t WHERE a LIKE \"#1\"" << "a LIKE pattern with # (any digit)";
    QTest::newRow("other database") << "SELECT * FROM t IN 'c:\\x.mdb'" << "a table of another database (IN)";
    QTest::newRow("named format") << "SELECT Format(d, \"Long Date\") FROM t" << "the format \"Long Date\"";
    QTest::newRow("open string") << "SELECT \"a FROM t" << "a string does not end";
    // The 300 parentheses are balanced, so depth is the only thing left to object to.
    QTest::newRow("nested beyond bound") << "SELECT " + QString(300, '(') + "1" + QString(300, ')') + " FROM t"
                                         << "the SQL is nested too deeply";
    // A closing semicolon is accepted in the translation rows, but text after it rejects the whole
    // input instead of being cut off.
    QTest::newRow("statement injected") << "SELECT a FROM t; DROP TABLE t" << "unexpected 'DROP'";
}

void TestJetdbQueries::untranslatable()
{
    QFETCH(QString, access);
    QFETCH(QString, reason);
    try {
        jetdb::translate_select(access.toStdString(), jetdb::sqlite_views());
        // Reached only if nothing was thrown, which makes a successful translation a failure of
        // this test.
        QFAIL("translated");
    } catch (const jetdb::untranslatable& e) {
        QCOMPARE(QString::fromUtf8(e.what()), reason);
    }
}

void TestJetdbQueries::sample_select_queries_become_views()
{
    const QString out = dir_.filePath("sample.db");
    const auto r = run_process(jetdb_binary, {"sqlite", sample, out, "--force"});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    // The three are the user queries; the "~sq_" ones that --system lists count neither as views
    // nor as comments.
    QCOMPARE(QString::fromUtf8(r.out), "3 queries became views, 0 stayed comments\n");
    QCOMPARE(sqlite_rows(out, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"),
             (QStringList{"qryComputerHardwareInOwnerOrder", "qryCostsSummedByOwner", "qryGSTCalculations"}));
    // Each gives what the same question asked of the table gives.
    const QStringList hardware = sqlite_rows(out, "SELECT * FROM qryComputerHardwareInOwnerOrder");
    // sqlite_rows returns an empty list when a query fails, so without this check two failing
    // queries would compare as equal.
    QVERIFY(hardware.size() > 3);
    QCOMPARE(hardware, sqlite_rows(out, "SELECT \"Asset No\", Owner, \"Asset Category\", Make, Model, Cost FROM "
                                        "\"Asset Items\" WHERE \"Asset Category\" = 'Computer Hardware' "
                                        "ORDER BY Owner"));
    // GROUP BY promises no order, so both sides are sorted by the two grouping columns before they
    // are compared.
    const QStringList sums = sqlite_rows(out, "SELECT * FROM qryCostsSummedByOwner ORDER BY 1, 2");
    QVERIFY(sums.size() > 3);
    QCOMPARE(sums, sqlite_rows(out, "SELECT Owner, \"Asset Category\", sum(Cost) FROM \"Asset Items\" GROUP BY 1, 2 "
                                    "ORDER BY 1, 2"));
    // Currency is exact decimal text; the view's arithmetic takes it as a number.
    QCOMPARE(sqlite_rows(out, "SELECT Cost, \"Ex Tax\", round(\"Ex Tax\" + GST, 4) = round(Cost, 4) FROM "
                              "qryGSTCalculations WHERE \"Asset No\" = 30052"),
             QStringList{"244.0000|200.0|1"});
}

void TestJetdbQueries::views_in_order_and_the_rest_as_comments()
{
    const QString out = dir_.filePath("fixture.db");
    const auto r = run_process(jetdb_binary, {"sqlite", fixture_, out, "--force"});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    // Four and four account for all eight queries the fixture lists, so none is dropped silently.
    QCOMPARE(QString::fromUtf8(r.out),
             "4 queries became views, 4 stayed comments (in the table access_queries_not_views)\n");

    // Rows of sqlite_master are numbered as they are added, so rowid gives the order of creation.
    // "Big Ann" comes last here although the listing has it first.
    QCOMPARE(sqlite_rows(out, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY rowid"),
             (QStringList{"Ann's", "Shown", "Underscore", "Big Ann"}));
    for (const auto& [view, rows] : test_support::views_file_rows()) {
        // The double quotes are needed for names such as "Ann's" and "Big Ann".
        QStringList got = sqlite_rows(out, "SELECT * FROM \"" + QString::fromStdString(view) + "\"");
        // The view is read without an ORDER BY, so its rows are sorted here. The expected rows are
        // not, so views_file_rows must supply them already in this order.
        got.sort();
        QStringList want;
        for (const std::string& r : rows)
            want << QString::fromStdString(r);
        QCOMPARE(got, want);
    }

    QString error;
    const QStringList comments = sqlite_rows(
        out, "SELECT name, kind, reason, access_sql IS NOT NULL, comment LIKE '-- The query %' FROM "
             "access_queries_not_views ORDER BY rowid",
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // "Broken" is refused with SQLite's own message, the other three for their parameters or their
    // kind. The closing 1|1 means that the Access SQL was kept and that the comment starts with
    // the expected words.
    QCOMPARE(comments,
             (QStringList{"Broken|select|SQLite does not run it: no such column: NoSuchColumn|1|1",
                          "Asked|select|it takes parameters|1|1",
                          "Totals|crosstab|a crosstab query (TRANSFORM ... PIVOT) has no view|1|1",
                          "Zero|update|an action query changes data; it is no view|1|1"}));
}

QTEST_GUILESS_MAIN(TestJetdbQueries)
#include "test_jetdb_queries.moc"
