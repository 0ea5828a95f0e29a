// jetdb's table of commands: the usage made from it, and the man page's
// synopsis and the README's jetdb block that must say the same; the parse of
// the arguments against it, in the test's process; and the password, which
// the command consumes so that none is left in the invocation once the file
// is open.

#include "cli.h"

#include "jet/demo.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

namespace {

// The arguments as main gets them: argv[0] the program.
struct arguments {
    // The pointers are taken only once storage is complete. Growing the vector could move its
    // strings, and a short string's characters move with it, so a pointer taken in the first loop
    // could dangle. For {"tables", "f.mdb"} storage holds three strings and pointers four entries,
    // the last null as in a real argv.
    explicit arguments(const QStringList& args)
    {
        storage.emplace_back("jetdb");
        for (const QString& a : args)
            storage.push_back(a.toStdString());
        for (std::string& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    // Counted from storage, since pointers has one entry more for the closing null.
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }

    // Owns the characters that pointers refers to, so neither vector may change after
    // construction. A copy of the struct would still point into the strings of its source.
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// The argument array dies on return, so the tests that read the result rely on the invocation
// holding its own operands and password rather than pointers into argv.
jetdb::invocation parsed(const QStringList& args)
{
    arguments a(args);
    return jetdb::parse(a.argc(), a.argv());
}

// A file that cannot be opened gives an empty string. The callers then fail on their own checks:
// no synopsis is found in the man page, or the README pattern does not match.
QString text_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The words of a line of roff as the man page shows them: a macro's
// arguments (quoted ones whole) alternate fonts without a space (.RB, .BI,
// ...) or are set with spaces (.B, .I); font changes and escapes are dropped.
QString roff_text(QString line)
{
    // Turns \fB\-\-force\fR into --force, the form in which the usage spells an option.
    line.replace("\\-", "-").remove(QRegularExpression("\\\\f[RBIP]"));
    if (!line.startsWith('.'))
        return line;
    const QString macro = line.section(' ', 0, 0);
    QStringList args;
    // The quoted form is tried first, so that "a b" stays one argument instead of being cut at the
    // space.
    static const QRegularExpression arg("\"([^\"]*)\"|(\\S+)");
    for (auto m = arg.globalMatch(line.mid(macro.size())); m.hasNext();) {
        const auto found = m.next();
        // Group 1 has a start of -1 when it took no part in the match. Testing the start rather
        // than the text keeps an empty quoted argument "" as an empty string.
        args << (found.capturedStart(1) >= 0 ? found.captured(1) : found.captured(2));
    }
    // The size counts the dot: .RB has three characters and joins its arguments directly, so .RB [
    // x ] gives [x], while .B a b has a two-character macro and gives "a b".
    return macro.size() == 3 ? args.join("") : args.join(' ');
}

// The man page's SYNOPSIS, one entry per command (.br ends one), then the
// paragraph after it.
QStringList man_synopses(const QString& page)
{
    QStringList out;
    QString current;
    bool in = false;
    for (const QString& line : page.split('\n')) {
        // The first heading after SYNOPSIS ends the scan. The heading line must match exactly, or
        // the list stays empty.
        if (line.startsWith(".SH")) {
            if (in)
                break;
            in = line == ".SH SYNOPSIS";
            continue;
        }
        if (!in)
            continue;
        // The entry is added even when nothing was gathered, so a break directly after the heading
        // or after another break would yield an empty entry and shift the indexes of those that
        // follow.
        if (line == ".br" || line == ".PP") {
            out << current.simplified();
            current.clear();
            continue;
        }
        // Each source line adds a leading space and simplified() later folds the runs, so a
        // synopsis spread over several lines compares as one line.
        current += ' ' + roff_text(line);
    }
    // The last paragraph may run into the next heading without a break of its own. The test for
    // emptiness keeps a closing .br from adding a blank entry.
    if (!current.simplified().isEmpty())
        out << current.simplified();
    return out;
}

// A sink that notes, at each write, whether the invocation still holds a
// password: the commands write only once the file is open.
class watching_sink : public jetdb::byte_sink {
public:
    // Keeps a reference, not a copy: the sink has to see the password disappear from the very
    // invocation that run() works on, which must therefore outlive the sink.
    explicit watching_sink(const jetdb::invocation& inv) : inv_(inv) {}
    void write(const char* data, std::size_t size) override
    {
        // An empty write puts nothing out, so it counts neither as output nor as a moment at which
        // the password must be gone.
        if (size == 0)
            return;
        text.append(data, size);
        // The flag is not reset, so one early write with the password still held is enough to fail
        // the test, even if later writes come after it was consumed.
        if (inv_.password)
            password_seen = true;
        ++writes;
    }
    std::string text;
    bool password_seen = false;
    int writes = 0;

private:
    const jetdb::invocation& inv_;
};

} // namespace

// Qt Test calls initTestCase() first, so the files it makes are there for the other slots. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TestJetdbCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void man_page_synopsis_is_the_usage_data();
    void man_page_synopsis_is_the_usage();
    void readme_block_is_the_usage();
    void help_begins_with_the_usage();
    void every_command_takes_a_password_data();
    void every_command_takes_a_password();
    void parse_data();
    void parse();
    void options_after_operands_whatever_the_environment();
    void password_is_consumed_by_the_open_data();
    void password_is_consumed_by_the_open();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // The directory and the databases written into it are removed when the test object is
    // destroyed.
    QTemporaryDir dir_;
};

void TestJetdbCommands::initTestCase()
{
    QVERIFY(dir_.isValid());
    jet::create_options secret;
    secret.password = "s3cret";
    jet::write_demo_database(path("secret.mdb").toStdString(), 0, 1, secret);
    // Opening for writing creates the file, and it stays empty. That is enough, because the tests
    // only check that parsing keeps its name.
    QVERIFY(QFile(path("pw.txt")).open(QIODevice::WriteOnly));
}

void TestJetdbCommands::man_page_synopsis_is_the_usage_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("synopsis");
    const std::vector<std::string> all = jetdb::synopses();
    for (std::size_t i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].c_str()) << static_cast<int>(i) << QString::fromStdString(all[i]);
    // The extra row has the index just past the last command, where man_synopses() puts the
    // paragraph that follows the commands.
    QTest::newRow("PASSWORD") << static_cast<int>(all.size())
                              << "PASSWORD is --password-file FILE or --password PW.";
}

