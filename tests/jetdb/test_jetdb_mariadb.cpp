// jetdb dump --dialect mysql against a real MariaDB server, started here on a
// Unix socket in a temporary folder: the script loads through a pipe into
// the mariadb client, every table with every row, the foreign keys with
// their rules, and what Access's properties say (AutoNumbers, Text sizes,
// defaults, validation rules, descriptions) holds in the server; a damaged
// file loads nothing and fails the pipeline. Skipped where the server's
// programs (Debian mariadb-server) are absent.

#include "csv_reader.h"
#include "files.h"
#include "jetdb_runs.h"
#include "process_runner.h"
#include "query_fixture.h"
#include "table_shapes.h"

#include "jet/demo.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

using test_support::run_process;
using test_support::sql_name;

namespace {

const QString jetdb = QStringLiteral(JETDB_BINARY);
const QString realdata = QStringLiteral(VORLANK_REALDATA);

// Looks on the PATH first and then in the given folder, since sbin folders are often not on an
// ordinary user's PATH. An empty string means that the program is in neither place, which
// initTestCase turns into a skip.
QString program(const QString& name, const QString& folder)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QFile::exists(folder + "/" + name) ? folder + "/" + name : QString();
}

} // namespace

// One server serves all the tests. Each dump goes into a database of its own, so the tests do not
// see each other's tables, and a test reads the results back through sql(). initTestCase must have
// started the server before either helper is used.
class TestJetdbMariadb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dump_loads_data();
    void dump_loads();
    void dump_carries_properties();
    void texts_arrive_as_they_are();
    void milliseconds_arrive();
    void values_keep_their_types();
    void damaged_file_loads_nothing();
    void dump_makes_views();
    void dump_views_keep_their_quotes();

private:
    // mariadb on database db, tab-separated rows without a header, names
    // in double quotes as the dump's own session takes them.
    test_support::process_result sql(const QString& db, const QString& statement);
    // jetdb dump FILE | mariadb into a new database, under pipefail.
    std::pair<QString, int> dump_into_new(const QString& file);

    // Declared before server_ and so destroyed after it: the folder with the data and the socket
    // outlives the process object that uses them.
    QTemporaryDir dir_;
    QString client_;
    QString socket_;
    QProcess server_;
    // Numbers the databases db1, db2 and so on; it is never reset, so a name is not used twice on
    // this server.
    int databases_ = 0;
    QString last_out_, last_err_;  // the last dump's: the client's output; jetdb's and the client's errors
};

void TestJetdbMariadb::initTestCase()
{
    const QString server = program("mariadbd", "/usr/sbin");
    const QString install = program("mariadb-install-db", "/usr/bin");
    client_ = program("mariadb", "/usr/bin");
    // A skip in initTestCase skips all the tests of the class, so none of them has to check for
    // the programs itself.
    if (server.isEmpty() || install.isEmpty() || client_.isEmpty())
        QSKIP("the MariaDB server's programs (mariadbd, mariadb-install-db, mariadb: Debian mariadb-server) are not "
              "installed");
    QVERIFY(dir_.isValid());
    const QString data = dir_.filePath("data");
    // The system limits a socket's path to about a hundred characters, so a very deep temporary
    // folder would keep the server from starting.
    socket_ = dir_.filePath("socket");
    // Run as root, the server must be told that it may.
    const QStringList user = geteuid() == 0 ? QStringList{"--user=root"} : QStringList{};
    // --no-defaults must be the first option; it keeps the machine's own configuration files out.
    // The normal authentication method lets root in without a password, whatever system user runs
    // the test, where the usual one would ask for the system's root.
    const auto init = run_process(install, QStringList{"--no-defaults", "--datadir=" + data, "--skip-test-db",
                                                       "--auth-root-authentication-method=normal"}
                                               + user);
    QVERIFY2(init.exit_code == 0, (init.out + init.err).constData());
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // A file takes the server's messages, so no pipe has to be drained while the tests run, and
    // the log is there to show if the start fails.
    server_.setStandardOutputFile(dir_.filePath("server.log"));
    // Without networking the server listens only on its socket and cannot clash over a port with
    // one already running on the machine.
    server_.start(server, QStringList{"--no-defaults", "--datadir=" + data, "--socket=" + socket_, "--skip-networking",
                                      "--pid-file=" + dir_.filePath("pid"), "--innodb-buffer-pool-size=64M"}
                              + user);
    QVERIFY(server_.waitForStarted());
    // waitForStarted tells only that the process exists; connections are accepted some time later.
    // A trivial query is tried every 100 ms for up to 60 seconds, and the wait ends early with the
    // log if the server exits.
    QDeadlineTimer deadline(60000);
    while (run_process(client_, {"--no-defaults", "-S", socket_, "-u", "root", "-e", "SELECT 1"}).exit_code != 0) {
        QVERIFY2(!deadline.hasExpired() && server_.state() == QProcess::Running,
                 test_support::read_all(dir_.filePath("server.log")).constData());
        QThread::msleep(100);
    }
}

