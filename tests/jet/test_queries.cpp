// Saved queries: MSysQueries read into queries, and their SQL rebuilt as
// Access's SQL view shows it. Every kind from files our writer makes (Jet 3
// and Jet 4), in the layout of the rows Access writes; the queries of an
// Access sample, checked against mdb-queries; rows that make no query.

#include "process_runner.h"
#include "query_fixture.h"

#include "jet/database.h"
#include "jet/queries.h"
#include "jet/writer.h"

#include <QTemporaryDir>
#include <QtTest>


using A = jet::query_attribute;
using test_support::qrow;
using test_support::query_fixture;

// Takes saved queries from rows in MSysQueries to SQL text and compares the text exactly. A
// query_fixture holds a name, the object's flags and its rows; write_query_file stores it,
// jet::read_queries reads it back and jet::access_sql builds the SQL. Reading and building are
// separate steps, and the tests of bad rows count on that: such a query is still listed and fails
// only when its SQL is built. The last two tests use a sample database, once against fixed texts
// and once against the output of mdb-queries. The declarations let fixtures and formats pass
// through QTest's tables.
Q_DECLARE_METATYPE(query_fixture)
Q_DECLARE_METATYPE(jet::file_format)

namespace {

const std::filesystem::path realdata = REALDATA_DIR;

// The query files hold no tables of their own, although the queries name some: neither reading a
// query nor building its SQL looks them up.
std::vector<test_support::table_fixture> no_tables() { return {}; }

// The words, names, strings and symbols of an SQL text, for comparing
// texts that differ in spacing only.
QStringList sql_tokens(const QString& sql)
{
    // The alternatives are tried from left to right, so bracketed names and quoted strings, with
    // "" as a quote inside, stay whole, and <> is taken before the single character at the end
    // could split it. "[Asset Items].Cost, 1.22" gives [Asset Items], .Cost, the comma and 1.22.
    // The dot belongs to the word class, so it sticks to an unbracketed name after it.
    static const QRegularExpression token("\\[[^\\]]*\\]|\"(?:[^\"]|\"\")*\"|[A-Za-z0-9_.$]+|<>|<=|>=|\\S");
    QStringList out;
    for (auto it = token.globalMatch(sql); it.hasNext();)
        out << it.next().captured();
    return out;
}

} // namespace

class TestQueries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sql_as_access_shows_it_data();
    void sql_as_access_shows_it();
    void rows_that_make_no_query_data();
    void rows_that_make_no_query();
    void kind_row_decides_when_flags_say_select();
    void file_without_queries();
    void sample_queries();
    void sample_agrees_with_mdb_queries();

private:
    // Shared by the tests, which write files of fixed names into it; q.mdb and bad.mdb are
    // replaced from row to row. The directory goes away with the test object.
    QTemporaryDir dir_;
};

void TestQueries::initTestCase()
{
    // QTest runs this function first and skips the others if it fails, so none of them has to
    // check the directory again.
    QVERIFY(dir_.isValid());
}