void TestJetdbCommands::man_page_synopsis_is_the_usage()
{
    QFETCH(int, index);
    QFETCH(QString, synopsis);
    const QStringList man = man_synopses(text_of(JETDB_MAN_PAGE));
    // Checked before the indexing below: a failed comparison returns from the test, so index is
    // within the list. The one added is the PASSWORD paragraph.
    QCOMPARE(man.size(), static_cast<qsizetype>(jetdb::synopses().size() + 1));
    QCOMPARE(man[index], synopsis);
}

void TestJetdbCommands::readme_block_is_the_usage()
{
    // The README shows the usage without its first line, the indent of two
    // taken off.
    const QString readme = text_of(README_FILE);
    // The lazy match stops at the first closing fence. The newline before that fence is part of
    // the capture, so the usage text has to end with a newline too for the two split lists to be
    // equal.
    const auto m = QRegularExpression("\n## jetdb\n\n```\n(.*?)```\n",
                                      QRegularExpression::DotMatchesEverythingOption).match(readme);
    QVERIFY(m.hasMatch());
    QStringList usage = QString::fromStdString(jetdb::usage_text()).split('\n');
    QCOMPARE(usage.takeFirst(), QString("usage:"));
    // At most two spaces go, so a line indented deeper keeps the rest of its indent and must show
    // it in the README as well.
    for (QString& line : usage)
        if (line.startsWith("  "))
            line.remove(0, 2);
    QCOMPARE(m.captured(1).split('\n'), usage);
}

void TestJetdbCommands::help_begins_with_the_usage()
{
    jetdb::invocation inv = parsed({"--help"});
    QVERIFY(!inv.command);
    watching_sink out(inv);
    jetdb::run(inv, out);
    const std::string usage = jetdb::usage_text();
    // Strictly longer, so that help which printed the usage and nothing else would fail.
    QVERIFY(out.text.size() > usage.size());
    QCOMPARE(out.text.substr(0, usage.size()), usage);
    // Each line of the usage within 79 columns but the summaries that
    // stand alone.
    for (const QString& line : QString::fromStdString(usage).split('\n'))
        QVERIFY2(line.size() <= 79 || line.startsWith(QString(45, ' ')), qPrintable(line));
}

