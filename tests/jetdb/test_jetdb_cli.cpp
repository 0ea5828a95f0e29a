// The jetdb command line as a user meets it: usage, exit statuses, what
// goes to standard output and standard error, bad input, make-demo.

#include "csv_reader.h"
#include "files.h"
#include "process_runner.h"
#include "table_shapes.h"

#include "jet/demo.h"
#include "jet/writer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using test_support::entries;
using test_support::read_all;
using test_support::run_process;
using test_support::write_all;

namespace {

// The build must define JETDB_BINARY as a string literal, since QStringLiteral accepts nothing
// else.
const QString jetdb = QStringLiteral(JETDB_BINARY);

// Both functions below find their bytes by multiples of this size, so they fit only files with
// 4096-byte pages.
constexpr qsizetype page_size = 4096;
constexpr qsizetype catalog_page = 2;  // MSysObjects' definition

// A copy of a Jet 4 file whose catalog lost its rows: its usage map marks
// its data page, but the page names another table as its own.
QByteArray catalog_lost(QByteArray file)
{
    // Zero means "not found yet" in both variables. It cannot be mistaken for a find, because the
    // scan starts at page 3 and the check below refuses an owner of 0.
    qsizetype catalog_data = 0;
    quint32 other = 0;
    // The scan starts behind the catalog's definition on page 2 and stops before a last page that
    // is not complete.
    for (qsizetype p = 3; (p + 1) * page_size <= file.size(); ++p) {
        // The first byte of a page tells its kind, and 0x01 is a data page. Its owner, the page
        // number of a table's definition, follows at byte 4.
        if (file[p * page_size] != 0x01)
            continue;
        const auto owner = qFromLittleEndian<quint32>(file.constData() + p * page_size + 4);
        // The first data page of the catalog is kept, while other ends up as the last foreign
        // owner seen. Further catalog pages would stay as they are, so the damage is complete only
        // while the catalog's rows fit on one page.
        if (owner == catalog_page && catalog_data == 0)
            catalog_data = p;
        else if (owner != catalog_page)
            other = owner;
    }
    // Ends the whole test program: a file returned undamaged would make the cases that use it fail
    // for a misleading reason.
    if (catalog_data == 0 || other == 0)
        qFatal("no data page of the catalog or of another table");
    // Only the owner changes. The rows and their count stay on the page, so the damage shows just
    // in the disagreement between the page and the table that claims it.
    qToLittleEndian<quint32>(other, file.data() + catalog_data * page_size + 4);
    return file;
}

// A copy of a Jet 4 file whose catalog column Name has the variable-length
// slot 0x0800.
QByteArray catalog_column_damaged(QByteArray file)
{
    const char* t = file.constData() + catalog_page * page_size;
    // The definition's column count, 16 bits wide. It is needed to find the names, which begin
    // after the last column block.
    const auto columns = qFromLittleEndian<quint16>(t + 45);
    // The count at byte 51 tells how many 12-byte entries stand between the 63-byte header and the
    // column blocks. With a count of 2 the blocks start at 63 + 24 = 87, and with 17 columns the
    // names start at 87 + 17 * 25 = 512.
    const qsizetype blocks = 63 + qsizetype{qFromLittleEndian<qint32>(t + 51)} * 12;
    qsizetype at = blocks + columns * 25;
    // Names come in the same order as the blocks, so the index of a name is also the index of its
    // block.
    for (quint16 c = 0; c < columns; ++c) {
        // The length counts bytes, not characters: "Name" has 8, hence the division by two for
        // UTF-16.
        const auto length = qFromLittleEndian<quint16>(t + at);
        if (QString::fromUtf16(reinterpret_cast<const char16_t*>(t + at + 2), length / 2) == "Name") {
            // Byte 7 of a 25-byte block holds the slot. 0x0800 is 2048, the number the error
            // message in invocations_data() must contain. Calling data() may detach the array from
            // the caller's, after which t still points at the old bytes, so nothing may be read
            // through t from here on.
            qToLittleEndian<quint16>(0x0800, file.data() + catalog_page * page_size + blocks + c * 25 + 7);
            return file;
        }
        // Steps over the length field and the name, for example 2 + 4 bytes for "Id".
        at += 2 + length;
    }
    // qFatal does not return, so this path needs no value.
    qFatal("the catalog has no column Name");
}

} // namespace

// Runs the real program as a child process and judges it by exit status, output and files left
// behind. Qt Test calls initTestCase() first, then the tests in the order of their declaration,
// each once for every row its _data slot adds. The files that initTestCase() makes are shared, so
// a test that wants to damage or replace one works on a copy or in a folder of its own.
class TestJetdbCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void invocations_data();
    void invocations();
    void make_demo_never_overwrites_unless_forced_data();
    void make_demo_never_overwrites_unless_forced();
    void make_demo_refuses_what_is_not_a_file_data();
    void make_demo_refuses_what_is_not_a_file();
    void make_demo_with_password_data();
    void make_demo_with_password();
    void make_demo_rows_and_seed();
    void default_demo_mixes_chinese_and_english();
    void unreadable_file_is_an_error();
    void output_that_cannot_be_written_is_an_error_data();
    void output_that_cannot_be_written_is_an_error();
    void export_enlarges_a_pipe_it_writes_into();
    void openssl_rc4_only_for_encoded_files_data();
    void openssl_rc4_only_for_encoded_files();
    void damage_keeps_whole_rows_only_data();
    void damage_keeps_whole_rows_only();
    void every_type_as_json_lines();
    void attachments_of_a_file_that_access_wrote_data();
    void attachments_of_a_file_that_access_wrote();

