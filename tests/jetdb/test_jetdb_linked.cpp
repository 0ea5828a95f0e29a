// Linked tables: listed with where their rows are, export of one says so,
// and the conversions note them instead of failing. The files are our
// writer's, with MSysObjects entries of types 4 (ODBC) and 6 (another file)
// as Access keeps them.

#include "files.h"
#include "process_runner.h"

#include "jet/database.h"
#include "jet/writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using test_support::run_process;

namespace {

const QString jetdb = QStringLiteral(JETDB_BINARY);

// The rows of a query on a SQLite file, cells joined by '|'.
QStringList sqlite_rows(const QString& file, const char* sql)
{
    // One entry per row, so a line break inside a value does not split the row. NULL reads as an
    // empty cell, and a failed open or query gives an empty list.
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                QStringList cells;
                for (int i = 0; i < sqlite3_column_count(s); ++i)
                    cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
                rows << cells.join('|');
            }
        }
        // Reached with a null statement when the prepare failed, which sqlite3_finalize accepts.
        // It must come before the close, which fails while a statement is open.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

// initTestCase writes links.mdb once and the tests after it only read it, counting on the order in
// which the links were added. The last two tests use other files. Qt pairs a slot with the one of
// the same name ending in _data, which supplies its rows.
class TestJetdbLinked : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void engine_reads_the_links();
    void tables_linked();
    void export_says_where_the_rows_are_data();
    void export_says_where_the_rows_are();
    void schema_notes_them();
    void sqlite_notes_them();
    void independent_readers_see_the_entries();
    void reports_and_forms_are_no_links();
    void writer_refuses_a_name_twice();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestJetdbLinked::initTestCase()
{
    QVERIFY(dir_.isValid());
    jet::database_writer w(path("links.mdb").toStdString());
    const auto t = w.add_table({"Local", {{"id", jet::column_type::long_integer}}});
    // The fields are the name in this file, whether the link is ODBC, the path of the other file,
    // the connect string and the table's name at the source. An ODBC link has no path, and an
    // Access one no connect string.
    w.add_linked_table({"Orders", false, "C:\\data\\sales.mdb", "", "Orders"});
    w.add_linked_table({"Remote Customers", true, "", "ODBC;DSN=crm;UID=ann;PWD=s3cret;DATABASE=crm", "dbo.Customers"});
    // The part of the connect string before the first semicolon, Excel 8.0, is what the outputs
    // below show as the kind.
    w.add_linked_table({"Budget", false, "C:\\data\\budget.xls", "Excel 8.0;HDR=YES;IMEX=2;", "Sheet1$"});
    // A name from the file that would end an SQL comment.
    w.add_linked_table({"Evil\nDROP TABLE x;", false, "C:\\x.mdb", "", "T"});
    // The only row in the file; the count in sqlite_notes_them depends on it.
    const jet::cell row[] = {std::int64_t{1}};
    w.add_row(t, row);
    w.finish();
}

void TestJetdbLinked::engine_reads_the_links()
{
    const jet::database db = jet::database::open(path("links.mdb").toStdString());
    // Links are kept apart from the file's own tables, so code that walks table_names never meets
    // a table without rows here.
    QCOMPARE(db.table_names(), std::vector<std::string>{"Local"});
    const std::vector<jet::linked_table> links = db.linked_tables();
    QCOMPARE(links.size(), std::size_t{4});
    QCOMPARE(QString::fromStdString(links[1].name), QString("Remote Customers"));
    QVERIFY(links[1].odbc);
    // The connect field keeps the password as stored, while linked_source replaces it with ***.
    // Output meant for a user has to go through the masked form.
    QCOMPARE(QString::fromStdString(links[1].connect), QString("ODBC;DSN=crm;UID=ann;PWD=s3cret;DATABASE=crm"));
    QCOMPARE(QString::fromStdString(jet::linked_source(links[1])),
             QString("the ODBC source ODBC;DSN=crm;UID=ann;PWD=***;DATABASE=crm, table dbo.Customers"));
    QCOMPARE(QString::fromStdString(jet::linked_source(links[2])),
             QString("the Excel 8.0 file C:\\data\\budget.xls, table Sheet1$"));
    try {
        // Asked for in lower case, the link is still found. Were there no exception, the QFAIL
        // below would end the test.
        db.table_columns("orders");
        QFAIL("a linked table has no columns here");
    } catch (const jet::error& e) {
        QCOMPARE(e.kind(), jet::error_kind::linked_table);
        QCOMPARE(QString::fromStdString(e.details().detail), QString("the Access database C:\\data\\sales.mdb, table Orders"));
    }
}