void TestJetdbMariadb::cleanupTestCase()
{
    // The case after a skip, or after a failure before the start: there is nothing to stop.
    if (server_.state() == QProcess::NotRunning)
        return;
    // Asks for an orderly shutdown and kills the process only if that takes more than 30 seconds.
    // The last wait collects a killed process, and returns at once if it has already finished.
    server_.terminate();
    if (!server_.waitForFinished(30000))
        server_.kill();
    server_.waitForFinished();
}

test_support::process_result TestJetdbMariadb::sql(const QString& db, const QString& statement)
{
    // -N drops the header and -B separates the columns by tabs, writing line breaks and
    // backslashes inside values as escapes. The SET replaces the whole mode for this one session,
    // so the server's default strict mode is off here too. Each call is a new session, and nothing
    // set in one is left for the next.
    return run_process(client_, {"--no-defaults", "-S", socket_, "-u", "root", "-N", "-B", "-D", db, "-e",
                                 "SET SESSION sql_mode = 'ANSI_QUOTES'; " + statement});
}

std::pair<QString, int> TestJetdbMariadb::dump_into_new(const QString& file)
{
    const QString db = QString("db%1").arg(++databases_);
    // The client needs an existing database to connect to, and mysql is there from the
    // installation on. An empty name with -1 means that no database was made, so callers can tell
    // this from a dump that failed.
    if (sql("mysql", "CREATE DATABASE " + db).exit_code != 0)
        return {QString(), -1};
    // No mode is set for this client: the script has to bring the settings it needs. The exit code
    // is not 0 if either side of the pipe fails.
    const auto r = test_support::run_pipeline({jetdb, "dump", file, "--dialect", "mysql"},
                                              {client_, "--no-defaults", "-S", socket_, "-u", "root", db});
    last_out_ = QString::fromUtf8(r.out);
    last_err_ = QString::fromUtf8(r.err);
    // Logged but not treated as a failure, because damaged_file_loads_nothing expects it.
    if (r.exit_code != 0)
        qInfo("%s", r.err.constData());
    return {db, r.exit_code};
}

void TestJetdbMariadb::dump_loads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("foreign_keys");
    QTest::newRow("Access 97") << realdata + "/data-V1997-test.mdb" << "";
    QTest::newRow("Access 2000 numbers") << realdata + "/data-V2000-numeric.mdb" << "";
    QTest::newRow("Access 2010") << realdata + "/data-V2010-test.accdb" << "";
    QTest::newRow("Access 2016 attachments, as JSON") << realdata + "/data-V2016-attachments.accdb" << "";
    QTest::newRow("descriptions") << realdata + "/data-real-ASampleDatabase.accdb" << "";
    // Not a path but a mark for dump_loads, which writes this file itself. The expected lines give
    // table, constraint, referenced table, update rule and delete rule, sorted by table.
    QTest::newRow("relationships") << "related"
                                   << "Bestellungen KundenBestellungen Kunden CASCADE CASCADE\n"
                                      "Posten BestellungenPosten Bestellungen RESTRICT SET NULL";
}