void TestQueries::sql_as_access_shows_it_data()
{
    QTest::addColumn<query_fixture>("query");
    QTest::addColumn<jet::query_kind>("kind");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("jet3");  // Jet 3's code page has no NUL

    // Adds one row to the table. The last argument is true unless a query can't be stored in a Jet
    // 3 file, in which case the row runs for Jet 4 only.
    const auto add = [](const char* tag, query_fixture q, jet::query_kind kind, const char* sql, bool jet3 = true) {
        QTest::newRow(tag) << q << kind << QString::fromUtf8(sql) << jet3;
    };
    // Join rows nest in their order; a second condition between the same
    // two sources goes before the first.
    add("nested joins",
        {"Nested", 0x00,
         {qrow(A::flags, {}, {}, {}, jet::select_flags::distinct), qrow(A::input, "Orders"),
          qrow(A::input, "Items"), qrow(A::input, "Customers"), qrow(A::column, {}, {}, "Orders.*", 0),
          qrow(A::column, {}, {}, "Items.Qty", 0), qrow(A::column, {}, {}, "Customers.City", 0),
          qrow(A::join, "Orders", "Customers", "Orders.CustId = Customers.Id", 2),
          qrow(A::join, "Customers", "Items", "Customers.Id = Items.CustId", 1),
          qrow(A::join, "Customers", "Items", "Customers.Id = Items.OrderId", 1),
          qrow(A::where, {}, {}, "(((Items.Qty)>5))"), qrow(A::order_by, "D", {}, "Items.Qty"),
          qrow(A::order_by, {}, {}, "Customers.City")}},
        jet::query_kind::select,
        "SELECT DISTINCT Orders.*, Items.Qty, Customers.City\n"
        "FROM (Orders LEFT JOIN Customers ON Orders.CustId = Customers.Id) INNER JOIN Items ON (Customers.Id = "
        "Items.OrderId) AND (Customers.Id = Items.CustId)\n"
        "WHERE (((Items.Qty)>5))\n"
        "ORDER BY Items.Qty DESC, Customers.City;");
    // Log appears in no join row, so it stands alone before the comma. The join row names the
    // alias od, not the table, and its type 3 becomes RIGHT JOIN, as 1 is INNER and 2 is LEFT
    // above. The alias Unit Price gets brackets because of its space.
    add("a table beside a join, an alias",
        {"Beside", 0x00,
         {qrow(A::flags, {}, {}, {}, 0), qrow(A::input, "Log"), qrow(A::input, "Order Details", "od"),
          qrow(A::input, "Products"), qrow(A::column, "Unit Price", {}, "od.[Price]", 0),
          qrow(A::join, "od", "Products", "od.ProductId = Products.Id", 3)}},
        jet::query_kind::select,
        "SELECT od.[Price] AS [Unit Price]\n"
        "FROM Log, [Order Details] AS od RIGHT JOIN Products ON od.ProductId = Products.Id;");
    // There is no column row: the all_columns bit alone yields the *. The flags row's first text
    // holds the 10 for TOP. All options are bits of one number, and SQL dictates the order of
    // their words, with the owner access option at the very end.
    add("TOP n PERCENT, DISTINCTROW, WITH OWNERACCESS OPTION",
        {"Top", 0x00,
         {qrow(A::flags, "10", {}, {},
               jet::select_flags::distinct_row | jet::select_flags::top | jet::select_flags::percent
                   | jet::select_flags::owner_access | jet::select_flags::all_columns),
          qrow(A::input, "Orders")}},
        jet::query_kind::select, "SELECT DISTINCTROW TOP 10 PERCENT *\nFROM Orders\nWITH OWNERACCESS OPTION;");
    // A parameter row's flag is its type: 8 reads DateTime and 10 reads Text, where the extra
    // number 50 gives the size in brackets. Start Date needs name brackets for its space, Who does
    // not.
    add("PARAMETERS, GROUP BY, HAVING",
        {"Params", 0x00,
         {qrow(A::parameter, "Start Date", {}, {}, 8), qrow(A::parameter, "Who", {}, {}, 10, 50),
          qrow(A::flags, {}, {}, {}, 0), qrow(A::input, "Orders"), qrow(A::column, {}, {}, "Orders.Who", 0),
          qrow(A::column, "Total", {}, "Sum(Orders.Qty)", 0),
          qrow(A::where, {}, {}, "(((Orders.At)>[Start Date]) AND ((Orders.Who)=[Who]))"),
          qrow(A::group_by, {}, {}, "Orders.Who", 0), qrow(A::having, {}, {}, "((Sum(Orders.Qty))>1)")}},
        jet::query_kind::select,
        "PARAMETERS [Start Date] DateTime, Who Text ( 50 );\n"
        "SELECT Orders.Who, Sum(Orders.Qty) AS Total\n"
        "FROM Orders\n"
        "WHERE (((Orders.At)>[Start Date]) AND ((Orders.Who)=[Who]))\n"
        "GROUP BY Orders.Who\n"
        "HAVING ((Sum(Orders.Qty))>1);",
        false);  // Jet 3 has no LvExtra, where a text's size is
    // The kind row names the new table in its first text and the other database's file in its
    // second, which becomes the IN clause.
    add("make-table into another database",
        {"MakeTable", 0x50,
         {qrow(A::kind, "Old Orders", "C:\\archive.mdb", {}, 2),
          qrow(A::flags, {}, {}, {}, jet::select_flags::all_columns), qrow(A::input, "Orders")}},
        jet::query_kind::make_table, "SELECT * INTO [Old Orders] IN 'C:\\archive.mdb'\nFROM Orders;");
    // With no input row there is nothing to select from, so the expressions go into VALUES. Each
    // column row has the target field in its second text and the value as its expression. These
    // rows carry the flag -32768, where those of the next query have 0.
    add("append of values",
        {"AppendValues", 0x40,
         {qrow(A::kind, "Log", {}, {}, 3), qrow(A::flags, {}, {}, {}, 0),
          qrow(A::column, {}, "Msg", "\"started\"", -32768), qrow(A::column, {}, "At", "Now()", -32768)}},
        jet::query_kind::append, "INSERT INTO Log (Msg, At)\nVALUES (\"started\", Now());");
    // This query has no flags row, and its column rows stand before the input row. Both must be
    // accepted: the clauses follow the order of SQL, not that of the rows. The target Archive.Who
    // is kept as stored, table name included.
    add("append of a select",
        {"AppendSelect", 0x40,
         {qrow(A::kind, "Archive", {}, {}, 3), qrow(A::column, {}, "Qty", "[Orders].[Qty]", 0),
          qrow(A::column, {}, "Archive.Who", "[Orders].[Who]", 0), qrow(A::input, "Orders"),
          qrow(A::where, {}, {}, "(([Orders].[Qty])=0)")}},
        jet::query_kind::append,
        "INSERT INTO Archive (Qty, Archive.Who)\n"
        "SELECT [Orders].[Qty], [Orders].[Who]\n"
        "FROM Orders\n"
        "WHERE (([Orders].[Qty])=0);");
    // An update's column rows have the field to set in the second text and its new value as the
    // expression, joined by = in the order of the rows.
    add("update",
        {"Update", 0x30,
         {qrow(A::kind, {}, {}, {}, 4), qrow(A::flags, {}, {}, {}, 0), qrow(A::input, "Orders"),
          qrow(A::column, {}, "Orders.Qty", "[Orders].[Qty]+1", 0), qrow(A::column, {}, "Orders.Note", "Null", 0),
          qrow(A::where, {}, {}, "(((Orders.Who) Is Not Null))")}},
        jet::query_kind::update,
        "UPDATE Orders\nSET Orders.Qty = [Orders].[Qty]+1, Orders.Note = Null\nWHERE (((Orders.Who) Is Not Null));");
    // As in a select, the * comes from the all_columns bit and not from a column row.
    add("delete *",
        {"Delete", 0x20,
         {qrow(A::kind, {}, {}, {}, 5), qrow(A::flags, {}, {}, {}, jet::select_flags::all_columns),
          qrow(A::input, "Orders"), qrow(A::where, {}, {}, "(((Orders.Qty)=0))")}},
        jet::query_kind::delete_rows, "DELETE *\nFROM Orders\nWHERE (((Orders.Qty)=0));");
    // The flag on a column row tells its part: 0 is the value after TRANSFORM, 2 a row heading in
    // SELECT, and 1 the column heading after PIVOT. The grouping rows use the same numbers, and
    // the one with flag 1 must stay out of GROUP BY because PIVOT already covers it.
    add("crosstab",
        {"Crosstab", 0x10,
         {qrow(A::kind, {}, {}, {}, 6), qrow(A::input, "Orders"),
          qrow(A::column, "Total", {}, "Sum(Orders.Qty)", 0), qrow(A::column, {}, {}, "Orders.Who", 2),
          qrow(A::column, {}, {}, "Year([At])", 1), qrow(A::group_by, {}, {}, "Orders.Who", 2),
          qrow(A::group_by, {}, {}, "Year([At])", 1)}},
        jet::query_kind::crosstab,
        "TRANSFORM Sum(Orders.Qty) AS Total\n"
        "SELECT Orders.Who\n"
        "FROM Orders\n"
        "GROUP BY Orders.Who\n"
        "PIVOT Year([At]);");
    // Access keeps a union's text in two parts, the first holding all but
    // the last UNION, with CR LF line ends.
    add("union",
        {"Union", 0x80,
         {qrow(A::kind, {}, {}, {}, 9), qrow(A::flags, {}, {}, {}, 0x02),
          qrow(A::input, {}, "X7YZ_____1", "SELECT Who FROM Orders\r\nUNION ALL SELECT Who FROM Archive\r\n"),
          qrow(A::input, {}, "X7YZ_____2", "SELECT Name FROM Customers"), qrow(A::order_by, {}, {}, "Who")}},
        jet::query_kind::union_select,
        "SELECT Who FROM Orders\nUNION ALL SELECT Who FROM Archive\nUNION SELECT Name FROM Customers\nORDER BY Who;");
    // The flags row decides the word between the two stored parts: 0x01 gives UNION ALL here, 0x02
    // plain UNION in the query before. A UNION inside the first part is text and not affected.
    add("union all",
        {"UnionAll", 0x80,
         {qrow(A::kind, {}, {}, {}, 9), qrow(A::flags, {}, {}, {}, 0x01),
          qrow(A::input, {}, "X7YZ_____1", "SELECT 1 FROM A"), qrow(A::input, {}, "X7YZ_____2", "SELECT 2 FROM B")}},
        jet::query_kind::union_select, "SELECT 1 FROM A\nUNION ALL SELECT 2 FROM B;");
    // The string is 17 characters, CR LF included, plus one NUL, 18 in all. Just the NUL may be
    // dropped: unlike in a union the CR LF stays, and no semicolon is added. The connection text
    // in the kind row is no part of the SQL.
    add("pass-through as stored, without its NUL",
        {"PassThrough", 0x70,
         {qrow(A::kind, "ODBC;DSN=x", {}, std::string("EXEC report_all\r\n", 17) + std::string(1, '\0'), 8)}},
        jet::query_kind::pass_through, "EXEC report_all\r\n", false);
    // The stored text already ends in a semicolon and must not get a second one.
    add("data definition as stored",
        {"Ddl", 0x60, {qrow(A::kind, {}, {}, "CREATE TABLE T (a CHAR);", 7)}}, jet::query_kind::data_definition,
        "CREATE TABLE T (a CHAR);");
}