private:
    // Names a file in the shared folder; it neither creates nor checks it.
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestJetdbCli::initTestCase()
{
    // If a check fails here, Qt Test skips all the tests, which could not work without these
    // files.
    QVERIFY(dir_.isValid());
    QVERIFY2(QFile::exists(jetdb), qPrintable(jetdb));
    // The 0 in the place of the row count does not give an empty table:
    // default_demo_mixes_chinese_and_english() expects 20 to 30 messages from this file.
    jet::write_demo_database(path("demo.mdb").toStdString(), 0, 1);
    jet::create_options secret;
    secret.password = "s3cret";
    jet::write_demo_database(path("secret.mdb").toStdString(), 0, 1, secret);

    // The only file here that the properties cases expect to print properties from; they look for
    // its table Regeln.
    test_support::write_shape(path("rules.mdb").toStdString(), test_support::rules_shape());

    const QByteArray demo = read_all(path("demo.mdb"));
    // Three pages at least, because both functions that damage a copy read the catalog's
    // definition on page 2.
    QVERIFY(demo.size() >= 3 * 4096);
    QVERIFY(write_all(path("empty.mdb"), {}));
    // 34 bytes 400 times are 13600, more than three pages, so this file has to be refused for its
    // content and not for being short.
    QVERIFY(write_all(path("text.mdb"), QByteArray("this is not a database, only text\n").repeated(400)));
    // Less than half of the first page.
    QVERIFY(write_all(path("truncated.mdb"), demo.left(2000)));
    QByteArray wrong = demo;
    // The new name has exactly the 15 bytes it replaces, so nothing behind it moves and the name
    // is the only thing wrong.
    wrong.replace(4, 15, "Standard ACE DX");  // the format's name at the start of page 0
    QVERIFY(write_all(path("signature.mdb"), wrong));
    QVERIFY(write_all(path("catalog-lost.mdb"), catalog_lost(demo)));
    QVERIFY(write_all(path("catalog-column.mdb"), catalog_column_damaged(demo)));
    // An ACE file, as our writer makes one.
    {
        jet::create_options ace;
        ace.format = jet::file_format::ace16;
        jet::database_writer w(path("big.accdb").toStdString(), ace);
        const auto t = w.add_table({"N", {{"id", jet::column_type::long_integer}, {"n", jet::column_type::big_int}}});
        // The smallest 64-bit number is written as a subtraction because its digits without the
        // sign do not fit a signed type. The empty cell in the next row is a NULL.
        const jet::cell rows[][2] = {{std::int64_t{1}, std::int64_t{-9223372036854775807LL - 1}},
                                     {std::int64_t{2}, jet::cell{}},
                                     {std::int64_t{3}, std::int64_t{42}}};
        for (const auto& r : rows)
            w.add_row(t, r);
        w.finish();
    }
    // A folder whose name looks like a database's, for the cases that open it as one.
    QVERIFY(QDir(dir_.path()).mkdir("folder.mdb"));
    jet::create_options encoded;
    // With a key the writer encodes the pages, which openssl_rc4_only_for_encoded_files() needs.
    encoded.database_key = 0x5EC0DE42;
    jet::write_demo_database(path("encoded.mdb").toStdString(), 0, 1, encoded);
}

