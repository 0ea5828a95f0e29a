// jetdb and passwords: read from a file, asked for on a terminal without
// echo, or given on the command line; a missing or wrong one fails with
// nothing on standard output, and the process list never shows a password
// that came from a file or the terminal.
#include "files.h"
#include "process_runner.h"

#include "jet/demo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using test_support::run_process;
using test_support::write_all;

namespace {

// The path of the jetdb program comes from the build as a macro, so the tests run the program just
// built and not one found on PATH.
const QString jetdb = QStringLiteral(JETDB_BINARY);
const QString realdata = QStringLiteral(REALDATA_DIR);
// What export prints for Table1, header line first. Both encrypted .accdb files are expected to
// give these same bytes, so one constant serves for either encryption.
const QByteArray table1 = "ID,Data\n1,One\n2,Two\n3,Three\n";

// What the command line of a running process holds, its arguments joined by
// spaces.
QByteArray command_line(pid_t pid)
{
    // Linux keeps the arguments of a live process here. When the process is gone the open fails
    // and the result is empty, which matches no expected line.
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends each argument with a NUL, the last one too, so the result ends with a space.
    // Expected strings in the tests carry that trailing space.
    return f.readAll().replace('\0', ' ');
}

// Reads from fd until text has come or the process has waited 20 s.
bool read_until(int fd, QByteArray& seen, const QByteArray& text)
{
    // A count of quiet polls, not of all rounds: 200 polls of 100 ms without data make the 20 s. A
    // process that keeps writing does not use the time up.
    for (int waited = 0; !seen.contains(text) && waited < 200; ) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            ++waited;
            continue;
        }
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // End of file on a pipe gives 0. The master side of a terminal gives an error instead,
        // once the last process holding the other side is gone. Both mean that nothing more will
        // come.
        if (n <= 0)
            return false;
        seen.append(buf, n);
    }
    // The loop may end through the time limit, so the text is looked for once more to tell success
    // from giving up.
    return seen.contains(text);
}

// Collects what is left on fd by waiting for a byte that is not expected in the output. read_until
// then returns false at the end of the stream, or after 20 quiet seconds, and seen holds all that
// came before.
void read_to_end(int fd, QByteArray& seen)
{
    while (read_until(fd, seen, QByteArray(1, '\x01'))) {
    }
}

// jetdb on a pseudo-terminal: its standard input and standard error are the
// terminal, its standard output a pipe.
struct on_terminal {
    // The three members start at -1 so that the destructor can tell what was opened when the
    // constructor returns early. Tests check pid > 0 before they use the rest.
    pid_t pid = -1;
    int master = -1;
    int out = -1;

    explicit on_terminal(const QStringList& args)
    {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0)
            return;
        // The bytes of the arguments live here while argv holds bare pointers into them. Storage
        // must be complete before the first pointer is taken, since a later push_back could move
        // the elements.
        std::vector<QByteArray> storage{QFile::encodeName(jetdb)};
        for (const QString& a : args)
            storage.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back(s.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Gives the child a new terminal as its standard input, output and error, and makes it the
        // controlling terminal. The child then puts the pipe over descriptor 1, so exported data
        // and the prompt arrive apart from each other.
        pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::dup2(pipe_fds[1], 1);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        // The parent has closed its own copy of the write end by now. Were it still open, reading
        // out would not reach end of file when jetdb exits.
        out = pipe_fds[0];
    }
    ~on_terminal()
    {
        // A result of 0 from WNOHANG means the child still runs, as when a check failed half way
        // through a test. It is killed and waited for, so that neither a process nor a zombie
        // stays behind. The test for pid > 0 also keeps kill from being called with -1, which
        // would signal all processes it may reach.
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
        if (out >= 0)
            ::close(out);
    }
    // The settings belong to the terminal and not to one of its ends, so the master side shows
    // what jetdb has set on its standard input.
    bool echo() const
    {
        termios t{};
        return ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }
    int wait_status()
    {
        // The raw status, to be taken apart with WIFEXITED or WIFSIGNALED. This blocks until the
        // child ends.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child has been reaped and its number may be given to another process, so the
        // destructor must leave it alone.
        pid = -1;
        return status;
    }
};

} // namespace