void TestQueries::sql_as_access_shows_it()
{
    QFETCH(query_fixture, query);
    QFETCH(jet::query_kind, kind);
    QFETCH(QString, sql);
    QFETCH(bool, jet3);
    // Each format writes q.mdb anew. The database object lives inside the loop body, so it is gone
    // before the next round replaces the file.
    for (const jet::file_format format : {jet::file_format::jet3, jet::file_format::jet4}) {
        if (format == jet::file_format::jet3 && !jet3)
            continue;
        const std::filesystem::path file = dir_.filePath("q.mdb").toStdString();
        test_support::write_query_file(file, no_tables(), {query}, format);
        const auto db = jet::database::open(file);
        const auto queries = jet::read_queries(db);
        // The count is checked before front(), which must not be called on an empty list.
        QCOMPARE(queries.size(), std::size_t{1});
        const jet::saved_query& q = queries.front();
        QCOMPARE(QString::fromStdString(q.name), QString::fromStdString(query.name));
        QCOMPARE(q.kind, kind);
        QCOMPARE(q.system, false);
        // The data definition query, for one, is written with 1 row and read back with 3.
        QCOMPARE(q.rows.size(), query.rows.size() + 2);  // with the start and end rows
        QCOMPARE(QString::fromStdString(jet::access_sql(q)), sql);
    }
}