void TestJetdbLinked::tables_linked()
{
    const auto r = run_process(jetdb, {"tables", "--linked", path("links.mdb")});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exit_code, 0);
    // Four tab-separated fields: name, kind, location and name at the source. For ODBC the
    // location is the masked connect string. The line break in the last name is written as it is,
    // so that link takes two lines.
    QCOMPARE(r.out, QByteArray("Orders\taccess\tC:\\data\\sales.mdb\tOrders\n"
                               "Remote Customers\todbc\tODBC;DSN=crm;UID=ann;PWD=***;DATABASE=crm\tdbo.Customers\n"
                               "Budget\tExcel 8.0\tC:\\data\\budget.xls\tSheet1$\n"
                               "Evil\nDROP TABLE x;\taccess\tC:\\x.mdb\tT\n"));
    // Without links, nothing; the user tables are the same as without them.
    const auto plain = run_process(jetdb, {"tables", path("links.mdb")});
    QCOMPARE(plain.out, QByteArray("Local\n"));
    const auto both = run_process(jetdb, {"tables", "--linked", "--system", path("links.mdb")});
    // Options that exclude each other end with 2, unlike the 1 that export gives for a linked
    // table.
    QCOMPARE(both.exit_code, 2);
    QVERIFY(both.err.startsWith("jetdb: --system and --linked cannot both be given\n"));
}

void TestJetdbLinked::export_says_where_the_rows_are_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("where");
    // The first word is the subcommand, and what follows it are options, which the test moves
    // behind the file and the table.
    QTest::newRow("export") << QStringList{"export"} << QByteArray("the Access database C:\\data\\sales.mdb, table Orders");
    QTest::newRow("export, another case") << QStringList{"export", "--format", "jsonl"}
                                          << QByteArray("the Access database C:\\data\\sales.mdb, table Orders");
    QTest::newRow("indexes") << QStringList{"indexes"}
                             << QByteArray("the Access database C:\\data\\sales.mdb, table Orders");
}

void TestJetdbLinked::export_says_where_the_rows_are()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, where);
    QStringList args = command;
    // {"export", "--format", "jsonl"} becomes export FILE ORDERS --format jsonl. The second insert
    // relies on the first having put the file at index 1.
    args.insert(1, path("links.mdb"));
    args.insert(2, "ORDERS");
    const auto r = run_process(jetdb, args);
    QCOMPARE(r.exit_code, 1);
    // Nothing may reach stdout before the error, not even a header line. The message quotes the
    // name as stored, Orders, though the command asked for ORDERS.
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.startsWith("jetdb: ") && r.err.contains("\"Orders\" is a linked table: its rows are in " + where + "\n"),
             r.err.constData());
}

void TestJetdbLinked::schema_notes_them()
{
    const auto r = run_process(jetdb, {"schema", path("links.mdb")});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exit_code, 0);
    // The notes belong to the script itself, ahead of the first CREATE TABLE, and stderr stays
    // empty. The line break in the last name has become a space: kept, it would end the comment
    // and leave DROP TABLE x; as a statement of its own.
    QVERIFY2(r.out.startsWith(
                 "-- linked table \"Orders\" is left out: its rows are in the Access database C:\\data\\sales.mdb, "
                 "table Orders\n"
                 "-- linked table \"Remote Customers\" is left out: its rows are in the ODBC source "
                 "ODBC;DSN=crm;UID=ann;PWD=***;DATABASE=crm, table dbo.Customers\n"
                 "-- linked table \"Budget\" is left out: its rows are in the Excel 8.0 file C:\\data\\budget.xls, "
                 "table Sheet1$\n"
                 "-- linked table \"Evil DROP TABLE x;\" is left out: its rows are in the Access database C:\\x.mdb, "
                 "table T\n\n"
                 "CREATE TABLE \"Local\""),
             r.out.constData());
    // Searches the whole script, where the check above covers only its beginning.
    QVERIFY(!r.out.contains("s3cret"));
}