void TestJetdbCli::invocations_data()
{
    // {dir} stands for the folder of the test's files, in the arguments and,
    // escaped, in the patterns. Every pattern must match the whole stream.
    QTest::addColumn<QStringList>("args");
    // 0 is success, 1 a failure while working on a file, and 2 a command line that was not
    // understood.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString none = "";
    // The open end lets the pattern cover the rest of the usage text, which the tests do not fix
    // word by word.
    const QString usage = "usage:\n  jetdb tables FILE.*";
    const QString help = "usage:\n.*jetdb export FILE TABLE.*--threads N.*jetdb make-demo FILE.*--force.*";
    // A misuse prints its reason and then the usage, all on standard error. The reason becomes
    // part of a regular expression, so a caller has to escape characters that are special there.
    const auto wrong = [&](const QString& why) { return "jetdb: " + why + "\n" + usage; };
    const QString demo = "{dir}/demo.mdb";
    // One line: "jetdb: ", the file and what is wrong.
    const auto names = [](const QString& file) { return "jetdb: [^\n]*\\Q" + file + "\\E[^\n]*\n"; };

    QTest::newRow("no arguments") << QStringList{} << 2 << none << wrong("no command given");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << none;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << none;
    QTest::newRow("help") << QStringList{"help"} << 0 << help << none;
    QTest::newRow("--help after a command") << QStringList{"export", "--help"} << 0 << help << none;
    // The command is checked before its operands: the file named here exists and makes no
    // difference.
    QTest::newRow("unknown command") << QStringList{"frobnicate", demo} << 2 << none
                                     << wrong("unknown command 'frobnicate'");
    QTest::newRow("tables without FILE") << QStringList{"tables"} << 2 << none << wrong("tables needs FILE");
    QTest::newRow("tables with one too many") << QStringList{"tables", demo, "more"} << 2 << none
                                              << wrong("unexpected argument 'more'");
    QTest::newRow("export without TABLE") << QStringList{"export", demo} << 2 << none
                                          << wrong("export needs FILE and TABLE");
    QTest::newRow("export with one too many") << QStringList{"export", demo, "T_MSG", "x"} << 2 << none
                                              << wrong("unexpected argument 'x'");
    QTest::newRow("make-demo without FILE") << QStringList{"make-demo", "--rows", "5"} << 2 << none
                                            << wrong("make-demo needs FILE");
    QTest::newRow("unknown option") << QStringList{"tables", demo, "--bogus"} << 2 << none
                                    << wrong("unknown option '--bogus' for tables");
    // Although --sys could only mean --system, an option has to be written out in full.
    QTest::newRow("an abbreviation is no option") << QStringList{"tables", demo, "--sys"} << 2 << none
                                                  << wrong("unknown option '--sys' for tables");
    QTest::newRow("unknown short option") << QStringList{"tables", "-x", demo} << 2 << none
                                          << wrong("unknown option '-x' for tables");
    QTest::newRow("--rows is for make-demo") << QStringList{"export", demo, "T_MSG", "--rows", "3"} << 2
                                             << none << wrong("unknown option '--rows' for export");
    QTest::newRow("--password without its value") << QStringList{"tables", demo, "--password"} << 2 << none
                                                  << wrong("--password needs a value");
    // An option that takes no value is unknown as soon as a value is attached to it.
    QTest::newRow("--force takes no value") << QStringList{"make-demo", "{dir}/f.mdb", "--force=yes"} << 2
                                            << none << wrong("unknown option '--force=yes' for make-demo");
    // The value is attached with an equals sign, so an empty one and one that starts with a dash
    // still arrive as the value of --rows. In the pattern it is quoted, as it may contain any
    // character.
    const auto bad_rows = [&](const char* name, const QString& value) {
        QTest::newRow(name) << QStringList{"make-demo", "{dir}/n.mdb", "--rows=" + value} << 2 << none
                            << wrong("--rows needs a whole number from 1 to 2147483647, not '\\Q" + value + "\\E'");
    };
    bad_rows("--rows not a number", "many");
    bad_rows("--rows zero", "0");
    bad_rows("--rows negative", "-5");
    bad_rows("--rows with a suffix", "10k");
    bad_rows("--rows empty", "");
    // One more than 2147483647, the largest Long Integer.
    bad_rows("--rows beyond a Long Integer", "2147483648");
    // More than 2^64 - 1, so a conversion that wraps round or stops at its limit has to be noticed
    // as well.
    bad_rows("--rows beyond 64 bits", "99999999999999999999");
    // Here the value is an argument of its own, so the two helpers together cover both ways of
    // writing an option.
    const auto bad_threads = [&](const char* name, const QString& value) {
        QTest::newRow(name) << QStringList{"export", demo, "T_MSG", "--threads", value} << 2 << none
                            << wrong("--threads needs a whole number from 1 to 1024, not '\\Q" + value + "\\E'");
    };
    bad_threads("--threads zero", "0");
    bad_threads("--threads not a number", "all");
    bad_threads("--threads beyond 1024", "1025");
    QTest::newRow("--threads is for export") << QStringList{"tables", demo, "--threads", "2"} << 2 << none
                                             << wrong("unknown option '--threads' for tables");
    // Demands the header and at least one row. The last field may be anything up to the line end,
    // which works because no message of the demo contains a line break.
    QTest::newRow("export on two threads") << QStringList{"export", demo, "T_MSG", "--threads=2"} << 0
                                           << "id,num,msg\n(-?\\d+,-?\\d+,[^\n]*\n)+" << none;
    // The same rows as objects. The braces are escaped because they would otherwise be read as a
    // repeat count.
    QTest::newRow("export as JSON Lines") << QStringList{"export", demo, "T_MSG", "--format", "jsonl"} << 0
                                          << "(\\{\"id\":-?\\d+,\"num\":-?\\d+,\"msg\":\"[^\n]*\"\\}\n)+" << none;
    QTest::newRow("--format=csv") << QStringList{"export", demo, "T_MSG", "--format=csv"} << 0
                                  << "id,num,msg\n(-?\\d+,-?\\d+,[^\n]*\n)+" << none;
    QTest::newRow("--help names the formats") << QStringList{"--help"} << 0
                                              << ".*--format csv\\|jsonl.*export --format jsonl writes JSON Lines.*"
                                              << none;
    QTest::newRow("--format unknown") << QStringList{"export", demo, "T_MSG", "--format", "xml"} << 2 << none
                                      << wrong("--format needs csv or jsonl, not 'xml'");
    QTest::newRow("--format without its value") << QStringList{"export", demo, "T_MSG", "--format"} << 2 << none
                                                << wrong("--format needs a value");
    QTest::newRow("--format is for export") << QStringList{"tables", demo, "--format", "jsonl"} << 2 << none
                                            << wrong("unknown option '--format' for tables");
    QTest::newRow("--seed not a number") << QStringList{"make-demo", "{dir}/n.mdb", "--seed", "x1"} << 2 << none
                                         << wrong("--seed needs a whole number from 0 to 18446744073709551615, not 'x1'");

    QTest::newRow("tables") << QStringList{"tables", demo} << 0 << "T_MSG\n" << none;
    // The system table is listed together with the user's own, in front of it.
    QTest::newRow("tables --system") << QStringList{"tables", demo, "--system"} << 0 << "MSysObjects\nT_MSG\n" << none;
    QTest::newRow("--system is for tables") << QStringList{"export", demo, "T_MSG", "--system"} << 2 << none
                                            << wrong("unknown option '--system' for export");
    // Just the first four columns are fixed; the catalog has more of them, and each row has to
    // start with its number.
    QTest::newRow("export a system table") << QStringList{"export", demo, "MSysObjects"} << 0
                                           << "Id,ParentId,Name,Type,[^\n]*\n(-?\\d+,[^\n]*\n)+" << none;
    // The rows written in initTestCase(): the smallest 64-bit number, a NULL, which leaves the
    // field empty, and a plain value.
    QTest::newRow("export of an ACE file") << QStringList{"export", "{dir}/big.accdb", "N"} << 0
                                           << "id,n\n1,-9223372036854775808\n2,\n3,42\n" << none;
    // Standard input is no terminal here, so jetdb cannot ask.
    QTest::newRow("encrypted ACE file without its password")
        << QStringList{"tables", REALDATA_DIR "/encryption-data-office-agile-4.4.accdb"} << 1 << none
        << "jetdb: [^\n]*encryption-data-office-agile-4\\.4\\.accdb: a password is needed\n";
    // An empty password is accepted for a file that has none, and an option may stand between the
    // command and its operand.
    QTest::newRow("options before operands") << QStringList{"tables", "--password", "", demo} << 0 << "T_MSG\n"
                                             << none;
    // After the two dashes, what follows is taken as an operand.
    QTest::newRow("-- ends the options") << QStringList{"tables", "--", demo} << 0 << "T_MSG\n" << none;
    QTest::newRow("export") << QStringList{"export", demo, "T_MSG"} << 0 << "id,num,msg\n(-?\\d+,-?\\d+,[^\n]*\n)+"
                            << none;
    QTest::newRow("table names ignore case") << QStringList{"export", demo, "t_msg"} << 0
                                             << "id,num,msg\n(-?\\d+,-?\\d+,[^\n]*\n)+" << none;
    QTest::newRow("password given") << QStringList{"tables", "{dir}/secret.mdb", "--password", "s3cret"} << 0
                                    << "T_MSG\n" << none;
    QTest::newRow("password given with =") << QStringList{"export", "{dir}/secret.mdb", "T_MSG", "--password=s3cret"}
                                           << 0 << "id,num,msg\n(-?\\d+,-?\\d+,[^\n]*\n)+" << none;

    // The wording is left open; the message has to be a single line that names the file.
    QTest::newRow("password missing") << QStringList{"tables", "{dir}/secret.mdb"} << 1 << none
                                      << names("{dir}/secret.mdb");
    QTest::newRow("password wrong") << QStringList{"export", "{dir}/secret.mdb", "T_MSG", "--password", "guess"}
                                    << 1 << none << names("{dir}/secret.mdb");
    // The table is asked for in lower case and reported as Regeln. Its first line is the table's
    // own property, so the column is null; the lines after it may belong to the table or to a
    // column.
    QTest::newRow("properties of a table, its name as the file spells it")
        << QStringList{"properties", "{dir}/rules.mdb", "regeln"} << 0
        << "\\{\"table\":\"Regeln\",\"column\":null,\"name\":\"Description\",\"value\":\"Bestellungen mit Regeln\"\\}\n"
           "(\\{\"table\":\"Regeln\",\"column\":(null|\"[^\"]+\"),\"name\":\"\\w+\",\"value\":[^\n]+\\}\n)+"
        << none;
    QTest::newRow("properties: a Boolean") << QStringList{"properties", "{dir}/rules.mdb"} << 0
                                           << ".*\\{\"table\":\"Regeln\",\"column\":\"Kunde\",\"name\":\"Required\",\"value\":true\\}\n.*"
                                           << none;
    // Having no properties is not an error: nothing is printed and the status is 0.
    QTest::newRow("properties of a file without") << QStringList{"properties", demo} << 0 << none << none;
    QTest::newRow("properties of an unknown table") << QStringList{"properties", demo, "NOPE"} << 1 << none
                                                    << "jetdb: [^\n]*\\Q{dir}/demo.mdb\\E[^\n]*NOPE[^\n]*\n";
    QTest::newRow("properties with one too many") << QStringList{"properties", demo, "T_MSG", "x"} << 2 << none
                                                  << wrong("unexpected argument 'x'");
    // The backslashes pass through C++ and then through the regular expression, so four of them
    // match one. The pattern ends with the backslash and full stop that close the COPY data, and
    // with the COMMIT.
    QTest::newRow("dump for PostgreSQL by default") << QStringList{"dump", demo} << 0
                                                    << ".*\\\\set ON_ERROR_STOP on\nSET client_encoding = 'UTF8';\n.*BEGIN;\n"
                                                       ".*COPY \"T_MSG\" \\(\"id\", \"num\", \"msg\"\\) FROM stdin;\n.*\\\\\\.\n\nCOMMIT;\n"
                                                    << none;
    QTest::newRow("dump for MySQL") << QStringList{"dump", demo, "--dialect=mysql"} << 0
                                    << ".*SET SESSION sql_mode = [^\n]*ANSI_QUOTES[^\n]*\n.*START TRANSACTION;\n\n"
                                       "INSERT INTO \"T_MSG\" VALUES\n.*;\nCOMMIT;\n\n"
                                    << none;
    // The two commands accept different dialects: schema knows SQLite, dump does not, and each
    // message lists just what its own command takes.
    QTest::newRow("dump knows no SQLite") << QStringList{"dump", demo, "--dialect", "sqlite"} << 2 << none
                                          << wrong("--dialect needs postgres or mysql, not 'sqlite'");
    QTest::newRow("schema knows no Oracle") << QStringList{"schema", demo, "--dialect", "oracle"} << 2 << none
                                            << wrong("--dialect needs sqlite, postgres or mysql, not 'oracle'");
    QTest::newRow("unknown table") << QStringList{"export", demo, "NOPE"} << 1 << none
                                   << "jetdb: [^\n]*\\Q{dir}/demo.mdb\\E[^\n]*NOPE[^\n]*\n";
    // Both commands meet each of the six bad inputs, twelve rows in all. They end with 1 and not
    // 2, because the command line itself is correct.
    for (const char* command : {"tables", "export"}) {
        for (const char* file : {"missing.mdb", "folder.mdb", "empty.mdb", "text.mdb", "truncated.mdb",
                                 "signature.mdb"}) {
            QStringList args{command, QString("{dir}/") + file};
            // Without a table, export would stop at its usage error before it opened the file.
            if (QByteArray(command) == "export")
                args << "T_MSG";
            QTest::newRow((std::string(command) + " " + file).c_str())
                << args << 1 << none << names(QString("{dir}/") + file);
        }
    }
    // Damage that once read as a database without tables.
    const QString page2 = "jetdb: \\Q{dir}/%1\\E: the database is damaged: page 2, [^\n]*%2[^\n]*\n";
    // Each command that reads the catalog has to stop with the same message instead of going on
    // with an empty list of tables.
    for (const char* command : {"tables", "export", "sqlite"}) {
        // The expected details follow from the two functions that did the damage: no rows left on
        // the catalog's pages, and the slot 0x0800, written as 2048.
        for (const auto& [file, what] : {std::pair{"catalog-lost.mdb", "\"MSysObjects\" counts \\d+ rows, but its pages hold 0"},
                                         std::pair{"catalog-column.mdb", "column \"Name\" the variable-length slot 2048"}}) {
            QStringList args{command, QString("{dir}/") + file};
            if (QByteArray(command) == "export")
                args << "T_MSG";
            // The conversion needs a target. That it does not exist after the failure is checked
            // by the folder listing in invocations().
            if (QByteArray(command) == "sqlite")
                args << "{dir}/out.sqlite";
            QTest::newRow((std::string(command) + " " + file).c_str())
                << args << 1 << none << page2.arg(file, what);
        }
    }
    QTest::newRow("make-demo into no folder") << QStringList{"make-demo", "{dir}/no/such/folder/x.mdb"} << 1
                                              << none << names("{dir}/no/such/folder/x.mdb");
}