void TestQueries::rows_that_make_no_query_data()
{
    QTest::addColumn<query_fixture>("query");
    // Holds the message without its start; the test puts the query's name in front.
    QTest::addColumn<QString>("problem");
    QTest::newRow("join of unknown type")
        << query_fixture{"J", 0x00,
                         {qrow(A::input, "A"), qrow(A::input, "B"), qrow(A::column, {}, {}, "A.x", 0),
                          qrow(A::join, "A", "B", "A.x = B.x", 7)}}
        << "a join of unknown type 7";
    // Two rows for one pair are fine while their types agree, as the nested joins above show,
    // where they become one ON with AND. Types 1 and 2 would need INNER and LEFT JOIN at once.
    QTest::newRow("one pair joined two ways")
        << query_fixture{"J2", 0x00,
                         {qrow(A::input, "A"), qrow(A::input, "B"), qrow(A::column, {}, {}, "A.x", 0),
                          qrow(A::join, "A", "B", "A.x = B.x", 1), qrow(A::join, "A", "B", "A.y = B.y", 2)}}
        << "joins A and B in two ways";
    // The parts are told apart by the names in the second text, ending in 1 and 2. With the first
    // alone there is no SQL to build, not even the SELECT 1 it holds.
    QTest::newRow("union without its second part")
        << query_fixture{"U", 0x80, {qrow(A::input, {}, "X7YZ_____1", "SELECT 1")}}
        << "a union without its part X7YZ_____2";
    QTest::newRow("parameter of unknown type")
        << query_fixture{"P", 0x00, {qrow(A::parameter, "p", {}, {}, 99), qrow(A::input, "A")}}
        << "parameter p has unknown type 99";
    // The one column has flag 0, the value; no row has flag 1 to supply the heading.
    QTest::newRow("crosstab without PIVOT")
        << query_fixture{"C", 0x10, {qrow(A::input, "A"), qrow(A::column, {}, {}, "Count(*)", 0)}}
        << "a crosstab without its PIVOT";
    query_fixture many{"Many", 0x00, {qrow(A::input, "T0")}};
    // i runs from 0 to 1000, which makes 1001 joins in a chain from T0 to T1001, one more than the
    // limit of 1000.
    for (int i = 0; i < 1001; ++i)
        many.rows.push_back(qrow(A::join, "T" + std::to_string(i), "T" + std::to_string(i + 1), "x", 1));
    QTest::newRow("joins beyond any Access makes") << many << "has more than 1000 joins";
    // 0xE0 is the 224 of the message. No kind row is there to settle the kind instead.
    QTest::newRow("unknown kind")
        << query_fixture{"K", 0xE0, {qrow(A::input, "A")}} << "is of a kind this reader does not know (flags 224)";
}

