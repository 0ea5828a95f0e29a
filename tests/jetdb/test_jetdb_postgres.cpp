// jetdb schema --dialect postgres and jetdb dump --dialect postgres against
// a real PostgreSQL server, started here on a Unix socket in a temporary
// folder: the schema loads, the data loads with \copy from jetdb export's
// CSV, the dump loads through a pipe into psql, and the counts and values
// match; what Access's properties say (AutoNumbers, Text sizes, defaults,
// validation rules, descriptions) holds in the server; a damaged or
// protected file loads nothing and fails the pipeline. Skipped where the
// server's programs (Debian postgresql) are absent.

#include "csv_reader.h"
#include "files.h"
#include "jetdb_runs.h"
#include "process_runner.h"
#include "query_fixture.h"
#include "table_shapes.h"
#include "view_sql.h"

#include "jet/database.h"
#include "jet/queries.h"

#include "jet/demo.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using test_support::run_process;
using test_support::sql_name;
using test_support::write_all;

namespace {

// The program under test, its path set by the build.
const QString jetdb_binary = QStringLiteral(JETDB_BINARY);
const QString realdata = QStringLiteral(VORLANK_REALDATA);

// The folder with initdb, pg_ctl and psql, or an empty string when there is none. Debian keeps
// these programs in a folder per version and not on PATH, so that place is searched before PATH.
QString server_bin()
{
    const QDir lib("/usr/lib/postgresql");
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Newest version first, compared as numbers: as text, 9 would come before 16 in falling order.
    // A name such as 9.6 is no integer, gives 0 and goes to the end.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = lib.filePath(v + "/bin");
        // A version's folder can be there with the client programs alone, so a folder counts only
        // when all three programs are in it.
        if (QFile::exists(bin + "/initdb") && QFile::exists(bin + "/pg_ctl") && QFile::exists(bin + "/psql"))
            return bin;
    }
    // For systems that put the server's programs on PATH. The folder of initdb is taken to hold
    // the other two as well.
    const QString initdb = QStandardPaths::findExecutable("initdb");
    return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

} // namespace

// One server serves all the tests, started before the first and stopped after the last. Each load
// goes into a new database of its own, so tests do not see each other's tables and may run in any
// order or alone.
class TestJetdbPostgres : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loads_with_copy_data();
    void loads_with_copy();
    void values_keep_their_types();
    void dump_loads_data();
    void dump_loads();
    void dump_carries_properties();
    void dump_keeps_milliseconds();
    void damaged_file_loads_nothing();
    void protected_file_data();
    void protected_file();
    void views_run();
    void dump_makes_views();
    void dump_views_keep_their_quotes();

private:
    // jetdb dump FILE ARGS | psql into a new database, under pipefail; the
    // database's name, and the pipeline's status.
    std::pair<QString, int> dump_into_new(const QString& file, const QStringList& args = {});
    // The number of tables in the public schema of db. A query that fails gives 0 too, so a test
    // that expects 0 first checks that the database was made.
    int tables_in(const QString& db);
    // psql on database db; the result's out is its unaligned output.
    test_support::process_result psql(const QString& db, const QStringList& args);
    // The server runs as nobody when the tests run as root, which it refuses.
    QStringList as_server_user(const QString& program, const QStringList& args) const;
    QString load(const QString& file);  // the database name, or empty on failure (reported)

    // Holds the server's data, its socket and log, and the scripts and databases the tests write.
    // It is removed with the test object, so the server has to be stopped before that.
    QTemporaryDir dir_;
    QString bin_;
    // The folder of the server's Unix socket, which psql takes as its host.
    QString sockets_;
    // Set once the server is known to run. It keeps the cleanup from stopping a server that was
    // skipped or failed to start.
    bool started_ = false;
    // Counts the databases made so far. Both ways of loading take their names from it, so a name
    // such as db3 is used once.
    int databases_ = 0;
    QString last_err_;  // the last dump's standard error: jetdb's and psql's
};

QStringList TestJetdbPostgres::as_server_user(const QString& program, const QStringList& args) const
{
    // The result differs in shape. For an ordinary user it starts with the program itself; for
    // root it starts with setpriv's options, and the caller has to run setpriv with it. The number
    // 65534 is the user nobody.
    if (geteuid() != 0)
        return QStringList{program} + args;
    return QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
}