class TestJetdbPassword : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The files below are made once and shared by the tests. They are copies, so the test data
        // folder itself stays as it is.
        QVERIFY(dir_.isValid());
        QVERIFY(QFile::exists(jetdb));
        jet::create_options locked;
        // Letters outside ASCII show that the password passes through the file as UTF-8 and is
        // turned into what the database format needs.
        locked.password = "geheim 密码";
        jet::write_demo_database(path("locked.mdb").toStdString(), 3, 1, locked);
        QVERIFY(QFile::copy(realdata + "/encryption-data-office-agile-4.2.accdb", path("rc4.accdb")));
        QVERIFY(QFile::copy(realdata + "/encryption-data-office-agile-4.4.accdb", path("agile.accdb")));
    }

    void from_a_file_or_the_command_line_data()
    {
        // Each row is one run of jetdb export: the options, what the password file holds, and the
        // exit code and exact output expected. The placeholders are filled in by the test, as the
        // paths are known only there.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");  // {pw} is a password file of the content below
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("err");  // {file} and {pw} are the paths

        for (const char* file : {"rc4.accdb", "agile.accdb"}) {
            const auto row = [&](const char* what) { return qPrintable(QString(file) + ": " + what); };
            const QStringList from_file{"--password-file", "{pw}"};
            QTest::newRow(row("file with LF")) << file << from_file << QByteArray("password\n") << 0 << table1 << "";
            QTest::newRow(row("file with CR LF")) << file << from_file << QByteArray("password\r\n") << 0 << table1 << "";
            QTest::newRow(row("file without a line end")) << file << from_file << QByteArray("password") << 0 << table1
                                                          << "";
            // The line end closes the password, so further lines are ignored and do not make it
            // wrong.
            QTest::newRow(row("first line only")) << file << from_file << QByteArray("password\nsecond\n") << 0
                                                  << table1 << "";
            // One letter differs from the right password. The message names the database, standard
            // output stays empty and the exit code is 1.
            QTest::newRow(row("file with a wrong one"))
                << file << from_file << QByteArray("passwort\n") << 1 << QByteArray()
                << "jetdb: {file}: the password is wrong\n";
            // Just the line end is taken off. A trailing blank could be part of a password, so it
            // counts and makes this one wrong.
            QTest::newRow(row("file with a space more"))
                << file << from_file << QByteArray("password \n") << 1 << QByteArray()
                << "jetdb: {file}: the password is wrong\n";
            // An empty file is answered like no password at all, with "needed" and not with
            // "wrong".
            QTest::newRow(row("empty file")) << file << from_file << QByteArray() << 1 << QByteArray()
                                             << "jetdb: {file}: a password is needed\n";
            QTest::newRow(row("no password, input not a terminal"))
                << file << QStringList{} << QByteArray() << 1 << QByteArray() << "jetdb: {file}: a password is needed\n";
            // The option is given here as two arguments, and in the next row joined by an equals
            // sign. Both spellings have to work.
            QTest::newRow(row("on the command line")) << file << QStringList{"--password", "password"} << QByteArray()
                                                      << 0 << table1 << "";
            QTest::newRow(row("wrong on the command line"))
                << file << QStringList{"--password=secret"} << QByteArray() << 1 << QByteArray()
                << "jetdb: {file}: the password is wrong\n";
        }
        // The expected output is left empty although the export succeeds: for the .mdb file the
        // test looks at the header line alone.
        QTest::newRow("Jet 4 file from a file")
            << "locked.mdb" << QStringList{"--password-file", "{pw}"} << QByteArray("geheim 密码\n") << 0
            << QByteArray() << "";
        QTest::newRow("Jet 4 file, wrong")
            << "locked.mdb" << QStringList{"--password-file", "{pw}"} << QByteArray("geheim\n") << 1 << QByteArray()
            << "jetdb: {file}: the password is wrong\n";
        QTest::newRow("Jet 4 file, none") << "locked.mdb" << QStringList{} << QByteArray() << 1 << QByteArray()
                                          << "jetdb: {file}: a password is needed\n";
        // Here the message names the password file and not the database, and ends with the
        // system's own reason.
        QTest::newRow("password file missing")
            << "rc4.accdb" << QStringList{"--password-file", "{dir}/nothing"} << QByteArray() << 1 << QByteArray()
            << "jetdb: {dir}/nothing: cannot read the password file: No such file or directory\n";
        QTest::newRow("password file a folder")
            << "rc4.accdb" << QStringList{"--password-file", "{dir}"} << QByteArray() << 1 << QByteArray()
            << "jetdb: {dir}: cannot read the password file: Is a directory\n";
        // 2000 bytes without a line end exceed the limit of 1024, so the file is refused before
        // its content is tried as a password.
        QTest::newRow("password file with a line too long")
            << "rc4.accdb" << QStringList{"--password-file", "{pw}"} << QByteArray(2000, 'p') << 1 << QByteArray()
            << "jetdb: {pw}: cannot read the password file: its first line is longer than 1024 bytes\n";
    }

    void from_a_file_or_the_command_line()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QString, err);
        const QString pw = path("pw.txt");
        // Written for each row, also for those whose options do not mention it. This also replaces
        // the content that the row before left.
        QVERIFY(write_all(pw, content));
        // Used for the options and for the expected message alike, so both name the same paths.
        const auto fill = [&](QString s) {
            return s.replace("{pw}", pw).replace("{file}", path(file)).replace("{dir}", dir_.path());
        };
        for (QString& o : options)
            o = fill(o);
        // The two kinds of file hold different tables, so the ending of the name decides which one
        // is exported and how its output is checked.
        const bool jet4 = file.endsWith(".mdb");
        const QStringList args = QStringList{"export", path(file), jet4 ? "T_MSG" : "Table1"} + options;
        const auto r = run_process(jetdb, args);
        QCOMPARE(r.exit_code, status);
        if (jet4 && status == 0)
            QVERIFY(r.out.startsWith("id,num,msg\n"));
        else
            QCOMPARE(r.out, out);
        // The whole of standard error is compared, so a successful run must print nothing there.
        QCOMPARE(QString::fromUtf8(r.err), fill(err));
    }

    void make_demo_takes_a_password_file()
    {
        const QString pw = path("new.txt");
        QVERIFY(write_all(pw, "neu\n"));
        const QString file = path("made.mdb");
        // The password goes in through a file and is then given on the command line, which shows
        // that both ways lead to the same password.
        QCOMPARE(run_process(jetdb, {"make-demo", file, "--rows", "2", "--password-file", pw}).exit_code, 0);
        QCOMPARE(run_process(jetdb, {"tables", file, "--password", "neu"}).out, QByteArray("T_MSG\n"));
        // Without a password the same file must fail. Otherwise the check above would also pass
        // for a database made without protection.
        QCOMPARE(run_process(jetdb, {"tables", file}).exit_code, 1);
    }

    void password_file_never_in_the_process_list()
    {
        // A FIFO holds jetdb in its open() until the password is written.
        const QString fifo = path("pw.fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess p;
        p.start(jetdb, {"tables", path("agile.accdb"), "--password-file", fifo});
        QVERIFY(p.waitForStarted());
        QByteArray line;
        // The process may not show its own arguments at once, so they are asked for up to 100
        // times, 20 ms apart, which makes 2 s at most.
        for (int i = 0; i < 100 && !command_line(static_cast<pid_t>(p.processId())).contains("--password-file"); ++i)
            QTest::qWait(20);
        // All it shows is the arguments.
        line = command_line(static_cast<pid_t>(p.processId()));
        // Compared as a whole and not searched for the password, so that any additional argument
        // would fail the test too.
        QCOMPARE(line, QFile::encodeName(jetdb) + " tables " + path("agile.accdb").toUtf8() + " --password-file "
                           + fifo.toUtf8() + " ");
        {
            // Opening for writing releases jetdb from its own open. The inner block then closes
            // the file, which flushes the line and gives jetdb the end of file.
            QFile f(fifo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("password\n");
        }
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("Table1\n"));
    }

    void asks_on_a_terminal_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        // A carriage return is what the Enter key sends. The terminal turns it into a line feed by
        // default.
        QTest::newRow("agile, right") << "agile.accdb" << QByteArray("password\r") << 0 << table1;
        QTest::newRow("CryptoAPI, right") << "rc4.accdb" << QByteArray("password\r") << 0 << table1;
        // The wrong password has a zero in it on purpose. The error message contains the word
        // password, and the test looks for the first six typed characters on the screen, which
        // here are passw0 and so do not match that message.
        QTest::newRow("agile, wrong") << "agile.accdb" << QByteArray("passw0rd\r") << 1 << QByteArray();
        // The byte is Ctrl-D, which ends the input on an empty line, so jetdb gets no password at
        // all.
        QTest::newRow("nothing typed") << "rc4.accdb" << QByteArray("\x04") << 1 << QByteArray();
    }

    void asks_on_a_terminal()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, typed);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        on_terminal t({"export", path(file), "Table1"});
        QVERIFY(t.pid > 0);
        QByteArray screen;
        // Waiting for the whole prompt fixes the order: echo must be off by the time the prompt is
        // seen, or a quick typist's first letters would show.
        QVERIFY2(read_until(t.master, screen, "Password for " + path(file).toUtf8() + ": "), screen.constData());
        QVERIFY(!t.echo());
        // The process list shows no password while it waits: its arguments only.
        QCOMPARE(command_line(t.pid), QFile::encodeName(jetdb) + " export " + path(file).toUtf8() + " Table1 ");
        QCOMPARE(::write(t.master, typed.constData(), static_cast<size_t>(typed.size())), typed.size());
        QByteArray got;
        // Both streams are read to their end before the wait. A child blocked on a full pipe would
        // not exit, and the wait has no time limit.
        read_to_end(t.out, got);
        read_to_end(t.master, screen);
        const int s = t.wait_status();
        QVERIFY(WIFEXITED(s));
        QCOMPARE(WEXITSTATUS(s), status);
        QCOMPARE(got, out);
        // Nothing typed shows on the terminal; what jetdb said does.
        QVERIFY2(!QByteArray(screen).replace(dir_.path().toUtf8(), "").contains(typed.left(6)), screen.constData());
        // Standard error is the terminal, so the message of a failed run is found on the screen
        // and not in the pipe.
        if (status != 0)
            QVERIFY2(screen.contains("jetdb: "), screen.constData());
    }

    void every_command_asks_and_reads_a_password_file_data()
    {
        // Every command that reads a file: asked on a terminal, or given a
        // password file.
        QTest::addColumn<QStringList>("args");  // {file}: the encrypted file; {out}: a new file
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QByteArray>("out");  // what standard output begins with
        // The second part is a prefix of standard output. An empty one matches anything, so those
        // rows rest on the exit code and on whether a file was made.
        const std::pair<QStringList, QByteArray> commands[] = {
            {{"tables", "{file}"}, "Table1\n"},
            {{"export", "{file}", "Table1"}, table1},
            {{"indexes", "{file}", "Table1"}, "PrimaryKey\tID\t"},
            {{"relations", "{file}"}, ""},
            {{"schema", "{file}"}, "CREATE TABLE \"Table1\""},
            {{"sqlite", "{file}", "{out}"}, ""},
        };
        // Two rows for each command, alike but for the way the password comes in.
        for (const auto& [c, out] : commands) {
            QTest::newRow(qPrintable(c[0] + ", asked")) << c << true << out;
            QTest::newRow(qPrintable(c[0] + ", from a file")) << c << false << out;
        }
    }

    void every_command_asks_and_reads_a_password_file()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, terminal);
        QFETCH(QByteArray, out);
        // The name holds the command and 1 or 0 for the terminal, such as sqlite-1.db, so a file
        // from the other run of the same command is not mistaken for this one's.
        const QString made = path(QStringLiteral("%1-%2.db").arg(args[0]).arg(terminal));
        for (QString& a : args)
            a.replace("{file}", path("agile.accdb")).replace("{out}", made);
        QByteArray got;
        int status = -1;
        if (terminal) {
            on_terminal t(args);
            QVERIFY(t.pid > 0);
            QByteArray screen;
            QVERIFY2(read_until(t.master, screen, "Password for " + path("agile.accdb").toUtf8() + ": "),
                     screen.constData());
            // Nine bytes: the eight letters of the password and the Enter key.
            QCOMPARE(::write(t.master, "password\r", 9), 9);
            read_to_end(t.out, got);
            read_to_end(t.master, screen);
            const int s = t.wait_status();
            QVERIFY(WIFEXITED(s));
            status = WEXITSTATUS(s);
        } else {
            const QString pw = path("every.txt");
            QVERIFY(write_all(pw, "password\n"));
            const auto r = run_process(jetdb, args + QStringList{"--password-file", pw});
            got = r.out;
            status = r.exit_code;
        }
        QCOMPARE(status, 0);
        QVERIFY2(got.startsWith(out), got.constData());
        // Works in both directions: sqlite must have made its file, and the other commands must
        // not have.
        QCOMPARE(QFile::exists(made), args[0] == "sqlite");
    }

    void terminal_echo_comes_back_after_a_signal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void terminal_echo_comes_back_after_a_signal()
    {
        QFETCH(int, signal);
        on_terminal t({"tables", path("rc4.accdb")});
        QVERIFY(t.pid > 0);
        QByteArray screen;
        // The signal has to arrive while jetdb waits for the password with echo off. Sent earlier,
        // it would find nothing to restore and the last check would prove nothing.
        QVERIFY(read_until(t.master, screen, "Password for "));
        QVERIFY(!t.echo());
        ::kill(t.pid, signal);
        const int s = t.wait_status();
        // jetdb must die of the signal itself and not exit with a code of its own, so that a shell
        // sees the interruption. Echo therefore has to be restored before the signal takes its
        // normal effect.
        QVERIFY(WIFSIGNALED(s));
        QCOMPARE(WTERMSIG(s), signal);
        // The master side is still open here, so the terminal outlives jetdb and its settings can
        // be read after the process is gone.
        QVERIFY(t.echo());
    }

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Removed with all it holds when the test object goes, so no test deletes its own files.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestJetdbPassword)
#include "test_jetdb_password.moc"