void TestQueries::rows_that_make_no_query()
{
    QFETCH(query_fixture, query);
    QFETCH(QString, problem);
    const std::filesystem::path file = dir_.filePath("bad.mdb").toStdString();
    test_support::write_query_file(file, no_tables(), {query});
    // The database is a temporary that ends with this statement, so the queries must own all they
    // need for the SQL later. Bad rows must not make read_queries throw: the query is still in the
    // list.
    const auto queries = jet::read_queries(jet::database::open(file));
    QCOMPARE(queries.size(), std::size_t{1});
    try {
        jet::access_sql(queries.front());
        QFAIL("no error");
    } catch (const jet::error& e) {
        QCOMPARE(e.kind(), jet::error_kind::damaged);
        // Compares the whole message, for the first row: query "J": a join of unknown type 7. A
        // user with many queries can tell from the name which one is meant.
        QCOMPARE(QString::fromUtf8(e.what()), "query \"" + QString::fromStdString(query.name) + "\": " + problem);
    }
}

void TestQueries::kind_row_decides_when_flags_say_select()
{
    const std::filesystem::path file = dir_.filePath("kind.mdb").toStdString();
    // The first query's object flags are 0x00, which elsewhere means select, but its kind row says
    // 4, an update. The second has no kind row and the flags 0x03, and must come out as a select
    // that is marked as a system query.
    test_support::write_query_file(
        file, no_tables(),
        {{"Upd", 0x00, {qrow(A::kind, {}, {}, {}, 4), qrow(A::input, "T"), qrow(A::column, {}, "T.a", "1", 0)}},
         {"~sq_fForm", 0x03, {qrow(A::flags, {}, {}, {}, 9), qrow(A::input, "T")}}});
    const auto queries = jet::read_queries(jet::database::open(file));
    QCOMPARE(queries.size(), std::size_t{2});
    // The results are expected in the order in which the queries were written.
    QCOMPARE(queries[0].kind, jet::query_kind::update);
    QCOMPARE(QString::fromStdString(jet::access_sql(queries[0])), "UPDATE T\nSET T.a = 1;");
    QCOMPARE(queries[1].kind, jet::query_kind::select);
    QVERIFY(queries[1].system);
}

void TestQueries::file_without_queries()
{
    const std::filesystem::path file = dir_.filePath("none.mdb").toStdString();
    {
        // The inner block ends the writer's life before the file is opened for reading.
        jet::database_writer w(file, {});
        w.add_table({"T", {{"a", jet::column_type::long_integer}}});
        w.finish();
    }
    // A file without saved queries gives an empty list, not an error.
    QVERIFY(jet::read_queries(jet::database::open(file)).empty());
}