void TestJetdbPostgres::initTestCase()
{
    // A skip in this function skips all the tests, so none of them has to look for the server
    // again.
    bin_ = server_bin();
    if (bin_.isEmpty())
        QSKIP("the PostgreSQL server's programs (initdb, pg_ctl, psql: Debian postgresql) are not installed");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    // Asked before anything is started: as root the server can run only through setpriv, and
    // without it initdb would fail with a less clear message.
    if (geteuid() == 0 && setpriv.isEmpty())
        QSKIP("running as root without setpriv: PostgreSQL will not run as root");
    QVERIFY(dir_.isValid());
    // QTemporaryDir lets in nobody but its owner. When root runs the tests the server is another
    // user, who has to enter this folder and create the data folder and the log in it.
    QVERIFY(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                   | QFileDevice::ExeOther));
    sockets_ = dir_.filePath("s");
    QVERIFY(QDir(dir_.path()).mkdir("s"));
    // The same permissions for the socket's folder, since the server creates the socket there
    // under its own user.
    QVERIFY(QFile::setPermissions(sockets_, QFile::permissions(dir_.path())));
    const QString data = dir_.filePath("data");
    const QString runner = geteuid() == 0 ? setpriv : QString();
    // Hides the two shapes of as_server_user: as root the whole list goes to setpriv, otherwise
    // its first element is the program and the rest are its arguments.
    auto run = [&](const QString& program, const QStringList& args) {
        const QStringList cmd = as_server_user(program, args);
        return runner.isEmpty() ? run_process(cmd.first(), cmd.mid(1)) : run_process(runner, cmd);
    };
    // trust lets psql connect without a password. UTF8 is needed for the texts in the test files,
    // no locale makes sorting the same on all machines, and no sync saves time on data that is
    // thrown away.
    const auto init = run(bin_ + "/initdb", {"-D", data, "-U", "postgres", "-A", "trust", "-E", "UTF8",
                                             "--no-locale", "--no-sync"});
    QVERIFY2(init.exit_code == 0, init.err.constData());
    // -w waits until the server takes connections, so the tests can connect at once. The empty
    // listen_addresses turns TCP off, so no port can clash with another server, and -F leaves out
    // flushing to disk.
    const auto start = run(bin_ + "/pg_ctl", {"-D", data, "-l", dir_.filePath("log"), "-w", "-o",
                                              "-k " + sockets_ + " -c listen_addresses= -F", "start"});
    QVERIFY2(start.exit_code == 0, (start.out + start.err).constData());
    started_ = true;
}

void TestJetdbPostgres::cleanupTestCase()
{
    // This runs also when initTestCase skipped or failed, and then there is nothing to stop.
    if (!started_)
        return;
    // The immediate mode does not wait for sessions or write a checkpoint. The data is deleted
    // right after, so an orderly shutdown would only cost time.
    QStringList cmd = as_server_user(bin_ + "/pg_ctl", {"-D", dir_.filePath("data"), "-m", "immediate", "stop"});
    // pg_ctl refuses to run as root just as the server does, so stopping takes the same way as
    // starting.
    if (geteuid() == 0)
        run_process(QStandardPaths::findExecutable("setpriv"), cmd);
    else
        run_process(cmd.first(), cmd.mid(1));
}

test_support::process_result TestJetdbPostgres::psql(const QString& db, const QStringList& args)
{
    // -X keeps a user's own psqlrc from changing the output, and -A with -t leaves bare rows
    // without header or padding, so results can be compared as text. ON_ERROR_STOP makes a script
    // given with -f end with a failure at its first error instead of going on.
    return run_process(bin_ + "/psql", QStringList{"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", sockets_,
                                                    "-U", "postgres", "-d", db}
                                           + args);
}

QString TestJetdbPostgres::load(const QString& file)
{
    const QString db = QString("db%1").arg(++databases_);
    // A database is created from within another one, so this connects to postgres, which initdb
    // always makes.
    const auto created = psql("postgres", {"-c", "CREATE DATABASE " + db});
    if (created.exit_code != 0) {
        qWarning("%s", created.err.constData());
        return {};
    }
    // Writes one part of the schema to a file and runs it. False means that jetdb, the writing or
    // the server failed, with the reason given as a warning.
    const auto run_part = [&](const QString& part) {
        const QString sql = dir_.filePath(db + "-" + part + ".sql");
        const auto schema = run_process(jetdb_binary, {"schema", file, "--dialect", "postgres", "--part", part});
        if (schema.exit_code != 0 || !write_all(sql, schema.out)) {
            qWarning("%s", schema.err.constData());
            return false;
        }
        const auto loaded = psql(db, {"-f", sql});
        if (loaded.exit_code != 0)
            qWarning("%s", loaded.err.constData());
        return loaded.exit_code == 0;
    };
    // The three steps of the README: the tables, the data, the constraints.
    if (!run_part("tables"))
        return {};
    const auto tables = run_process(jetdb_binary, {"tables", file});
    // jetdb tables prints one name per line. Each name is exported and copied in that order,
    // whatever foreign keys lie between the tables.
    for (const QString& t : QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts)) {
        // One file for the whole load, written anew for each table, since a table is copied in
        // before the next is exported.
        const QString csv = dir_.filePath(db + ".csv");
        const auto exported = run_process(jetdb_binary, {"export", file, t}, 120000, csv);
        if (exported.exit_code != 0) {
            qWarning("%s", exported.err.constData());
            return {};
        }
        // The backslash form makes psql read the file and send it. A plain COPY would have the
        // server open it, which may run as nobody. The word header skips the line of column names.
        const auto copied = psql(db, {"-c", "\\copy " + sql_name(t) + " from '" + csv + "' csv header"});
        if (copied.exit_code != 0) {
            qWarning("%s: %s", qPrintable(t), copied.err.constData());
            return {};
        }
    }
    // Constraints come last because the tables were not filled in the order of their foreign keys:
    // with the keys in place, a row could arrive before the row it points to.
    return run_part("constraints") ? db : QString();
}