void TestJetdbMariadb::dump_loads()
{
    QFETCH(QString, file);
    QFETCH(QString, foreign_keys);
    if (file == "related") {
        file = dir_.filePath("related.mdb");
        test_support::write_shape(file.toStdString(), test_support::related_tables_shape());
    }
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // The expected counts come from jetdb's own export of the same file, so two of its outputs are
    // held against each other. A table missing on the server fails the SELECT before the counts
    // are compared.
    for (const auto& [t, rows] : test_support::exported_row_counts(jetdb, file)) {
        QVERIFY(rows >= 0);
        const auto count = sql(db, "SELECT count(*) FROM " + sql_name(t));
        QVERIFY2(count.exit_code == 0, count.err.constData());
        QCOMPARE(count.out.trimmed().toLongLong(), rows);
    }
    // Runs for the files without relationships too, where the expected text is empty: the dump
    // must not invent a key.
    const auto fks = sql(db, "SELECT table_name, constraint_name, referenced_table_name, update_rule, delete_rule "
                             "FROM information_schema.referential_constraints WHERE constraint_schema = '" + db
                                 + "' ORDER BY table_name");
    QCOMPARE(QString::fromUtf8(fks.out).trimmed().replace('\t', ' '), foreign_keys);
    if (!foreign_keys.isEmpty()) {
        // Enforced: a row that refers to nothing is refused.
        QVERIFY(sql(db, "INSERT INTO \"Bestellungen\" (\"Nr\", \"Jahr\", \"Kunden-Nr\") VALUES (99, 2020, 42)").exit_code
                != 0);
    }
}

void TestJetdbMariadb::dump_carries_properties()
{
    const QString file = dir_.filePath("rules.mdb");
    test_support::write_shape(file.toStdString(), test_support::rules_shape());
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // An error comes back as text starting with "error: ", so a failed comparison shows the
    // server's message, and the loop at the end can test for a refusal.
    const auto value = [&](const QString& q) {
        const auto r = sql(db, q);
        return r.exit_code == 0 ? QString::fromUtf8(r.out).trimmed().replace('\t', '|')
                                : "error: " + QString::fromUtf8(r.err);
    };
    // Row 7 arrives with Menge 0, though the loop below expects a new row with 0 to be refused:
    // rows already in the file load even so. This check must come before the INSERT that follows,
    // which adds a row for good.
    QCOMPARE(value("SELECT group_concat(concat(\"Nr\", ':', \"Menge\") ORDER BY \"Nr\") FROM \"Regeln\""),
             QString("1:3,2:1000,3:5,7:0"));
    // Only Kunde is given, so the other values come from the defaults. Nr is 8, one past the
    // highest number loaded, which shows that the counter goes on after the file's rows.
    QCOMPARE(value("INSERT INTO \"Regeln\" (\"Kunde\") VALUES ('neu'); "
                   "SELECT \"Nr\", \"Menge\", \"Preis\", \"Status\", \"Bezahlt\", \"Datum\" IS NOT NULL FROM \"Regeln\" "
                   "WHERE \"Kunde\" = 'neu'"),
             QString("8|1|0.0000|neu|0|1"));
    // Descending order puts Nr before Kunde. The second line starts with a bar because Kunde has
    // nothing in extra, and the length is NULL for Nr because it is a number.
    QCOMPARE(value("SELECT extra, character_maximum_length, column_comment FROM information_schema.columns "
                   "WHERE table_schema = '" + db + "' AND table_name = 'Regeln' AND column_name IN ('Nr', 'Kunde') "
                   "ORDER BY column_name DESC"),
             QString("auto_increment|NULL|Die Nummer\n|40|Wer bestellt; it's \"quoted\""));
    QCOMPARE(value("SELECT table_comment FROM information_schema.tables WHERE table_schema = '" + db + "'"),
             QString("Bestellungen mit Regeln"));
    // Kunde has a value in each, as in the INSERT that succeeded, so the refusals come from the
    // values in the other columns.
    for (const char* bad : {"(\"Kunde\", \"Menge\") VALUES ('x', 0)", "(\"Kunde\", \"Status\") VALUES ('x', 'weg')",
                            "(\"Kunde\", \"Code\") VALUES ('x', 'B1')",
                            "(\"Kunde\", \"Menge\", \"Preis\") VALUES ('x', 11, 100)"})
        QVERIFY2(value(QString("INSERT INTO \"Regeln\" ") + bad).startsWith("error: "), bad);
}

