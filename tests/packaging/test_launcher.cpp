// The launcher that the menu entry starts, run from the installed tree: it
// makes the per-user demo folder, writes test.mdb there only when none is
// there, never a test2.mdb, and runs the program in that folder; a folder it
// cannot make or write is reported and ends it with a non-zero status.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// INSTALL_ROOT is pasted into a literal, so the build has to define it as a quoted string.
const QString root = QStringLiteral(INSTALL_ROOT);

QString bin(const QString& name)
{
    return root + QStringLiteral("/bin/") + name;
}

// QVERIFY returns from this helper only: a failure marks the test as failed, but the caller goes
// on with its next line. Empty permissions leave the mode that the umask gives.
void write_file(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // A mode set explicitly is not cut down by the umask, which the notes file needs to stay
    // writable for others.
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

// A file that cannot be opened reads like an empty one, so an empty result does not prove that the
// file exists.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary HOME with a stand-in for notify-send that keeps what it was
// asked to show; the environment holds only what the launcher may use.
class session {
public:
    session()
    {
        home_ = dir_.filePath(QStringLiteral("home"));
        tools_ = dir_.filePath(QStringLiteral("tools"));
        QDir().mkpath(home_);
        QDir().mkpath(tools_);
        notes_ = dir_.filePath(QStringLiteral("notes"));
        // The script appends each argument on a line of its own. Arguments that follow one another
        // therefore become neighbouring lines, which unusable_folder() uses to find the title
        // right after the urgency.
        write_file(tools_ + QStringLiteral("/notify-send"),
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$NOTES\"\n",
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // Others may pass through and leave notes: one row runs as nobody.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                               | QFile::ExeGroup);
        // Made in advance because others cannot create files in the session's folder: they may
        // only append to one that exists and is writable for them. It also makes "no notification"
        // an empty file.
        write_file(notes_, {}, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther
                                   | QFile::ReadGroup | QFile::WriteGroup);
        env_.insert(QStringLiteral("PATH"), tools_ + QStringLiteral(":/usr/bin:/bin"));
        env_.insert(QStringLiteral("HOME"), home_);
        env_.insert(QStringLiteral("NOTES"), notes_);
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // An empty relative gives the session's folder itself without a trailing slash, so replacing
    // "~" in "~/data" gives "<folder>/data" with a single slash.
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString home() const { return home_; }
    QString notes() const { return QString::fromUtf8(read_file(notes_)); }
    // Handed out for changes, but QProcess takes a copy: a test has to finish its changes before
    // it calls setProcessEnvironment().
    QProcessEnvironment& env() { return env_; }

private:
    QTemporaryDir dir_;
    QString home_;
    QString tools_;
    QString notes_;
    QProcessEnvironment env_;
};

// Gives the absolute target even when nothing exists there, and an empty string when path is no
// link or is gone, as /proc entries are once a process has ended.
QString link_target(const QString& path)
{
    return QFileInfo(path).symLinkTarget();
}

// Waits until the launcher has become the program, as exec does it.
bool became_program(const QProcess& process)
{
    // exec keeps the process id, so this one path first names what runs the launcher and later the
    // program.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(process.processId());
    // The kernel shows the resolved path in /proc, so the expected one has to be free of symbolic
    // links too.
    const QString program = QFileInfo(bin(QStringLiteral("vorlank"))).canonicalFilePath();
    // At most 200 rounds of 50 ms, about 10 seconds, before the launcher counts as stuck.
    for (int i = 0; i < 200; ++i) {
        // A launcher that gave up ends the wait early. The state changes as qWait() below
        // processes events.
        if (process.state() != QProcess::Running)
            return false;
        if (link_target(exe) == program)
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Kills rather than asks, since the program would otherwise run on, and waits so that the process
// is gone before its output and files are examined.
void stop(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}

} // namespace

// Table-driven tests: Qt Test runs each slot once for every row of its _data twin. Each run builds
// its own session, so no folder, note or variable carries over from one row to the next.
class TestLauncher : public QObject {
    Q_OBJECT

private slots:
    void first_start_data();
    void first_start();
    void keeps_the_users_file_data();
    void keeps_the_users_file();
    void unusable_folder_data();
    void unusable_folder();
};

void TestLauncher::first_start_data()
{
    QTest::addColumn<QString>("xdg_data_home");  // "~" stands for the session's folder
    QTest::addColumn<QString>("folder");         // where the demo folder is expected
    QTest::newRow("XDG_DATA_HOME set") << "~/data" << "~/data/vorlank";
    // A null string means that the variable is removed, while the "" of the next row is empty but
    // not null and is really set. first_start() tells them apart with isNull().
    QTest::newRow("XDG_DATA_HOME unset") << QString() << "~/home/.local/share/vorlank";
    QTest::newRow("XDG_DATA_HOME empty") << "" << "~/home/.local/share/vorlank";
    // A relative path must be ignored in favour of HOME. It has no "~", so it reaches the launcher
    // unchanged.
    QTest::newRow("XDG_DATA_HOME relative") << "data" << "~/home/.local/share/vorlank";
    QTest::newRow("folder already there") << "~/data" << "~/data/vorlank";
}

// Starts the launcher, waits until it has become the program, notes its working folder, stops it,
// and only then judges the results and reads the database back.
void TestLauncher::first_start()
{
    QFETCH(QString, xdg_data_home);
    QFETCH(QString, folder);
    session s;
    // Takes the text by value because replace() changes it in place; the fetched value stays as it
    // was.
    const auto expand = [&s](QString text) { return text.replace(QStringLiteral("~"), s.path(QString())); };
    if (xdg_data_home.isNull())
        s.env().remove(QStringLiteral("XDG_DATA_HOME"));
    else
        s.env().insert(QStringLiteral("XDG_DATA_HOME"), expand(xdg_data_home));
    folder = QDir::cleanPath(expand(folder));
    // The environment equals that of the first row; only the tag tells that the folder has to
    // exist beforehand.
    if (QByteArray(QTest::currentDataTag()) == "folder already there")
        QVERIFY(QDir().mkpath(folder));

    QProcess launcher;
    launcher.setProcessEnvironment(s.env());
    // With "data" as XDG_DATA_HOME, a launcher that followed it would end up in data/vorlank under
    // this folder, and the check of cwd would show it.
    launcher.setWorkingDirectory(s.path(QString()));
    launcher.start(bin(QStringLiteral(LAUNCHER)), {});
    QVERIFY(launcher.waitForStarted());
    // The result is kept and checked after stop(): a QVERIFY here would return at once and leave
    // the program running. The working folder also has to be read before the kill, while /proc
    // still has the process.
    const bool running = became_program(launcher);
    const QString cwd = link_target(QStringLiteral("/proc/%1/cwd").arg(launcher.processId()));
    stop(launcher);
    QVERIFY2(running, launcher.readAllStandardError().constData());
    // Both sides are resolved paths, so a temporary folder reached through a symbolic link
    // compares equal.
    QCOMPARE(cwd, QFileInfo(folder).canonicalFilePath());

    // The demo database, as jetdb reads it back; and nothing else.
    QProcess tables;
    tables.start(bin(QStringLiteral("jetdb")), {QStringLiteral("tables"), folder + QStringLiteral("/test.mdb")});
    QVERIFY(tables.waitForFinished());
    QCOMPARE(tables.exitCode(), 0);
    QCOMPARE(tables.readAllStandardOutput(), QByteArray("T_MSG\n"));
    // Hidden entries count as well, so a leftover temporary or lock file with a leading dot would
    // fail the test.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("test.mdb")});
    QCOMPARE(s.notes(), QString());
}

void TestLauncher::keeps_the_users_file_data()
{
    // With a dangling link, a plain existence check says that there is no file, and writing would
    // go through the link and create its target.
    QTest::addColumn<bool>("dangling_link");
    QTest::newRow("a file") << false;
    QTest::newRow("a dangling link") << true;
}

void TestLauncher::keeps_the_users_file()
{
    QFETCH(bool, dangling_link);
    session s;
    s.env().remove(QStringLiteral("XDG_DATA_HOME"));
    const QString folder = s.home() + QStringLiteral("/.local/share/vorlank");
    QVERIFY(QDir().mkpath(folder));
    const QString mine = folder + QStringLiteral("/test.mdb");
    // Not a database, so the bytes prove that the file was left alone, and the program has to
    // start in spite of them.
    const QByteArray bytes("the user's own file, not a database");
    if (dangling_link)
        QVERIFY(QFile::link(s.path(QStringLiteral("elsewhere.mdb")), mine));
    else
        write_file(mine, bytes);

    QProcess launcher;
    launcher.setProcessEnvironment(s.env());
    launcher.start(bin(QStringLiteral(LAUNCHER)), {});
    QVERIFY(launcher.waitForStarted());
    const bool running = became_program(launcher);
    stop(launcher);
    QVERIFY2(running, launcher.readAllStandardError().constData());

    if (dangling_link) {
        QCOMPARE(link_target(mine), s.path(QStringLiteral("elsewhere.mdb")));
        // exists() follows links, so the target is asked about directly: it would be there had the
        // launcher written through the link.
        QVERIFY(!QFileInfo::exists(s.path(QStringLiteral("elsewhere.mdb"))));
    } else {
        QCOMPARE(read_file(mine), bytes);
    }
    // QDir::System is needed for the second row, because Qt leaves dangling links out of a listing
    // without it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("test.mdb")});
}

void TestLauncher::unusable_folder_data()
{
    // case_name picks the branch in unusable_folder() that spoils the folder; "nowhere" is the one
    // that falls through to the last else.
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("message");  // "~" stands for the session's folder
    QTest::addColumn<QString>("title");    // of the notification
    const QString en = QStringLiteral("Vorlank cannot start");
    QTest::newRow("parent is a file") << "parent" << "" << "cannot make the demo folder ~/data/vorlank" << en;
    QTest::newRow("folder is a file") << "folder" << "en_US.UTF-8" << "cannot make the demo folder ~/data/vorlank" << en;
    QTest::newRow("folder is read-only") << "read-only" << "C.UTF-8" << "cannot write to the demo folder ~/data/vorlank" << en;
    QTest::newRow("neither XDG_DATA_HOME nor HOME")
        << "nowhere" << "" << "cannot find the demo folder: neither XDG_DATA_HOME nor HOME is set" << en;
    // The user's language: simplified and traditional Chinese.
    QTest::newRow("zh_CN, folder is a file") << "folder" << "zh_CN.UTF-8" << "无法创建演示文件夹 ~/data/vorlank：" << "Vorlank 无法启动";
    QTest::newRow("zh_CN, folder is read-only") << "read-only" << "zh_CN.UTF-8" << "无法写入演示文件夹 ~/data/vorlank"
                                                << "Vorlank 无法启动";
    QTest::newRow("zh_TW, folder is a file") << "folder" << "zh_TW.UTF-8" << "無法建立示範資料夾 ~/data/vorlank：" << "Vorlank 無法啟動";
    // Hong Kong is expected to get the traditional wording, with the same title as zh_TW.
    QTest::newRow("zh_HK, neither XDG_DATA_HOME nor HOME") << "nowhere" << "zh_HK.UTF-8"
                                                           << "找不到示範資料夾：XDG_DATA_HOME 和 HOME 都未設定" << "Vorlank 無法啟動";
}

// Spoils the folder in the way the row names, then expects a prompt exit with status 1, the same
// message on stderr and in a notification, and no database left behind.
void TestLauncher::unusable_folder()
{
    QFETCH(QString, case_name);
    QFETCH(QString, lang);
    QFETCH(QString, message);
    QFETCH(QString, title);
    session s;
    if (!lang.isEmpty())
        s.env().insert(QStringLiteral("LANG"), lang);
    message.replace(QStringLiteral("~"), s.path(QString()));
    const QString data = s.path(QStringLiteral("data"));
    // Set for every case first; the last branch takes it away again.
    s.env().insert(QStringLiteral("XDG_DATA_HOME"), data);
    QString program = bin(QStringLiteral(LAUNCHER));
    QStringList arguments;
    if (case_name == QLatin1String("parent")) {
        write_file(data, "a file");
    } else if (case_name == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(data));
        write_file(data + QStringLiteral("/vorlank"), "a file");
    } else if (case_name == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(data + QStringLiteral("/vorlank")));
        // The folder can still be entered and listed, so making it succeeds and only the write
        // fails, which has a message of its own.
        QVERIFY(QFile::setPermissions(data + QStringLiteral("/vorlank"),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::ExeOther));
        // Permissions do not hold back root: run as nobody then, from a copy
        // nobody may reach wherever the build folder is (it stops before it
        // needs its neighbours).
        if (geteuid() == 0) {
            const QString copy = s.path(QStringLiteral(LAUNCHER));
            QVERIFY(QFile::copy(program, copy));
            // setpriv replaces itself with the copy, so the exit status and stderr read below are
            // the launcher's own. It demands a choice about supplementary groups when the group is
            // changed, and clearing them drops root's.
            arguments = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), copy};
            program = QStringLiteral("setpriv");
        }
    } else {
        s.env().remove(QStringLiteral("XDG_DATA_HOME"));
        s.env().remove(QStringLiteral("HOME"));
    }

    QProcess launcher;
    launcher.setProcessEnvironment(s.env());
    launcher.setWorkingDirectory(QStringLiteral("/"));
    launcher.start(program, arguments);
    // A launcher that wrongly went on to start the program would not end by itself and fails here
    // after 20 seconds.
    QVERIFY(launcher.waitForFinished(20000));
    // Checked first, since an exit code means something only after a normal exit.
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 1);
    const QString err = QString::fromUtf8(launcher.readAllStandardError());
    // Only the beginning is compared, so a reason after the message, as after the colon in the
    // Chinese rows, may vary.
    QVERIFY2(err.startsWith(QStringLiteral(LAUNCHER ": ") + message), qPrintable(err));
    // The same words in a notification, for a start from the menu.
    QVERIFY2(s.notes().contains(message), qPrintable(s.notes()));
    // The title has to be the whole argument after the urgency, hence the line breaks on both
    // sides.
    QVERIFY2(s.notes().contains(QStringLiteral("--urgency=critical\n") + title + u'\n'), qPrintable(s.notes()));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/vorlank/test.mdb")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/vorlank/test2.mdb")));
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