void TestJetdbPostgres::loads_with_copy_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("foreign_keys");
    QTest::newRow("Access 97") << realdata + "/data-V1997-test.mdb" << 0;
    QTest::newRow("Access 2000 numbers") << realdata + "/data-V2000-numeric.mdb" << 0;
    QTest::newRow("Access 2016 attachments, as jsonb") << realdata + "/data-V2016-attachments.accdb" << 0;
    // A mark and not a path: the test writes this file itself, as it needs tables with two
    // relationships.
    QTest::newRow("relationships") << QString("related") << 2;
}

void TestJetdbPostgres::loads_with_copy()
{
    QFETCH(QString, file);
    QFETCH(int, foreign_keys);
    if (file == "related") {
        file = dir_.filePath("related.mdb");
        // Writing the database here gives a known number of foreign keys to compare with.
        test_support::write_shape(file.toStdString(), test_support::related_tables_shape());
    }
    const QString db = load(file);
    QVERIFY(!db.isEmpty());
    // The expected counts come from jetdb export and not from fixed numbers, so the server is
    // compared with what jetdb itself reads. A negative count fails the test.
    for (const auto& [t, rows] : test_support::exported_row_counts(jetdb_binary, file)) {
        QVERIFY(rows >= 0);
        const auto count = psql(db, {"-c", "SELECT count(*) FROM " + sql_name(t)});
        QCOMPARE(count.exit_code, 0);
        QCOMPARE(count.out.trimmed().toLongLong(), rows);
    }
    // Type f stands for foreign keys in the server's catalog. A file without relationships must
    // give 0, so invented keys are found as well as lost ones.
    const auto fks = psql(db, {"-c", "SELECT count(*) FROM pg_constraint WHERE contype = 'f'"});
    QCOMPARE(fks.out.trimmed().toInt(), foreign_keys);
}

void TestJetdbPostgres::values_keep_their_types()
{
    const QString file = dir_.filePath("every.mdb");
    // The length is given so that the bytes are taken as they are and not as a C string. The text
    // has umlauts, a comma, quotes and a line break, which CSV has to quote.
    test_support::write_shape(file.toStdString(),
                              test_support::every_type_shape(std::string("\x01\xAB", 2), "Grüße, \"quoted\"\nline"));
    const QString db = load(file);
    QVERIFY(!db.isEmpty());
    // Binary columns are read as hex and the long text by its length, to keep the expected string
    // short. The last four columns ask the server which types it chose. Nulls sort last, so the
    // filled row comes first.
    const auto r = psql(db, {"-F", "|", "-c",
                             "SELECT flag, small, medium, big, money, single, real, stamp, encode(raw, 'hex'), "
                             "label, encode(blob, 'hex'), length(note), guid, amount, huge, "
                             "pg_typeof(money), pg_typeof(stamp), pg_typeof(blob), pg_typeof(guid) "
                             "FROM \"every type\" ORDER BY big NULLS LAST"});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    // The filled row holds the ends of ranges, such as 255 for a byte, -32768 for 16 bits and
    // 2147483647 for 32. In the other row flag is false and the next 14 values are null, which
    // psql prints as nothing: 15 bars then stand between f and the first type name.
    QCOMPARE(QString::fromUtf8(r.out),
             QString("t|255|-32768|2147483647|92233720368547.7580|1.5|0.1|0100-01-01 12:00:00|01ab|Grüße, "
                     "\"quoted\"\nline|007f|250000|5a5a5a5a-5a5a-5a5a-5a5a-5a5a5a5a5a5a|-12345678901234.5678|"
                     "9999999999999999999999999999|numeric|timestamp without time zone|bytea|uuid\n"
                     "f" + QString("|").repeated(15) + "numeric|timestamp without time zone|bytea|uuid\n"));
}