void TestJetdbMariadb::texts_arrive_as_they_are()
{
    // The client looks for its own commands (\\! runs a shell) outside
    // quotes, following backslashes as the server does: a text from the
    // file must stay inside its literal whatever it holds.
    const QString marker = dir_.filePath("ran");
    // Mixes both quotes, single and doubled backslashes, both kinds of line ending and a control
    // character. The space after \x1a is needed: without it the e of end would be read as another
    // hex digit.
    const std::string tricky = "it's \\' a \\\\ back\\slash\r\n\\! touch " + marker.toStdString()
        + "\n\";\n\\! touch " + marker.toStdString() + " \x1a end";
    test_support::shape s;
    test_support::table_rows t{{"Texte", {{"n", jet::column_type::long_integer}, {"t", jet::column_type::memo},
                                          {"b", jet::column_type::binary, 10}}},
                               {}};
    // The length is given because the text begins with a zero byte, at which the constructor would
    // otherwise stop. Rows 3 and 4 set NULL against empty, once in each column.
    t.rows.push_back({std::int64_t{1}, tricky, std::string("\0\\'\n", 4)});
    t.rows.push_back({std::int64_t{2}, std::string("a\0b", 3), jet::cell{}});
    t.rows.push_back({std::int64_t{3}, jet::cell{}, std::string()});
    t.rows.push_back({std::int64_t{4}, std::string(), jet::cell{}});
    s.tables.push_back(std::move(t));
    const QString file = dir_.filePath("texts.mdb");
    test_support::write_shape(file.toStdString(), s);
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    QVERIFY(!QFile::exists(marker));
    // In hex, the client's own escapes for line breaks and backslashes cannot blur the comparison.
    // IS NULL is asked separately so that NULL and empty are told apart without relying on how the
    // client prints them.
    const auto r = sql(db, "SELECT n, hex(t), t IS NULL, hex(b), b IS NULL FROM \"Texte\" ORDER BY n");
    QVERIFY2(r.exit_code == 0, r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out),
             QString(QByteArray::fromStdString(tricky).toHex().toUpper()).prepend("1\t") + "\t0\t005C270A\t0\n"
                 + "2\t610062\t0\tNULL\t1\n3\tNULL\t1\t\t0\n4\t\t0\tNULL\t1\n");
}

void TestJetdbMariadb::values_keep_their_types()
{
    const QString file = dir_.filePath("every.mdb");
    test_support::write_shape(file.toStdString(),
                              test_support::every_type_shape(std::string("\x01\xAB", 2), "Grüße, \"quoted\""));
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // MariaDB sorts NULL first in ascending order; sorting on IS NULL before the value puts the
    // empty row last.
    const auto r = sql(db, "SELECT flag, small, medium, big, money, single, \"real\", stamp, hex(raw), label, hex(\"blob\"), "
                           "length(note), guid, amount, huge FROM \"every type\" ORDER BY big IS NULL, big");
    QVERIFY2(r.exit_code == 0, r.err.constData());
    // The memo is checked by its length and the binary columns in hex. In the second row the
    // Boolean is 0 and the other 14 of the 15 columns are NULL.
    QCOMPARE(QString::fromUtf8(r.out),
             QString("1\t255\t-32768\t2147483647\t92233720368547.7580\t1.5\t0.1\t0100-01-01 12:00:00.000\t01AB\t"
                     "Grüße, \"quoted\"\t007F\t250000\t{5A5A5A5A-5A5A-5A5A-5A5A-5A5A5A5A5A5A}\t"
                     "-12345678901234.5678\t9999999999999999999999999999\n"
                     "0" + QString("\tNULL").repeated(14) + "\n"));
}

void TestJetdbMariadb::milliseconds_arrive()
{
    // Dates with and without a fraction of a second, and one that rounds
    // to the next second.
    const QString file = dir_.filePath("ms.mdb");
    test_support::write_shape(file.toStdString(), test_support::milliseconds_shape());
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    const auto r = sql(db, "SELECT n, at FROM \"D\" ORDER BY n");
    QVERIFY2(r.exit_code == 0, r.err.constData());
    // The zeros after the point show that the column keeps milliseconds even for a value that has
    // none. The last date has 1 March after the leap day, at midnight exactly.
    QCOMPARE(QString::fromUtf8(r.out), QString("1\t2024-02-29 09:09:37.660\n2\t2024-02-29 09:10:00.000\n"
                                               "3\t2024-03-01 00:00:00.000\n"));
}