// The sample's queries, checked against the bytes of its MSysQueries
// (mdb-export): a table and its columns, and the forms' record sources,
// flags 9 (SELECT * and DISTINCTROW).
void TestQueries::sample_queries()
{
    const auto db = jet::database::open(realdata / "data-real-ASampleDatabase.accdb");
    const auto queries = jet::read_queries(db);
    // Listed in the order read_queries returns, which is not alphabetical: a ~sq_ name comes last
    // as well as first. Expressions keep the brackets they were stored with, so [Owner] and Make
    // both occur, while a source such as [Asset Items] gets its brackets from the space in its
    // name.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"~sq_rrptAssetListingInNumberOrder", "SELECT DISTINCTROW *\nFROM [Asset Items];"},
        {"~sq_rrptAssetsGroupedByOwners", "SELECT DISTINCTROW *\nFROM [Asset Items];"},
        {"qryComputerHardwareInOwnerOrder",
         "SELECT [Asset Items].[Asset No], [Asset Items].[Owner], [Asset Items].[Asset Category], [Asset "
         "Items].[Make], [Asset Items].[Model], [Asset Items].[Cost]\n"
         "FROM [Asset Items]\n"
         "WHERE ((([Asset Items].[Asset Category])=\"Computer Hardware\"))\n"
         "ORDER BY [Asset Items].[Owner];"},
        {"qryCostsSummedByOwner",
         "SELECT [Asset Items].[Owner], [Asset Items].[Asset Category], Sum([Asset Items].[Cost]) AS SumOfCost\n"
         "FROM [Asset Items]\n"
         "GROUP BY [Asset Items].[Owner], [Asset Items].[Asset Category];"},
        {"qryGSTCalculations",
         "SELECT [Asset Items].[Asset No], [Asset Items].Make, [Asset Items].Model, [Asset Items].Acquired, [Asset "
         "Items].Cost, [Cost]/1.22 AS [Ex Tax], [Cost]-([Cost]/1.22) AS GST\n"
         "FROM [Asset Items];"},
        {"~sq_ffrmAssetInventory", "SELECT DISTINCTROW *\nFROM [Asset Items];"},
    };
    // Has to come before the loop, which uses the indexes of expected on queries.
    QCOMPARE(queries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(QString::fromStdString(queries[i].name), QString::fromStdString(expected[i].first));
        QCOMPARE(queries[i].kind, jet::query_kind::select);
        // In this file the names starting with ~sq_, and no others, belong to system queries.
        QCOMPARE(queries[i].system, expected[i].first.starts_with("~sq_"));
        QCOMPARE(QString::fromStdString(jet::access_sql(queries[i])), QString::fromStdString(expected[i].second));
    }
}

// mdb-queries leaves out aliases, GROUP BY, HAVING, the '*' of SELECT * and
// the ';', but adds nothing: what it prints must be ours with parts left out.
void TestQueries::sample_agrees_with_mdb_queries()
{
    // The build passes an empty path when the tool was not found; the test then counts as skipped,
    // not as passed.
    if (QString(MDB_QUERIES).isEmpty())
        QSKIP("mdb-queries (mdbtools) is not installed");
    const auto file = realdata / "data-real-ASampleDatabase.accdb";
    const auto queries = jet::read_queries(jet::database::open(file));
    // The options ask for the names alone, one on each line, which is what the split at line ends
    // below expects.
    const auto list = test_support::run_process(MDB_QUERIES, {"-L", "-1", QString::fromStdString(file.string())});
    QCOMPARE(list.exit_code, 0);
    QStringList names;
    for (const auto& q : queries)
        names << QString::fromStdString(q.name);
    QStringList listed = QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts);
    // Both lists are sorted because only the set of names has to agree, not the order in which
    // each program lists them.
    listed.sort();
    names.sort();
    QCOMPARE(listed, names);
    for (const auto& q : queries) {
        const auto theirs = test_support::run_process(
            MDB_QUERIES, {QString::fromStdString(file.string()), QString::fromStdString(q.name)});
        QCOMPARE(theirs.exit_code, 0);
        const QStringList their_tokens = sql_tokens(QString::fromUtf8(theirs.out));
        const QStringList our_tokens = sql_tokens(QString::fromStdString(jet::access_sql(q)));
        // An empty or nearly empty output would pass the search below without proving anything.
        QVERIFY(their_tokens.size() > 3);
        // Checks that their tokens occur in ours in the same order, with gaps allowed. For theirs
        // A C and ours A B C, A matches at 0, the search goes on from 1, passes over B and finds C
        // at 2. The position never moves back, so tokens in a different order fail too.
        qsizetype at = 0;
        for (const QString& t : their_tokens) {
            while (at < our_tokens.size() && our_tokens[at] != t)
                ++at;
            // Reaching the end of our tokens means theirs has one that ours lacks, or has it in
            // another place; the message names the query and the token.
            QVERIFY2(at < our_tokens.size(),
                     qPrintable(QString::fromStdString(q.name) + ": mdb-queries has " + t + " where ours has not"));
            // Steps past the match, so one token of ours can't stand for two of theirs.
            ++at;
        }
    }
}

QTEST_GUILESS_MAIN(TestQueries)
#include "test_queries.moc"