std::pair<QString, int> TestJetdbPostgres::dump_into_new(const QString& file, const QStringList& args)
{
    const QString db = QString("db%1").arg(++databases_);
    const auto created = psql("postgres", {"-c", "CREATE DATABASE " + db});
    // The status -1 and the empty name tell this case from a pipeline that ran and failed.
    if (created.exit_code != 0)
        return {QString(), -1};
    // jetdb's standard input is no terminal: a password can come only from
    // a file.
    const auto r = test_support::run_pipeline(QStringList{jetdb_binary, "dump", file, "--dialect", "postgres"} + args,
                                              {bin_ + "/psql", "-X", "-q", "-h", sockets_, "-U", "postgres", "-d", db});
    // Kept even when all went well, since notices from the server and jetdb's count of views
    // arrive here.
    last_err_ = QString::fromUtf8(r.err);
    // Given as information and not as a warning, because some tests expect the load to fail.
    if (r.exit_code != 0)
        qInfo("%s", r.err.constData());
    return {db, r.exit_code};
}

int TestJetdbPostgres::tables_in(const QString& db)
{
    // Output that is no number, such as nothing at all after an error, becomes 0.
    return psql(db, {"-c", "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"}).out.trimmed().toInt();
}

void TestJetdbPostgres::dump_loads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("foreign_keys");
    QTest::newRow("Access 97") << realdata + "/data-V1997-test.mdb" << 0;
    QTest::newRow("Access 2000 numbers") << realdata + "/data-V2000-numeric.mdb" << 0;
    QTest::newRow("Access 2010") << realdata + "/data-V2010-test.accdb" << 0;
    QTest::newRow("Access 2016 attachments, as jsonb") << realdata + "/data-V2016-attachments.accdb" << 0;
    QTest::newRow("Access 2016 a Large Number") << realdata + "/data-V2016-bigint.accdb" << 0;
    QTest::newRow("descriptions") << realdata + "/data-real-ASampleDatabase.accdb" << 0;
    QTest::newRow("relationships") << QString("related") << 2;
    // Like the row before it, a mark for a file that the test writes.
    QTest::newRow("every type") << QString("every") << 0;
}

void TestJetdbPostgres::dump_loads()
{
    QFETCH(QString, file);
    QFETCH(int, foreign_keys);
    if (file == "related") {
        file = dir_.filePath("dump-related.mdb");
        test_support::write_shape(file.toStdString(), test_support::related_tables_shape());
    } else if (file == "every") {
        file = dir_.filePath("dump-every.mdb");
        // In the text form of COPY a tab separates columns, a line feed ends the row and a
        // backslash starts an escape. All three occur in this text, and a backslash in the raw
        // bytes, so a missing escape would shift or change the values.
        test_support::write_shape(file.toStdString(), test_support::every_type_shape(std::string("\x01\\", 2),
                                                                                     "tab\there, back\\slash\r\nline"));
    }
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    const auto counts = test_support::exported_row_counts(jetdb_binary, file);
    // A table that the dump forgot would not show in the counts below if export missed it too, but
    // an additional or lost one shows here.
    QCOMPARE(tables_in(db), static_cast<int>(counts.size()));
    // Row by row as export writes it, cast back to text by the server.
    for (const auto& [t, rows] : counts) {
        // The count must be a real one before it is compared with the server's.
        QVERIFY(rows >= 0);
        const auto count = psql(db, {"-c", "SELECT count(*) FROM " + sql_name(t)});
        QCOMPARE(count.exit_code, 0);
        QCOMPARE(count.out.trimmed().toLongLong(), rows);
    }
    const auto fks = psql(db, {"-c", "SELECT count(*) FROM pg_constraint WHERE contype = 'f'"});
    QCOMPARE(fks.out.trimmed().toInt(), foreign_keys);
    // The other files have no table of this name. The condition on flag picks the filled row and
    // leaves out the one of nulls.
    if (file.endsWith("dump-every.mdb")) {
        const auto r = psql(db, {"-F", "|", "-c",
                                 "SELECT encode(raw, 'hex'), label, encode(blob, 'hex'), length(note), guid "
                                 "FROM \"every type\" WHERE flag"});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        // The hex 015c is the byte 01 followed by a backslash. The line break is still carriage
        // return and line feed, so neither end of the pipe changed it.
        QCOMPARE(QString::fromUtf8(r.out),
                 QString("015c|tab\there, back\\slash\r\nline|007f|250000|5a5a5a5a-5a5a-5a5a-5a5a-5a5a5a5a5a5a\n"));
    }
}