void TestJetdbCli::invocations()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The folder is known only at run time, so the rows carry a placeholder and it is filled in
    // here.
    for (QString& a : args)
        a.replace("{dir}", dir_.path());
    // The path goes into the pattern as it is, so a row has to put the placeholder between \Q and
    // \E to have it taken literally.
    const auto whole = [&](const QString& pattern) {
        // Anchoring makes the pattern cover the stream from end to end, so an empty one matches
        // just an empty stream. The option lets a dot match line ends, on which the multi-line
        // patterns depend.
        return QRegularExpression(QRegularExpression::anchoredPattern(QString(pattern).replace("{dir}", dir_.path())),
                                  QRegularExpression::DotMatchesEverythingOption);
    };
    // Other tests put files into the shared folder too, so the listing is taken right before the
    // run and not assumed.
    const QStringList before = entries(dir_.path());

    const auto r = run_process(jetdb, args);
    // Checked first, because the exit code of a crashed process says nothing about what the
    // program decided.
    QVERIFY(!r.crashed);
    QCOMPARE(r.exit_code, status);
    // On failure the output is shown, cut to 2000 bytes as an export can be long.
    QVERIFY2(whole(out).match(QString::fromUtf8(r.out)).hasMatch(), r.out.left(2000).constData());
    QVERIFY2(whole(err).match(QString::fromUtf8(r.err)).hasMatch(), r.err.constData());
    // Nothing appears beside the files, whatever the outcome.
    QCOMPARE(entries(dir_.path()), before);
}

void TestJetdbCli::make_demo_never_overwrites_unless_forced_data()
{
    QTest::addColumn<QByteArray>("existing");  // empty: no file there
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("status");
    // Whether the file holds a new database after the run; otherwise it has to be byte for byte
    // what it was.
    QTest::addColumn<bool>("replaced");

    QTest::newRow("new file") << QByteArray() << false << 0 << true;
    QTest::newRow("new file, --force") << QByteArray() << true << 0 << true;
    QTest::newRow("existing text") << QByteArray("keep me\n") << false << 1 << false;
    QTest::newRow("existing text, --force") << QByteArray("keep me\n") << true << 0 << true;
    // A real database is protected just as a text is; what the file contains makes no difference
    // without --force.
    QTest::newRow("existing database") << read_all(path("secret.mdb")) << false << 1 << false;
    QTest::newRow("existing database, --force") << read_all(path("secret.mdb")) << true << 0 << true;
}

void TestJetdbCli::make_demo_never_overwrites_unless_forced()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, force);
    QFETCH(int, status);
    QFETCH(bool, replaced);

    // A folder of its own, so the listing below shows anything that the program leaves beside the
    // file.
    QTemporaryDir here;
    const QString file = here.filePath("made.mdb");
    if (!existing.isEmpty())
        QVERIFY(write_all(file, existing));
    QStringList args{"make-demo", file, "--rows", "50"};
    if (force)
        args << "--force";
    const auto r = run_process(jetdb, args);
    QCOMPARE(r.exit_code, status);
    QVERIFY(r.out.isEmpty());
    // Also proves that no temporary file stays behind, whether the program refused or replaced.
    QCOMPARE(entries(here.path()), QStringList{"made.mdb"});
    if (!replaced) {
        QCOMPARE(read_all(file), existing);
        QCOMPARE(QString::fromUtf8(r.err), "jetdb: " + file + ": file exists (use --force to replace it)\n");
        return;
    }
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // The new file has to be a working database and not merely a changed one, so the program reads
    // it back.
    const auto listed = run_process(jetdb, {"tables", file});
    QCOMPARE(listed.exit_code, 0);
    QCOMPARE(listed.out, QByteArray("T_MSG\n"));
    const auto exported = run_process(jetdb, {"export", file, "T_MSG"});
    QCOMPARE(exported.exit_code, 0);
    // 50 rows and the header.
    QCOMPARE(exported.out.count('\n'), 51);
}