void TestJetdbCommands::every_command_takes_a_password_data()
{
    QTest::addColumn<QStringList>("args");
    for (const std::string& s : jetdb::synopses()) {
        const QStringList words = QString::fromStdString(s).split(' ');
        if (words[1] == "--help")
            continue;
        // The next test appends password options to each command found here, so a synopsis that
        // does not offer them must fail at this point.
        QVERIFY(words.last() == "[PASSWORD]");
        QStringList args{words[1]};
        // What remains without a bracket at either end is an operand. Splitting at spaces cuts a
        // group such as "[--x N]" into "[--x" and "N]", and both parts are skipped. FILE becomes
        // {dir}/file.
        for (const QString& w : words.mid(2))
            if (!w.startsWith('[') && !w.endsWith(']'))
                args << "{dir}/" + w.toLower();
        QTest::newRow(qPrintable(words[1])) << args;
    }
}

void TestJetdbCommands::every_command_takes_a_password()
{
    QFETCH(QStringList, args);
    for (QString& a : args)
        a.replace("{dir}", dir_.path());
    const jetdb::invocation given = parsed(args + QStringList{"--password", "pw"});
    QVERIFY(given.password);
    QCOMPARE(given.password->view(), std::string_view("pw"));
    QVERIFY(!given.password_file);
    // Uses the form with an equals sign, where the call above passes the value as a separate
    // argument. Parsing keeps the file's name and leaves password unset.
    const jetdb::invocation from_file = parsed(args + QStringList{"--password-file=" + path("pw.txt")});
    QVERIFY(!from_file.password);
    QCOMPARE(from_file.password_file.value_or(""), path("pw.txt").toStdString());
    QVERIFY_THROWS_EXCEPTION(jetdb::usage_error,
                             parsed(args + QStringList{"--password", "pw", "--password-file", path("pw.txt")}));
}

void TestJetdbCommands::parse_data()
{
    // What the binary's tests cannot see: where each option lands.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("operands");
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<QString>("password");  // "-": none
    QTest::addColumn<QString>("error");     // empty: none

    // An option given as "--password=" sets an empty password, which is not the same as none,
    // hence "" here and not "-".
    QTest::newRow("options among operands")
        << QStringList{"export", "--threads", "3", "f.mdb", "--password=", "T"} << QStringList{"f.mdb", "T"} << 3u
        << "" << "";
    QTest::newRow("a value that looks like an option")
        << QStringList{"tables", "f.mdb", "--password", "--system"} << QStringList{"f.mdb"} << 0u << "--system" << "";
    // The later value wins whichever form it is written in, so 5 replaces 2.
    QTest::newRow("the last of two") << QStringList{"sqlite", "a", "--threads=2", "b", "--threads", "5"}
                                     << QStringList{"a", "b"} << 5u << "-" << "";
    QTest::newRow("- is an operand") << QStringList{"tables", "-"} << QStringList{"-"} << 0u << "-" << "";
    QTest::newRow("-- ends the options") << QStringList{"export", "--", "--threads", "-h"}
                                         << QStringList{"--threads", "-h"} << 0u << "-" << "";
    // In the rows that expect an error the operands, threads and password are fillers: parsing
    // throws before they are compared.
    QTest::newRow("an abbreviation is unknown") << QStringList{"make-demo", "f.mdb", "--ro", "3"} << QStringList{}
                                                << 0u << "-" << "unknown option '--ro' for make-demo";
    QTest::newRow("an ambiguous one too") << QStringList{"tables", "f.mdb", "--pass=x"} << QStringList{} << 0u << "-"
                                          << "unknown option '--pass=x' for tables";
    QTest::newRow("letters after one dash, whole") << QStringList{"tables", "-xh", "f.mdb"} << QStringList{} << 0u
                                                   << "-" << "unknown option '-xh' for tables";
    QTest::newRow("another command's option") << QStringList{"indexes", "f.mdb", "T", "--force"} << QStringList{}
                                              << 0u << "-" << "unknown option '--force' for indexes";
    QTest::newRow("a missing value") << QStringList{"schema", "f.mdb", "--dialect"} << QStringList{} << 0u << "-"
                                     << "--dialect needs a value";
    // Unlike an empty password, which the first row accepts, an empty file name is refused.
    QTest::newRow("an empty password file name") << QStringList{"tables", "f.mdb", "--password-file="}
                                                 << QStringList{} << 0u << "-" << "--password-file needs a file name";
    QTest::newRow("sqlite without operands") << QStringList{"sqlite"} << QStringList{} << 0u << "-"
                                             << "sqlite needs FILE and OUT";
}