void TestJetdbPostgres::dump_carries_properties()
{
    const QString file = dir_.filePath("dump-rules.mdb");
    test_support::write_shape(file.toStdString(), test_support::rules_shape());
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // An error comes back as text with a prefix. A failed query then shows its reason in the
    // comparison, and the refused inserts below can be told by the same prefix.
    const auto sql = [&](const QString& q) {
        const auto r = psql(db, {"-F", "|", "-c", q});
        return r.exit_code == 0 ? QString::fromUtf8(r.out).trimmed() : "error: " + QString::fromUtf8(r.err);
    };
    // Every row, the one that breaks a rule added later too.
    QCOMPARE(sql("SELECT string_agg(\"Nr\" || ':' || \"Menge\", ',' ORDER BY \"Nr\") FROM \"Regeln\""),
             QString("1:3,2:1000,3:5,7:0"));
    // The AutoNumber goes on past the largest; the defaults fill the rest.
    QCOMPARE(sql("INSERT INTO \"Regeln\" (\"Kunde\") VALUES ('neu') RETURNING \"Nr\", \"Menge\", \"Preis\", "
                 "\"Status\", \"Bezahlt\", \"Datum\" IS NOT NULL"),
             QString("8|1|0.0000|neu|f|t"));
    // Falling order puts Nr before Kunde. Nr is the identity column and has no length; Kunde is a
    // plain column that keeps its Text size of 40.
    QCOMPARE(sql("SELECT is_identity, character_maximum_length FROM information_schema.columns "
                 "WHERE table_name = 'Regeln' AND column_name IN ('Nr', 'Kunde') ORDER BY column_name DESC"),
             QString("YES|\nNO|40"));
    // The rules hold for new rows, not for the old ones.
    QCOMPARE(sql("SELECT count(*) FROM pg_constraint WHERE contype = 'c' AND NOT convalidated"), QString("6"));
    // Each of these six must be refused, as many as there are constraints not validated. Row 7 has
    // a Menge of 0 from the file, yet a new row with 0 breaks the rule: the constraint checks what
    // is inserted and leaves the loaded rows alone.
    for (const char* bad : {"(\"Kunde\", \"Menge\") VALUES ('x', 0)", "(\"Kunde\", \"Preis\") VALUES ('x', 10000)",
                            "(\"Kunde\", \"Status\") VALUES ('x', 'weg')", "(\"Kunde\", \"Code\") VALUES ('x', 'B1')",
                            "(\"Kunde\", \"Datum\") VALUES ('x', '1999-12-31')",
                            "(\"Kunde\", \"Menge\", \"Preis\") VALUES ('x', 11, 100)"})
        QVERIFY2(sql(QString("INSERT INTO \"Regeln\" ") + bad).startsWith("error: ") , bad);
    // Like, as in Access, without regard to case.
    QCOMPARE(sql("INSERT INTO \"Regeln\" (\"Kunde\", \"Code\", \"Status\") VALUES ('x', 'a9', NULL) RETURNING \"Code\""),
             QString("a9"));
    // Joining with a null gives null, so a missing description of either the table or its second
    // column would leave the result empty.
    QCOMPARE(sql("SELECT obj_description('\"Regeln\"'::regclass) || '|' || col_description('\"Regeln\"'::regclass, 2)"),
             QString("Bestellungen mit Regeln|Wer bestellt; it's \"quoted\""));
    // What does not translate stays in the script as a comment.
    const auto dump = run_process(jetdb_binary, {"dump", file, "--dialect", "postgres"});
    // This rule is not among the six constraints counted above. The comment in the script tells
    // the user which rule is left to be written by hand.
    QVERIFY(dump.out.contains("\n-- \"Regeln\".\"Notiz\": the validation rule Len([Notiz])<100 is kept as this comment"));

    // A real file's descriptions.
    const auto [sample, loaded] = dump_into_new(realdata + "/data-real-ASampleDatabase.accdb");
    QCOMPARE(loaded, 0);
    // The number is the column's place in the table, counted from 1.
    const auto r = psql(sample, {"-c", "SELECT col_description('\"Asset Items\"'::regclass, 1)"});
    QCOMPARE(QString::fromUtf8(r.out).trimmed(), QString("Records the asset number"));
}

void TestJetdbPostgres::dump_keeps_milliseconds()
{
    // Dates with and without a fraction of a second, and one that rounds
    // to the next second.
    const QString file = dir_.filePath("ms.mdb");
    test_support::write_shape(file.toStdString(), test_support::milliseconds_shape());
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // to_char with MS writes three digits in any case, so whole seconds show as .000 and a
    // fraction the server had rounded away would be seen.
    const auto r = psql(db, {"-F", "|", "-c", "SELECT n, to_char(at, 'YYYY-MM-DD HH24:MI:SS.MS') FROM \"D\" ORDER BY n"});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    // The last row is midnight after the leap day, so the carry has to reach from the seconds
    // through to the month.
    QCOMPARE(QString::fromUtf8(r.out), QString("1|2024-02-29 09:09:37.660\n2|2024-02-29 09:10:00.000\n"
                                               "3|2024-03-01 00:00:00.000\n"));
}