void TestJetdbCli::make_demo_refuses_what_is_not_a_file_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("reason");
    // Every kind is tried both ways with the same expected message: --force allows replacing a
    // regular file and nothing else.
    for (const bool force : {false, true}) {
        const char* const with = force ? ", --force" : "";
        QTest::newRow(qPrintable(QString("folder") + with)) << "folder" << force << "is a directory";
        QTest::newRow(qPrintable(QString("link to a file") + with)) << "link" << force << "is a symbolic link";
        QTest::newRow(qPrintable(QString("link to nothing") + with)) << "dangling" << force << "is a symbolic link";
        QTest::newRow(qPrintable(QString("FIFO") + with)) << "fifo" << force << "is not a regular file";
        QTest::newRow(qPrintable(QString("socket") + with)) << "socket" << force << "is not a regular file";
        QTest::newRow(qPrintable(QString("device") + with)) << "device" << force << "is not a regular file";
    }
}

void TestJetdbCli::make_demo_refuses_what_is_not_a_file()
{
    // A symbolic link is refused rather than followed: replacing what it
    // names would write to a place the command line does not name.
    QFETCH(QString, kind);
    QFETCH(bool, force);
    QFETCH(QString, reason);
    QTemporaryDir here;
    const QString file = here.filePath("made.mdb");
    const QByteArray name = QFile::encodeName(file);
    const QString target = here.filePath("target.mdb");
    // The keyword is needed, since stat is also the name of a function.
    struct stat before {};
    if (kind == "folder") {
        QVERIFY(QDir(here.path()).mkdir("made.mdb"));
    } else if (kind == "link") {
        QVERIFY(write_all(target, "the file the link names\n"));
        QVERIFY(QFile::link(target, file));
    } else if (kind == "dangling") {
        // The target does not exist, so a check that follows links would see no file and go on to
        // create one.
        QVERIFY(QFile::link(here.filePath("nothing.mdb"), file));
    } else if (kind == "fifo") {
        // Opening a FIFO for writing waits until a reader comes, so the program has to look at the
        // kind of file before it opens it.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "socket") {
        // Binding a Unix socket creates its node in the folder, and the node stays after the
        // descriptor is closed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, which leaves room for the NUL that ends the path; the structure was
        // zeroed, so that byte is already there.
        QVERIFY(static_cast<std::size_t>(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        // The result is kept and compared after the close, because a failing QCOMPARE returns at
        // once and would leave the descriptor open.
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        QCOMPARE(bound, 0);
    } else {
        // The null device's numbers, as a node of our own: only root may
        // make one.
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("only root can make a device node here");
    }
    // lstat looks at a link itself and not at what it names, which would fail for the dangling
    // one.
    QCOMPARE(::lstat(name.constData(), &before), 0);

    QStringList args{"make-demo", file, "--rows", "5"};
    if (force)
        args << "--force";
    const auto r = run_process(jetdb, args);
    QCOMPARE(r.exit_code, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromUtf8(r.err), "jetdb: " + file + ": " + reason + "\n");
    // Left as it was, and nothing beside it.
    struct stat after {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    // The mode contains the kind of file as well as the permissions, and an unchanged inode number
    // shows that no new file took the name.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    if (kind == "link")
        QCOMPARE(read_all(target), QByteArray("the file the link names\n"));
    // The target is expected for the existing link alone. For the dangling one this also shows
    // that nothing was created under the name it points to.
    QStringList expected{"made.mdb"};
    if (kind == "link")
        expected << "target.mdb";
    QCOMPARE(entries(here.path()), expected);
}

void TestJetdbCli::make_demo_with_password_data()
{
    // A password has to match exactly: the rows leave part of it out, change its case or give none
    // at all.
    QTest::addColumn<QStringList>("given");  // the password options when reading
    QTest::addColumn<int>("status");
    QTest::newRow("the password") << QStringList{"--password", "geheim 密码"} << 0;
    QTest::newRow("no password") << QStringList{} << 1;
    QTest::newRow("a wrong one") << QStringList{"--password", "geheim"} << 1;
    QTest::newRow("another case") << QStringList{"--password", "GEHEIM 密码"} << 1;
}

void TestJetdbCli::make_demo_with_password()
{
    QFETCH(QStringList, given);
    QFETCH(int, status);
    QTemporaryDir here;
    const QString file = here.filePath("locked.mdb");
    // Creating uses the form with an equals sign and reading uses two arguments, so both have to
    // pass the non-ASCII characters on unchanged.
    const auto made = run_process(jetdb, {"make-demo", file, "--rows", "10", "--password=geheim 密码"});
    QCOMPARE(made.exit_code, 0);
    // Listing tables needs the password just as exporting does.
    for (const QStringList& args : {QStringList{"tables", file}, QStringList{"export", file, "T_MSG"}}) {
        const auto r = run_process(jetdb, args + given);
        QCOMPARE(r.exit_code, status);
        if (status == 0) {
            QVERIFY(r.err.isEmpty());
            QVERIFY(r.out.startsWith(args[0] == "tables" ? "T_MSG\n" : "id,num,msg\n"));
        } else {
            QVERIFY(r.out.isEmpty());
            // The text after the file's name differs between a missing and a wrong password, so it
            // is not compared.
            QVERIFY2(r.err.startsWith("jetdb: " + file.toUtf8() + ": "), r.err.constData());
        }
    }
}

void TestJetdbCli::make_demo_rows_and_seed()
{
    QTemporaryDir here;
    // Returns the exported CSV. A failure of make-demo comes back as text in its place, since
    // QVERIFY cannot be used in a function that returns a value; the checks on the result then
    // fail and show it.
    const auto make_and_export = [&](const QString& name, const QStringList& options) {
        const QString file = here.filePath(name);
        const auto made = run_process(jetdb, QStringList{"make-demo", file} + options);
        if (made.exit_code != 0)
            return QByteArray("make-demo failed: ") + made.err;
        return run_process(jetdb, {"export", file, "T_MSG"}).out;
    };
    const QByteArray a = make_and_export("a.mdb", {"--rows", "3000", "--seed", "7"});
    // The same options in another order and another form have to give the same bytes as before.
    const QByteArray again = make_and_export("again.mdb", {"--seed=7", "--rows=3000"});
    const QByteArray other = make_and_export("other.mdb", {"--rows", "3000", "--seed", "8"});

    const auto parsed = test_support::parse_csv(a.toStdString());
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    // 3000 rows and the header, which the loop skips by starting at 1.
    QCOMPARE(parsed.rows.size(), std::size_t(3001));
    std::set<std::string> ids;
    for (std::size_t i = 1; i < parsed.rows.size(); ++i) {
        QCOMPARE(parsed.rows[i].size(), std::size_t(3));
        ids.insert(parsed.rows[i][0].text);
    }
    // The set drops duplicates, so reaching 3000 proves that no id occurs twice.
    QCOMPARE(ids.size(), std::size_t(3000));
    QCOMPARE(again, a);
    // Another seed changes the content, while the number of lines checked next stays the same.
    QVERIFY(other != a);
    QCOMPARE(other.count('\n'), a.count('\n'));
}

void TestJetdbCli::default_demo_mixes_chinese_and_english()
{
    const auto r = run_process(jetdb, {"export", path("demo.mdb"), "T_MSG"});
    QCOMPARE(r.exit_code, 0);
    const auto parsed = test_support::parse_csv(r.out.toStdString());
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    // The 1 on each side is the header row.
    QVERIFY(parsed.rows.size() >= 1 + 20 && parsed.rows.size() <= 1 + 30);
    int chinese = 0;
    int english = 0;
    for (std::size_t i = 1; i < parsed.rows.size(); ++i) {
        // at() throws when a row is too short, where an index would read past its end.
        const QString msg = QString::fromStdString(parsed.rows[i].at(2).text);
        // One ideograph is enough to count as Chinese, even beside Latin letters. English asks for
        // printable ASCII alone with at least one letter, so a message of digits and signs counts
        // as neither.
        if (msg.contains(QRegularExpression("[\\x{4E00}-\\x{9FFF}]")))
            ++chinese;
        else if (msg.contains(QRegularExpression("^[ -~]*[A-Za-z][ -~]*$")))
            ++english;
    }
    QVERIFY(chinese >= 5);
    QVERIFY(english >= 5);
}

void TestJetdbCli::unreadable_file_is_an_error()
{
    // Root reads any file, so as root the tool runs as nobody instead.
    QString program = jetdb;
    // Arguments that come before the program's own. It stays empty unless the test runs as root.
    QStringList prefix;
    QTemporaryDir here;
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        QVERIFY2(!setpriv.isEmpty(), "as root, the case needs setpriv (util-linux) to run as nobody");
        program = setpriv;
        // 65534 is the usual number of nobody. Supplementary groups are dropped too, as one of
        // them might still give access.
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", jetdb};
        // A temporary folder is open to its owner alone. Nobody has to be able to enter it, so
        // that the refusal comes from the file and not from the folder.
        QVERIFY(QFile::setPermissions(here.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                       | QFileDevice::ExeOther));
    }
    const QString file = here.filePath("unreadable.mdb");
    QVERIFY(QFile::copy(path("demo.mdb"), file));
    // No permission bits at all, so the owner is refused as well when the test does not run as
    // root.
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    for (const QStringList& args : {QStringList{"tables", file}, QStringList{"export", file, "T_MSG"}}) {
        const auto r = run_process(program, prefix + args);
        QCOMPARE(r.exit_code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith("jetdb: " + file.toUtf8() + ": "), r.err.constData());
        // The first letter is left out so that either case of it matches.
        QVERIFY2(r.err.contains("ermission denied"), r.err.constData());
    }
}

void TestJetdbCli::output_that_cannot_be_written_is_an_error_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("tables") << QStringList{"tables", path("demo.mdb")};
    QTest::newRow("export") << QStringList{"export", path("demo.mdb"), "T_MSG"};
    // Even the help text counts as output whose loss has to be reported.
    QTest::newRow("--help") << QStringList{"--help"};
}

void TestJetdbCli::output_that_cannot_be_written_is_an_error()
{
    QFETCH(QStringList, args);
    // Writing to this Linux device fails with "no space left", so a full disk is tried without
    // filling one.
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    // The last argument redirects standard output. Standard error is still collected, as the
    // message has to arrive there.
    const auto r = run_process(jetdb, args, 60000, "/dev/full");
    QCOMPARE(r.exit_code, 1);
    QCOMPARE(QString::fromUtf8(r.err), QString("jetdb: cannot write standard output: No space left on device\n"));
}

void TestJetdbCli::export_enlarges_a_pipe_it_writes_into()
{
    // A reader at the other end of a pipe gets the same bytes as a file
    // does, through a pipe made as large as the system allows, up to 1 MiB.
    const QString file = path("pipe.mdb");
    // Enough rows for an export of more than 1 MiB, which the check on expected confirms.
    jet::write_demo_database(file.toStdString(), 40000, 3);
    const QStringList args{"export", file, "T_MSG"};
    const auto to_file = run_process(jetdb, args, 60000, path("pipe.csv"));
    QCOMPARE(to_file.exit_code, 0);
    const QByteArray expected = read_all(path("pipe.csv"));
    QVERIFY(expected.size() > 1 << 20);  // more than one block, more than the pipe holds

    int fds[2];
    // Both descriptors close when the child starts its program, so it keeps just the copy made for
    // its standard output.
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    // Confirms the starting size of 64 KiB. If the pipe were already large, the comparison at the
    // end would prove nothing.
    QCOMPARE(::fcntl(fds[0], F_GETPIPE_SZ), 65536);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 1 does not inherit the close-on-exec flag, so it survives into the
    // program.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Owns the characters that argv points to, so it must stay unchanged from the time argv is
    // filled until the child has been started.
    std::vector<std::string> words{jetdb.toStdString()};
    for (const QString& a : args)
        words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // The list of arguments has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Looks up no search path, so the first word must be a real path. An error comes back as the
    // return value and not through errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent has to give up its own writing end next; while that is open, the loop below would
    // wait for ever for the end of the data.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    QCOMPARE(spawned, 0);
    QByteArray got;
    char buffer[65536];
    // A result of 0 is the end of the data, reached when the child has closed its side. An
    // interrupted read is repeated, and other errors fail the test.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        QVERIFY(n > 0);
        got.append(buffer, n);
    }
    // Asked while the reading end is still open, since the pipe and its size vanish with the last
    // descriptor.
    const int size = ::fcntl(fds[0], F_GETPIPE_SZ);
    ::close(fds[0]);
    int status = 0;
    // Collects the child, so that no zombie remains, and requires a normal exit; death by a signal
    // does not pass.
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(got, expected);

    // 1 MiB, or the system's limit if that is lower: with a limit of 524288 the expected size is
    // 524288.
    int most = 1 << 20;
    QFile limit("/proc/sys/fs/pipe-max-size");
    if (limit.open(QIODevice::ReadOnly))
        most = std::min(most, limit.readAll().trimmed().toInt());
    QCOMPARE(size, most);
}