void TestJetdbCommands::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, operands);
    QFETCH(unsigned, threads);
    QFETCH(QString, password);
    QFETCH(QString, error);
    try {
        const jetdb::invocation inv = parsed(args);
        // Reached only if parsing did not throw, so a row that names an error fails here.
        QVERIFY2(error.isEmpty(), qPrintable("no error, where expected: " + error));
        QStringList got;
        for (const std::string& o : inv.operands)
            got << QString::fromStdString(o);
        QCOMPARE(got, operands);
        QCOMPARE(inv.threads, threads);
        QCOMPARE(inv.password.has_value(), password != "-");
        if (inv.password)
            QCOMPARE(QString::fromUtf8(inv.password->data(), static_cast<qsizetype>(inv.password->size())), password);
    } catch (const jetdb::usage_error& e) {
        // Serves the other rows too: an unexpected error is compared with the empty string and its
        // message appears in the failure.
        QCOMPARE(QString(e.what()), error);
    }
}

void TestJetdbCommands::options_after_operands_whatever_the_environment()
{
    // POSIXLY_CORRECT would end getopt's options at the first operand.
    qputenv("POSIXLY_CORRECT", "1");
    const jetdb::invocation inv = parsed({"tables", "f.mdb", "--system"});
    // Unset before the checks, because a failing check returns at once and would leave the
    // variable set for the tests that follow.
    qunsetenv("POSIXLY_CORRECT");
    QVERIFY(inv.system);
    QCOMPARE(inv.operands, std::vector<std::string>{"f.mdb"});
}

void TestJetdbCommands::password_is_consumed_by_the_open_data()
{
    QTest::addColumn<QStringList>("args");
    // Whether the command sends anything to the sink for these arguments. Where it does not, the
    // password must still be gone after the run.
    QTest::addColumn<bool>("writes");
    QTest::newRow("tables") << QStringList{"tables", "{dir}/secret.mdb"} << true;
    QTest::newRow("export") << QStringList{"export", "{dir}/secret.mdb", "T_MSG"} << true;
    QTest::newRow("indexes") << QStringList{"indexes", "{dir}/secret.mdb", "T_MSG"} << false;
    QTest::newRow("relations") << QStringList{"relations", "{dir}/secret.mdb"} << false;
    QTest::newRow("schema") << QStringList{"schema", "{dir}/secret.mdb"} << true;
    QTest::newRow("sqlite") << QStringList{"sqlite", "{dir}/secret.mdb", "{dir}/out.db", "--force"} << false;
    QTest::newRow("make-demo") << QStringList{"make-demo", "{dir}/made.mdb", "--force"} << false;
}

void TestJetdbCommands::password_is_consumed_by_the_open()
{
    QFETCH(QStringList, args);
    QFETCH(bool, writes);
    for (QString& a : args)
        a.replace("{dir}", dir_.path());
    // The password that initTestCase() set on secret.mdb, so the commands that read that file can
    // open it.
    jetdb::invocation inv = parsed(args + QStringList{"--password", "s3cret"});
    QVERIFY(inv.password);
    watching_sink out(inv);
    jetdb::run(inv, out);
    QVERIFY(!inv.password);
    // What went out went out once the file was open, and by then the
    // invocation held no password.
    QCOMPARE(out.writes > 0, writes);
    // On its own this would also hold for a command that wrote nothing, which is why the number of
    // writes is checked first.
    QVERIFY(!out.password_seen);
}

QTEST_GUILESS_MAIN(TestJetdbCommands)
#include "test_jetdb_commands.moc"