void TestJetdbPostgres::damaged_file_loads_nothing()
{
    const QString good = dir_.filePath("dump-many.mdb");
    // The file is made large so that damage half way through lies well behind the first rows, when
    // part of the table has been written out.
    jet::write_demo_database(good.toStdString(), 100000, 3);
    const QString damaged = dir_.filePath("dump-damaged.mdb");
    QVERIFY(test_support::write_damaged_half_way(good, damaged));

    // The dump alone first, to show what psql will be given: the copy has begun, the exit code is
    // 1, and no COMMIT was printed.
    const auto alone = run_process(jetdb_binary, {"dump", damaged, "--dialect", "postgres"});
    QCOMPARE(alone.exit_code, 1);
    QVERIFY(alone.out.contains("COPY \"T_MSG\""));
    QVERIFY(!alone.out.contains("COMMIT"));
    const auto [db, status] = dump_into_new(damaged);
    // A database that could not be created would also give a status other than 0 and no tables, so
    // that case is ruled out first.
    QVERIFY(!db.isEmpty());
    QVERIFY(status != 0);
    // The script had made the table and sent rows before the damage. They are gone because its
    // transaction was not committed, and the server rolls that back when psql leaves.
    QCOMPARE(tables_in(db), 0);
}

void TestJetdbPostgres::protected_file_data()
{
    QTest::addColumn<bool>("password_file");
    QTest::newRow("with --password-file") << true;
    QTest::newRow("no password, in a pipe") << false;
}

void TestJetdbPostgres::protected_file()
{
    QFETCH(bool, password_file);
    const QString file = realdata + "/encryption-data-office-agile-4.2.accdb";
    const QString pw = dir_.filePath("password");
    // Written in both rows, but in the second jetdb is not told of it and has no terminal to ask
    // on.
    QVERIFY(write_all(pw, "password\n"));
    const auto [db, status] = dump_into_new(file, password_file ? QStringList{"--password-file", pw} : QStringList{});
    QVERIFY(!db.isEmpty());
    if (password_file) {
        QCOMPARE(status, 0);
        QVERIFY(tables_in(db) > 0);
    } else {
        // psql given an empty script ends with 0, so the failure has to come from jetdb, carried
        // through the pipeline by pipefail.
        QVERIFY(status != 0);
        QCOMPARE(tables_in(db), 0);
    }
}

// The saved queries translated for PostgreSQL: each view is made and gives
// the rows that SQLite's gives; the one naming no column is refused.
void TestJetdbPostgres::views_run()
{
    const QString file = dir_.filePath("views.mdb");
    test_support::write_views_file(file.toStdString());
    // This loads the tables the views read from. The views are then created one at a time, to see
    // which one the server refuses and why.
    const QString db = load(file);
    QVERIFY(!db.isEmpty());
    // The plan holds an entry for a query even when it does not become a view. The file is opened
    // through the library, so this tests the translation without the dump's script around it.
    const auto plan = jetdb::plan_views(jet::read_queries(jet::database::open(file.toStdString())),
                                        jetdb::postgres_views());
    QStringList made;
    for (const jetdb::view_entry& e : plan) {
        // No statement means that the query was not translated, so there is nothing to run.
        if (e.create.empty())
            continue;
        const auto r = psql(db, {"-c", QString::fromStdString(e.create)});
        // The translation cannot know that a column is missing, so this one gets a statement and
        // fails in the server. The message must name the column, to be sure it failed for that
        // reason.
        if (e.name == "Broken") {
            QVERIFY2(r.exit_code != 0 && r.err.contains("NoSuchColumn"), r.err.constData());
            continue;
        }
        QVERIFY2(r.exit_code == 0, qPrintable(QString::fromStdString(e.create) + "\n" + r.err));
        made << QString::fromStdString(e.name);
    }
    // In the order of creation, not by name. Big Ann comes last although B sorts before S, and a
    // view that reads another can only be created after it.
    QCOMPARE(made, (QStringList{"Ann's", "Shown", "Underscore", "Big Ann"}));
    for (const auto& [view, rows] : test_support::views_file_rows()) {
        // Nulls are printed as a word, since psql would otherwise show a null and an empty text
        // alike.
        const auto r = psql(db, {"-F", "|", "-P", "null=NULL", "-c",
                                 "SELECT * FROM \"" + QString::fromStdString(view) + "\""});
        QCOMPARE(r.exit_code, 0);
        QStringList got = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        // Without an ORDER BY the server may return rows in any order. The expected rows are not
        // sorted here, so views_file_rows has to list them in sorted order.
        got.sort();
        QStringList want;
        for (const std::string& w : rows)
            want << QString::fromStdString(w);
        QCOMPARE(got, want);
    }

    // The Access sample's three, over its Currency and Text columns.
    const QString sample = realdata + "/data-real-ASampleDatabase.accdb";
    // A second database, as its tables have nothing to do with those of the first file.
    const QString sample_db = load(sample);
    QVERIFY(!sample_db.isEmpty());
    std::size_t views = 0;
    for (const jetdb::view_entry& e :
         jetdb::plan_views(jet::read_queries(jet::database::open(sample.toStdString())), jetdb::postgres_views())) {
        const auto r = psql(sample_db, {"-c", QString::fromStdString(e.create)});
        // No query is passed over here: all of them are expected to become views that the server
        // takes.
        QVERIFY2(r.exit_code == 0, qPrintable(QString::fromStdString(e.create) + "\n" + r.err));
        ++views;
    }
    // Guards against a plan that is too short, with which the loop would pass without having
    // tested much.
    QCOMPARE(views, std::size_t{3});
    // The price without tax and the tax must add up to the cost: 200 and a GST of 44 give
    // 244.0000. Rounding to a number of places exists for numeric alone, hence the cast.
    const auto gst = psql(sample_db, {"-F", "|", "-c",
                                      "SELECT \"Cost\", \"Ex Tax\", round(CAST(\"Ex Tax\" + \"GST\" AS numeric), 4) "
                                      "FROM \"qryGSTCalculations\" WHERE \"Asset No\" = '30052'"});
    QVERIFY2(gst.exit_code == 0, gst.err.constData());
    QCOMPARE(QString::fromUtf8(gst.out).trimmed(), QString("244.0000|200|244.0000"));
    // The view must give as many rows as the table has in this category. The second condition
    // keeps 0 = 0 from passing.
    const auto hardware = psql(sample_db, {"-c", "SELECT count(*) = (SELECT count(*) FROM \"Asset Items\" WHERE "
                                                 "\"Asset Category\" = 'Computer Hardware') AND count(*) > 3 FROM "
                                                 "\"qryComputerHardwareInOwnerOrder\""});
    QCOMPARE(QString::fromUtf8(hardware.out).trimmed(), QString("t"));
}