void TestJetdbLinked::sqlite_notes_them()
{
    const QString out = path("links.db");
    const auto r = run_process(jetdb, {"sqlite", path("links.mdb"), out});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(r.out, QByteArray("4 linked tables left out, their sources in the table access_linked_tables\n"));
    // The name is a stored value here, not part of a comment, so it keeps its line break. Rowid
    // order is the order in which the links were added.
    QCOMPARE(sqlite_rows(out, "SELECT name, kind, location, foreign_name FROM access_linked_tables ORDER BY rowid"),
             (QStringList{"Orders|access|C:\\data\\sales.mdb|Orders",
                          "Remote Customers|odbc|ODBC;DSN=crm;UID=ann;PWD=***;DATABASE=crm|dbo.Customers",
                          "Budget|Excel 8.0|C:\\data\\budget.xls|Sheet1$", "Evil\nDROP TABLE x;|access|C:\\x.mdb|T"}));
    // The same sentence as in the schema script, without the leading dashes.
    QCOMPARE(sqlite_rows(out, "SELECT comment FROM access_linked_tables WHERE name = 'Orders'"),
             QStringList{"linked table \"Orders\" is left out: its rows are in the Access database "
                         "C:\\data\\sales.mdb, table Orders"});
    // Leaving the links out must not cost the file's own table its row.
    QCOMPARE(sqlite_rows(out, "SELECT count(*) FROM \"Local\""), QStringList{"1"});
}

// mdbtools reads the catalog entries as we wrote them, and lists only the
// file's own table as a table.
void TestJetdbLinked::independent_readers_see_the_entries()
{
    const auto tables = run_process(QStringLiteral(MDB_TABLES), {"-1", path("links.mdb")});
    QCOMPARE(tables.exit_code, 0);
    QCOMPARE(tables.out, QByteArray("Local\n"));
    // With -Q the fields are not quoted, so the name, type and paths can be matched as plain text
    // between commas.
    const auto objects = run_process(QStringLiteral(MDB_EXPORT), {"-Q", path("links.mdb"), "MSysObjects"});
    QCOMPARE(objects.exit_code, 0);
    QStringList links;
    for (const QByteArray& line : objects.out.split('\n'))
        if (line.contains(",4,") || line.contains(",6,"))
            links << QString::fromUtf8(line);
    QCOMPARE(links.size(), 4);  // the fourth from the second line of its name on
    QVERIFY2(links[0].contains(",Orders,6,") && links[0].contains(",C:\\data\\sales.mdb,,Orders,"), qPrintable(links[0]));
    // mdbtools shows the password unmasked, since the file holds the connect string as it was
    // given; the masking belongs to jetdb's output. The empty field before the connect string is
    // the path, which an ODBC link lacks.
    QVERIFY2(links[1].contains(",Remote Customers,4,") && links[1].contains(",,ODBC;DSN=crm;UID=ann;PWD=s3cret;DATABASE=crm,dbo.Customers,"),
             qPrintable(links[1]));
}

// Access's own objects carry the top bit in their type: a report is 0x8004,
// whose low bits are an ODBC link's 4. The sample has reports and forms
// and no links; no file that Access wrote here has any.
void TestJetdbLinked::reports_and_forms_are_no_links()
{
    const QDir dir(QStringLiteral(REALDATA_DIR));
    const QStringList files = dir.entryList({"*.mdb", "*.accdb"}, QDir::Files);
    // Guards against a loop over an empty or wrong folder, which would pass without checking a
    // file.
    QVERIFY(files.contains("data-real-ASampleDatabase.accdb"));
    for (const QString& f : files) {
        // Success and an empty output are checked separately, since a file that failed to open
        // would print no links either. Both messages start with the file's name.
        const auto r = run_process(jetdb, {"tables", "--linked", dir.filePath(f), "--password", "password"});
        QVERIFY2(r.exit_code == 0, qPrintable(f + ": " + QString::fromUtf8(r.err)));
        QVERIFY2(r.out.isEmpty(), qPrintable(f + ": " + QString::fromUtf8(r.out)));
    }
}

void TestJetdbLinked::writer_refuses_a_name_twice()
{
    jet::database_writer w(path("twice.mdb").toStdString());
    w.add_table({"T", {{"id", jet::column_type::long_integer}}});
    // Tables and links share one set of names, compared without regard to case: t collides with
    // the table T, and below l with the link L although one is ODBC and the other is not.
    QVERIFY_THROWS_EXCEPTION(jet::error, w.add_linked_table({"t", false, "C:\\x.mdb", "", "T"}));
    // The refusal before this leaves the writer usable, and this link is accepted. It is what the
    // next two calls collide with.
    w.add_linked_table({"L", false, "C:\\x.mdb", "", "T"});
    QVERIFY_THROWS_EXCEPTION(jet::error, w.add_linked_table({"l", true, "", "ODBC;", "T"}));
    QVERIFY_THROWS_EXCEPTION(jet::error, w.add_table({"L", {{"id", jet::column_type::long_integer}}}));
    // A new name, refused because the table's name at the source is empty.
    QVERIFY_THROWS_EXCEPTION(jet::error, w.add_linked_table({"M", false, "C:\\x.mdb", "", ""}));
}

QTEST_GUILESS_MAIN(TestJetdbLinked)
#include "test_jetdb_linked.moc"