void TestJetdbMariadb::damaged_file_loads_nothing()
{
    const QString good = dir_.filePath("many.mdb");
    jet::write_demo_database(good.toStdString(), 100000, 3);
    const QString damaged = dir_.filePath("damaged.mdb");
    QVERIFY(test_support::write_damaged_half_way(good, damaged));

    // MySQL commits each CREATE TABLE: the whole file is read before the
    // script begins, so that damage leaves it empty.
    const auto alone = run_process(jetdb, {"dump", damaged, "--dialect", "mysql"});
    QCOMPARE(alone.exit_code, 1);
    QCOMPARE(alone.out, QByteArray());
    const auto [db, status] = dump_into_new(damaged);
    // A failed CREATE DATABASE also gives a status other than 0. Checking the name makes sure that
    // the failure below is the dump's.
    QVERIFY(!db.isEmpty());
    QVERIFY(status != 0);
    const auto tables = sql(db, "SELECT count(*) FROM information_schema.tables WHERE table_schema = '" + db + "'");
    QCOMPARE(tables.out.trimmed().toInt(), 0);
}

// The dump's views: the select queries, each made by the script's own
// procedure, which reports one the server refuses and goes on; the other
// kinds are comments with their Access SQL.
void TestJetdbMariadb::dump_makes_views()
{
    const QString file = dir_.filePath("views.mdb");
    test_support::write_views_file(file.toStdString());
    const auto script = run_process(jetdb, {"dump", file, "--dialect", "mysql"});
    QCOMPARE(script.exit_code, 0);
    // Broken counts among the 5, since jetdb writes a view for it and only the server finds the
    // unknown column. That leaves the 4 views expected below.
    QCOMPARE(QString::fromUtf8(script.err), QString("5 queries became views, 3 stayed comments\n"));
    for (const char* comment : {"\n-- The query Asked (select) is not a view: ", "\n-- The query Totals (crosstab) is not a view: ",
                                "\n-- The query Zero (update) is not a view: "})
        QVERIFY2(script.out.contains(comment), comment);

    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // The refusal is reported in the client's output while the pipeline still ends with 0: one bad
    // view does not stop the load.
    QVERIFY2(last_out_.contains("The query Broken is not a view: Unknown column 'NoSuchColumn'"), qPrintable(last_out_));
    QCOMPARE(QString::fromUtf8(sql(db, "SELECT group_concat(table_name ORDER BY table_name) FROM "
                                       "information_schema.views WHERE table_schema = '" + db + "'").out).trimmed(),
             QString("Ann's,Big Ann,Shown,Underscore"));
    QCOMPARE(sql(db, "SELECT count(*) FROM \"Orders\"").out.trimmed(), QByteArray("4"));
    // The procedure that makes the views must be gone again when the script ends.
    QCOMPARE(sql(db, "SELECT count(*) FROM information_schema.routines WHERE routine_schema = '" + db + "'")
                 .out.trimmed(),
             QByteArray("0"));
    for (const auto& [view, rows] : test_support::views_file_rows()) {
        const auto r = sql(db, "SELECT * FROM " + sql_name(QString::fromStdString(view)));
        QVERIFY2(r.exit_code == 0, r.err.constData());
        QStringList got = QString::fromUtf8(r.out).replace('\t', '|').split('\n', Qt::SkipEmptyParts);
        // Only the server's rows are sorted, because a view promises no order. The rows in
        // views_file_rows must therefore already be listed in sorted order for each view.
        got.sort();
        QStringList want;
        for (const std::string& w : rows)
            want << QString::fromStdString(w);
        QCOMPARE(got, want);
    }

    // The Access sample's select queries, over its Currency and Text columns.
    const auto [sample, loaded] = dump_into_new(realdata + "/data-real-ASampleDatabase.accdb");
    QCOMPARE(loaded, 0);
    // last_err_ now belongs to the second dump. It joins the errors of both programs, so the line
    // is searched for and not compared as a whole.
    QVERIFY2(last_err_.contains("3 queries became views, 0 stayed comments\n"), qPrintable(last_err_));
    QVERIFY2(!last_out_.contains("is not a view"), qPrintable(last_out_));
    // Rounding to four places levels out differences in how many decimals the computed columns
    // carry. With 200 before tax, the tax must be 44 for the sum to come back to the cost of 244.
    const auto gst = sql(sample, "SELECT \"Cost\", round(\"Ex Tax\", 4), round(\"Ex Tax\" + \"GST\", 4) FROM "
                                 "\"qryGSTCalculations\" WHERE \"Asset No\" = '30052'");
    QVERIFY2(gst.exit_code == 0, gst.err.constData());
    QCOMPARE(QString::fromUtf8(gst.out).trimmed().replace('\t', '|'), QString("244.0000|200.0000|244.0000"));
    // Gives 1 only if both parts hold: the sums by owner add up to the total of the table, and the
    // other view has more than 3 rows.
    const auto summed = sql(sample, "SELECT (SELECT sum(\"SumOfCost\") FROM \"qryCostsSummedByOwner\") = "
                                    "(SELECT sum(\"Cost\") FROM \"Asset Items\") AND (SELECT count(*) FROM "
                                    "\"qryComputerHardwareInOwnerOrder\") > 3");
    QVERIFY2(summed.exit_code == 0, summed.err.constData());
    QCOMPARE(summed.out.trimmed(), QByteArray("1"));
}