// The dump's views: the select queries, each guarded, in the order they
// read from each other; one the server refuses is left out with a notice
// and the rest loads; the other kinds are comments with their Access SQL.
void TestJetdbPostgres::dump_makes_views()
{
    const QString file = dir_.filePath("dump-views.mdb");
    test_support::write_views_file(file.toStdString());
    // The script is taken once without a server, to check its text and the summary on standard
    // error.
    const auto script = run_process(jetdb_binary, {"dump", file, "--dialect", "postgres"});
    QCOMPARE(script.exit_code, 0);
    // The five include Broken, since jetdb counts what it wrote and cannot foresee what the server
    // will refuse. The three are Asked, Totals and Zero below.
    QCOMPARE(QString::fromUtf8(script.err), QString("5 queries became views, 3 stayed comments\n"));
    for (const char* comment : {"\n-- The query Asked (select) is not a view: ", "\n-- The query Totals (crosstab) is not a view: ",
                                "\n-- The query Zero (update) is not a view: "})
        QVERIFY2(script.out.contains(comment), comment);
    // Each line of the query has its own comment sign. With one on the first line alone, the
    // UPDATE would be run by psql.
    QVERIFY(script.out.contains("\n--   UPDATE Orders\n--   SET Orders.Qty = 0;\n"));
    // Access keeps queries of its own for forms under such names. This one appears neither as a
    // view nor as a comment, and is not in the two counts.
    QVERIFY(!script.out.contains("~sq_fForm"));

    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // The load ends with 0 all the same: the refusal becomes a notice that names the query and
    // passes on the server's reason, and what follows is still loaded.
    QVERIFY2(last_err_.contains("NOTICE:  The query Broken is not a view: column \"NoSuchColumn\" does not exist"),
             qPrintable(last_err_));
    QCOMPARE(QString::fromUtf8(psql(db, {"-c", "SELECT string_agg(viewname, ',' ORDER BY viewname) FROM pg_views "
                                               "WHERE schemaname = 'public'"}).out).trimmed(),
             QString("Ann's,Big Ann,Shown,Underscore"));
    // The rows of the table are there as well, so the refused view did not undo the data loaded
    // with it.
    QCOMPARE(psql(db, {"-c", "SELECT count(*) FROM \"Orders\""}).out.trimmed(), QByteArray("4"));
    // The same expected rows as for views created one by one, so the guards around the statements
    // change nothing in the result.
    for (const auto& [view, rows] : test_support::views_file_rows()) {
        const auto r = psql(db, {"-F", "|", "-P", "null=NULL", "-c",
                                 "SELECT * FROM \"" + QString::fromStdString(view) + "\""});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        QStringList got = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        got.sort();
        QStringList want;
        for (const std::string& w : rows)
            want << QString::fromStdString(w);
        QCOMPARE(got, want);
    }

    // The Access sample's select queries, over its Currency and Text columns.
    const auto [sample, loaded] = dump_into_new(realdata + "/data-real-ASampleDatabase.accdb");
    QCOMPARE(loaded, 0);
    // All three queries of the sample are views and none was refused, hence no notice either.
    QVERIFY2(last_err_.contains("3 queries became views, 0 stayed comments\n"), qPrintable(last_err_));
    QVERIFY(!last_err_.contains("NOTICE"));
    const auto gst = psql(sample, {"-F", "|", "-c",
                                   "SELECT \"Cost\", \"Ex Tax\", round(CAST(\"Ex Tax\" + \"GST\" AS numeric), 4) "
                                   "FROM \"qryGSTCalculations\" WHERE \"Asset No\" = '30052'"});
    QVERIFY2(gst.exit_code == 0, gst.err.constData());
    QCOMPARE(QString::fromUtf8(gst.out).trimmed(), QString("244.0000|200|244.0000"));
    // The sums per owner must add up to the sum over the whole table, which finds groups that were
    // lost or counted twice. A null on either side gives an empty result and not t.
    const auto summed = psql(sample, {"-c", "SELECT (SELECT sum(\"SumOfCost\") FROM \"qryCostsSummedByOwner\") = "
                                            "(SELECT sum(\"Cost\") FROM \"Asset Items\") AND (SELECT count(*) FROM "
                                            "\"qryComputerHardwareInOwnerOrder\") > 3"});
    QVERIFY2(summed.exit_code == 0, summed.err.constData());
    QCOMPARE(summed.out.trimmed(), QByteArray("t"));
}