void TestJetdbCli::openssl_rc4_only_for_encoded_files_data()
{
    // Page 0's header is masked with RC4 in every file; only a file whose
    // pages are encoded needs OpenSSL's, from its legacy provider.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("encoded");
    QTest::newRow("Jet 4") << "demo.mdb" << false;
    QTest::newRow("ACE") << "big.accdb" << false;
    QTest::newRow("Jet 4, pages encoded") << "encoded.mdb" << true;
}

void TestJetdbCli::openssl_rc4_only_for_encoded_files()
{
    QFETCH(QString, file);
    QFETCH(bool, encoded);
    // The dynamic loader names every library it loads, those loaded while
    // the program runs too.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the loader write its messages to standard error, which is why that stream is searched
    // here and not compared.
    env.insert("LD_DEBUG", "files");
    p.setProcessEnvironment(env);
    // The ACE file made in initTestCase() has the table N; the other two have the demo's T_MSG.
    p.start(jetdb, {"export", path(file), encoded ? "T_MSG" : file == "demo.mdb" ? "T_MSG" : "N"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // At least one row besides the header, so the export did read data pages.
    QVERIFY(p.readAllStandardOutput().count('\n') > 1);
    const QByteArray err = p.readAllStandardError();
    // The loader's messages must be there at all; without them, the missing name of the provider
    // would prove nothing.
    QVERIFY2(err.contains("libcrypto"), "LD_DEBUG is not honoured here");
    if (!encoded) {
        QVERIFY2(!err.contains("ossl-modules/legacy"), err.constData());
    } else if (!err.contains("ossl-modules/legacy")) {
        // The rows were exported without the provider too, as the checks above have shown. Just
        // the question whether it gets loaded has no answer here.
        QSKIP("OpenSSL's legacy provider is not installed: the engine's own RC4 decodes");
    }
}

void TestJetdbCli::damage_keeps_whole_rows_only_data()
{
    // Which of the table's data pages keeps its header (kind, owner, row
    // count) but loses its row offsets, or is zeroed whole, as a fraction of
    // the way through.
    QTest::addColumn<double>("where");
    QTest::addColumn<bool>("zeroed");
    QTest::addColumn<bool>("rows_out");
    // Nothing at all means not even the header line, because the damage is met before any output.
    QTest::newRow("first data page: nothing goes out") << 0.0 << false << false;
    QTest::newRow("half way: the rows before it go out") << 0.5 << false << true;
    // The rows before it go out, yet the run still counts as failed.
    QTest::newRow("last data page") << 1.0 << false << true;
    QTest::newRow("first data page zeroed: nothing goes out") << 0.0 << true << false;
    QTest::newRow("half way zeroed: the rows before it go out") << 0.5 << true << true;
}

void TestJetdbCli::damage_keeps_whole_rows_only()
{
    QFETCH(double, where);
    QFETCH(bool, zeroed);
    QFETCH(bool, rows_out);
    const QString good = path("many.mdb");
    // Built by the first row that needs it and used again by the others, since 100000 rows take
    // time.
    if (!QFile::exists(good))
        jet::write_demo_database(good.toStdString(), 100000, 3);
    const auto full = run_process(jetdb, {"export", good, "T_MSG"});
    QCOMPARE(full.exit_code, 0);

    QByteArray bytes = read_all(good);
    const qsizetype page = 4096;
    // The table with by far the most data pages is T_MSG.
    const std::vector<qsizetype> data_pages = test_support::largest_table_pages(bytes);
    // With this many pages the first, the middle and the last are far apart.
    QVERIFY(data_pages.size() > 100);
    // The fraction is scaled to the last index and cut to a whole number: with 101 pages, 0.5
    // gives index 50 and 1.0 gives index 100.
    const qsizetype victim = data_pages[static_cast<std::size_t>(where * double(data_pages.size() - 1))];
    // The header that survives is 14 bytes long, so the page still claims to hold rows of this
    // table, while each 2-byte offset behind it reads 0x0707. A zeroed page loses even its kind.
    const qsizetype header = 14;
    if (zeroed)
        bytes.replace(victim * page, page, QByteArray(page, '\0'));
    else
        bytes.replace(victim * page + header, page - header, QByteArray(page - header, '\x07'));
    const QString damaged = path("many-damaged.mdb");
    QVERIFY(write_all(damaged, bytes));

    // Run with the default number of threads; the runs below have to repeat its result exactly.
    const auto r = run_process(jetdb, {"export", damaged, "T_MSG"});
    // Whichever thread meets the damage, and however many there are, the
    // same rows go out and the same error is reported.
    for (const char* threads : {"1", "2", "7"}) {
        const auto again = run_process(jetdb, {"export", damaged, "T_MSG", "--threads", threads});
        QCOMPARE(again.exit_code, r.exit_code);
        QCOMPARE(again.err, r.err);
        QVERIFY2(again.out == r.out, threads);
    }
    QCOMPARE(r.exit_code, 1);
    QVERIFY2(r.err.startsWith("jetdb: " + damaged.toUtf8()), r.err.constData());
    // One line, even when several threads come upon damage.
    QCOMPARE(r.err.count('\n'), 1);
    if (!rows_out) {
        QCOMPARE(r.out, QByteArray());
        return;
    }
    // What went out is the header and whole rows, the same as the start of
    // the intact table's export, and stops before its end.
    QVERIFY(r.out.endsWith('\n'));
    // Strictly shorter than the intact export, so the comparison of beginnings that follows cannot
    // pass on a complete one.
    QVERIFY(r.out.size() < full.out.size());
    QVERIFY(full.out.startsWith(r.out));
    // Rows from many pages went out before the damage, not just those of the first few.
    QVERIFY(r.out.count('\n') > 1000);
}

void TestJetdbCli::every_type_as_json_lines()
{
    using jet::column_type;
    const std::string file = path("types.accdb").toStdString();
    // One name contains quotes, so that keys have to be escaped as well as values. The last column
    // is a decimal with 28 digits, 4 of them after the point.
    jet::table_def def{"T",
                       {{"Bool", column_type::boolean},
                        {"Byte", column_type::byte},
                        {"Int", column_type::integer},
                        {"Long", column_type::long_integer},
                        {"Big", column_type::big_int},
                        {"Money", column_type::currency},
                        {"Single", column_type::single_float},
                        {"Double", column_type::double_float},
                        {"When", column_type::date_time},
                        {"Bin", column_type::binary, 8},
                        {"Text \"quoted\"", column_type::text, 40},
                        {"Ole", column_type::ole},
                        {"Memo", column_type::memo},
                        {"Guid", column_type::replication_id},
                        {"Dec", column_type::decimal, 255, 28, 4}}};
    jet::create_options options;
    options.format = jet::file_format::ace16;
    {
        jet::database_writer w(file, options);
        const std::size_t t = w.add_table(def);
        // The length is given because the first byte is a NUL. The first three groups of a GUID
        // are printed with their bytes reversed, so 00 11 22 33 appears as 33221100.
        const std::string guid("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
        // Mostly the ends of each range. Money counts ten-thousandths, so the smallest 64-bit
        // number becomes -922337203685477.5808. A date counts days from 1899-12-30, so 36526.5 is
        // noon on 2000-01-01. The Single is the float nearest to 0.1 and has to be printed as 0.1,
        // without the digits it gains as a double.
        w.add_row(t, std::vector<jet::cell>{std::int64_t{1}, std::int64_t{255}, std::int64_t{-32768},
                                            std::int64_t{-2147483647 - 1}, std::int64_t{-9223372036854775807 - 1},
                                            std::int64_t{-9223372036854775807 - 1}, double(0.1f), 1.0 / 3, 36526.5,
                                            std::string("\x00\xff\x10", 3), std::string("tab\there \"\xe4\xb8\xad\""),
                                            std::string("foob"), std::string("line\nnext\x01"), guid,
                                            std::string("-123456789012345678901234.5678")});
        // Default cells are NULL in all the columns.
        w.add_row(t, std::vector<jet::cell>(def.columns.size()));
        // Values that are easily mistaken for something else: zeros, empty texts that must not
        // become null, day 0 of the calendar, and a NaN and an infinity, for which JSON has no
        // numbers.
        w.add_row(t, std::vector<jet::cell>{std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0},
                                            std::int64_t{9223372036854775807}, std::int64_t{0},
                                            std::numeric_limits<double>::quiet_NaN(),
                                            -std::numeric_limits<double>::infinity(), 0.0, std::string(),
                                            std::string(), std::string(), std::string(), guid, std::string("0")});
        w.finish();
    }
    const auto r = run_process(jetdb, {"export", path("types.accdb"), "T", "--format", "jsonl"});
    QCOMPARE(r.exit_code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    // Three rows, and the empty piece behind the last line end.
    QCOMPARE(lines.size(), 4);
    // 64-bit integers, Currency and decimals go out as strings, because many JSON readers keep
    // numbers as doubles, which are exact for whole numbers only up to 2^53. Binary data is
    // base64.
    QCOMPARE(lines[0], QByteArray("{\"Bool\":true,\"Byte\":255,\"Int\":-32768,\"Long\":-2147483648,"
                                  "\"Big\":\"-9223372036854775808\",\"Money\":\"-922337203685477.5808\","
                                  "\"Single\":0.1,\"Double\":0.3333333333333333,\"When\":\"2000-01-01 12:00:00\","
                                  "\"Bin\":\"AP8Q\",\"Text \\\"quoted\\\"\":\"tab\\there \\\"\xe4\xb8\xad\\\"\","
                                  "\"Ole\":\"Zm9vYg==\",\"Memo\":\"line\\nnext\\u0001\","
                                  "\"Guid\":\"{33221100-5544-7766-8899-AABBCCDDEEFF}\","
                                  "\"Dec\":\"-123456789012345678901234.5678\"}"));
    // Jet stores no NULL Boolean: it reads back false.
    QCOMPARE(lines[1], QByteArray("{\"Bool\":false,\"Byte\":null,\"Int\":null,\"Long\":null,\"Big\":null,"
                                  "\"Money\":null,\"Single\":null,\"Double\":null,\"When\":null,\"Bin\":null,"
                                  "\"Text \\\"quoted\\\"\":null,\"Ole\":null,\"Memo\":null,\"Guid\":null,\"Dec\":null}"));
    // Zero in Money and Dec is written with all four decimals, although the decimal was given as
    // plain "0".
    QCOMPARE(lines[2], QByteArray("{\"Bool\":false,\"Byte\":0,\"Int\":0,\"Long\":0,"
                                  "\"Big\":\"9223372036854775807\",\"Money\":\"0.0000\",\"Single\":\"NaN\","
                                  "\"Double\":\"-Infinity\",\"When\":\"1899-12-30 00:00:00\",\"Bin\":\"\","
                                  "\"Text \\\"quoted\\\"\":\"\",\"Ole\":\"\",\"Memo\":\"\","
                                  "\"Guid\":\"{33221100-5544-7766-8899-AABBCCDDEEFF}\",\"Dec\":\"0.0000\"}"));
    QCOMPARE(lines[3], QByteArray());
    // A second opinion on the expected text itself: Qt's parser has to accept each line as a JSON
    // object.
    for (int i = 0; i < 3; ++i) {
        QJsonParseError error{};
        QVERIFY(QJsonDocument::fromJson(lines[i], &error).isObject());
        QCOMPARE(error.error, QJsonParseError::NoError);
    }
    // The same on one thread and on many.
    QCOMPARE(run_process(jetdb, {"export", path("types.accdb"), "T", "--format", "jsonl", "--threads", "1"}).out,
             r.out);
}

void TestJetdbCli::attachments_of_a_file_that_access_wrote_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");
    // The names, types and bytes (base64) that mdb-reader gives.
    const QByteArray one = "{\"name\":\"attachment1.txt\",\"type\":\"txt\",\"data\":\"QXR0YWNobWVudCAx\"}";
    const QByteArray two = "{\"name\":\"attachment2.txt\",\"type\":\"txt\",\"data\":\"QXR0YWNobWVudCAy\"}";
    const QByteArray three = "{\"name\":\"attachment3.txt\",\"type\":\"txt\",\"data\":\"QXR0YWNobWVudCAz\"}";
    // A row without attachments gives an empty list, not null.
    QTest::newRow("JSON Lines") << "Table1" << "jsonl"
                                << "{\"ID\":1,\"Comment\":\"0 Attachments\",\"Attachments\":[]}\n"
                                   "{\"ID\":2,\"Comment\":\"1 Attachment\",\"Attachments\":[" + one + "]}\n"
                                   "{\"ID\":3,\"Comment\":\"3 Attachments\",\"Attachments\":[" + one + "," + two + ","
                                       + three + "]}\n";
    // In CSV the same JSON becomes one quoted field with its quotes doubled. The function changes
    // its own copy of the text. The empty list has neither quotes nor commas and so stays
    // unquoted.
    const auto csv = [](QByteArray json) { return "\"" + json.replace("\"", "\"\"") + "\""; };
    QTest::newRow("CSV") << "Table1" << "csv"
                         << "ID,Comment,Attachments\n1,0 Attachments,[]\n2,1 Attachment," + csv("[" + one + "]")
                                + "\n3,3 Attachments," + csv("[" + one + "," + two + "," + three + "]") + "\n";
}

void TestJetdbCli::attachments_of_a_file_that_access_wrote()
{
    QFETCH(QString, table);
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);
    const QString file = QStringLiteral(REALDATA_DIR "/data-V2016-attachments.accdb");
    const auto r = run_process(jetdb, {"export", file, table, "--format", format});
    // Compared before the status, so that a failure shows the program's message first.
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(r.out, expected);
}

QTEST_GUILESS_MAIN(TestJetdbCli)
#include "test_jetdb_cli.moc"