// Names and texts from the file that would end the procedure's literals
// early, or run the client's commands, stay names and texts.
void TestJetdbMariadb::dump_views_keep_their_quotes()
{
    const QString marker = dir_.filePath("ran-views");
    // The name holds // and ;, at which a client splits statements when they are its delimiter,
    // both quotes, the start of a comment, and at the end a backslash that would escape the
    // closing quote.
    const std::string view = "Said // it's \"so\"; -- \\";
    const std::string text = "'); DROP TABLE \"Orders\"; -- \\' \\\n\\! touch " + marker.toStdString()
        + "\nDELIMITER ;\n\\! touch " + marker.toStdString() + " \\";
    // The name of the view that the server refuses, which has to pass through the script and into
    // the printed message unharmed.
    const std::string broken = "Broken //'); DROP TABLE \"Orders\"; -- \\";
    const QString file = dir_.filePath("crafted.mdb");
    test_support::write_named_views_file(file.toStdString(), view, text, broken);
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    QVERIFY(!QFile::exists(marker));
    // The client's batch output writes a backslash as two.
    QVERIFY2(last_out_.contains(QString::fromStdString("The query " + broken + " is not a view").replace("\\", "\\\\")),
             qPrintable(last_out_));
    // Both crafted strings contain a DROP of this table, so its two rows show that neither was
    // run.
    QCOMPARE(sql(db, "SELECT count(*) FROM \"Orders\"").out.trimmed(), QByteArray("2"));
    // Compared in hex, as the text holds line breaks and backslashes that the client would print
    // as escapes.
    const auto said = sql(db, "SELECT hex(\"Said\") FROM " + sql_name(QString::fromStdString(view)) + " WHERE \"Id\" = 2");
    QVERIFY2(said.exit_code == 0, said.err.constData());
    QCOMPARE(said.out.trimmed(), QByteArray::fromStdString(text).toHex().toUpper());
    // Still answers with its two rows, so the load did not break off at the crafted names.
    QCOMPARE(sql(db, "SELECT count(*) FROM \"After\"").out.trimmed(), QByteArray("2"));

    // With a CR, the statement goes in hex, and still arrives whole.
    const std::string with_cr = "a\r\nb ' \\";
    const QString cr_file = dir_.filePath("crafted-cr.mdb");
    test_support::write_named_views_file(cr_file.toStdString(), "CR", with_cr, "Broken");
    const auto [cr_db, cr_status] = dump_into_new(cr_file);
    QCOMPARE(cr_status, 0);
    // The hex includes 0D 0A, so a CR lost or changed on the way would show.
    QCOMPARE(sql(cr_db, "SELECT hex(\"Said\") FROM \"CR\" WHERE \"Id\" = 1").out.trimmed(),
             QByteArray::fromStdString(with_cr).toHex().toUpper());
}

QTEST_GUILESS_MAIN(TestJetdbMariadb)
#include "test_jetdb_mariadb.moc"