// Names and texts from the file that would end the guard's quotes early,
// or run psql's commands, stay names and texts.
void TestJetdbPostgres::dump_views_keep_their_quotes()
{
    // The file that the touch commands below would create. Its presence afterwards would mean that
    // psql had run text from the database as a command.
    const QString marker = dir_.filePath("ran-pg");
    // Has the dollar quote's tag, a single quote, double quotes, a semicolon and a comment sign in
    // one name, so each kind of quoting is tried.
    const std::string view = "Said $jetdb_view$ it's \"so\"; --";
    // The text closes the quote under two tags and tries to drop a table and run a shell command.
    // It also has an empty tag, a psql variable and a backslash before a quote. It ends with a tag
    // lacking its last dollar sign, which a quote set right behind it would complete.
    const std::string text = "$jetdb_view$ END; $jetdb_view1$' ); DROP TABLE \"Orders\"; --\n\\! touch "
        + marker.toStdString() + "\r\n$$ :x \\' end $jetdb_view";
    // The same for a view that is refused, because its name also goes into the notice and so
    // through another layer of quoting.
    const std::string broken = "Broken $jetdb_view$'; DROP TABLE \"Orders\"; --\n\\! touch " + marker.toStdString();
    const QString file = dir_.filePath("dump-crafted.mdb");
    test_support::write_named_views_file(file.toStdString(), view, text, broken);
    const auto [db, status] = dump_into_new(file);
    QCOMPARE(status, 0);
    // No command from the names or texts was run by psql.
    QVERIFY(!QFile::exists(marker));
    // The name comes back in the notice unchanged, line break included, so it was quoted and not
    // cut or rewritten.
    QVERIFY2(last_err_.contains(QString::fromStdString("NOTICE:  The query " + broken + " is not a view")),
             qPrintable(last_err_));
    // Orders was not dropped and still has both its rows.
    QCOMPARE(psql(db, {"-c", "SELECT count(*) FROM \"Orders\""}).out.trimmed(), QByteArray("2"));
    // Read as hex, so that line ends and quotes in the text cannot be altered by psql's output or
    // lost in trimming.
    const auto said = psql(db, {"-c", "SELECT encode(convert_to(\"Said\", 'UTF8'), 'hex') FROM "
                                          + sql_name(QString::fromStdString(view))
                                          + " WHERE \"Id\" = 2"});
    QVERIFY2(said.exit_code == 0, said.err.constData());
    // The text is the same byte for byte, with its carriage return and line feed.
    QCOMPARE(said.out.trimmed(), QByteArray::fromStdString(text).toHex());
    // After can be read with its two rows, so the refused view did not keep the rest of the script
    // from running.
    QCOMPARE(psql(db, {"-c", "SELECT count(*) FROM \"After\""}).out.trimmed(), QByteArray("2"));
}

QTEST_GUILESS_MAIN(TestJetdbPostgres)
#include "test_jetdb_postgres.moc"
