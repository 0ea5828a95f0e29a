// The installed tree: every file where the desktop looks for it, each one
// passing its format's validator with neither error nor warning, the files
// naming one another consistently, every program with its manual page, and
// jetdb's covering jetdb --help.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both come from compile-time macros: the prefix of the tree under test, which must be installed
// there before the tests run, and the id from which the names of the desktop entry, metainfo and
// icons are formed.
const QString root = QStringLiteral(INSTALL_ROOT);
const QString app_id = QStringLiteral(APP_ID);

QString installed(const QString& relative)
{
    return root + QLatin1Char('/') + relative;
}

QString desktop_entry()
{
    return installed(QStringLiteral("share/applications/%1.desktop").arg(app_id));
}

QString metainfo()
{
    return installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(app_id));
}

// The page is looked up by program name in section 1 and is expected gzip-compressed; callers
// unpack it through run().
QString manual(const QString& program = QStringLiteral("jetdb"))
{
    return installed(QStringLiteral("share/man/man1/%1.1.gz").arg(program));
}

// The status stays -1 unless the process ended normally in time, so a negative value means that
// there is no result; both texts are empty then.
struct run_result {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program to its end and collects both streams separately. A program that cannot start,
// crashes or takes over 60 seconds yields the default run_result, so callers must look at the
// status before they trust an empty output.
run_result run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale keeps the tools' messages untranslated and their output in UTF-8, as the
    // decoding below expects. The fixed width keeps man's line breaking independent of the
    // terminal.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    run_result r;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// The manual page's text with the roff escapes that our page uses resolved,
// so that words can be looked up in it as they read.
QString manual_source()
{
    // With -dc gzip writes the unpacked page to standard output and leaves the installed file
    // alone. A failure gives an empty text, which manual_covers_help() catches by looking for the
    // title line.
    const run_result r = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), manual()});
    QString text = r.out;
    // Font switches sit directly against the words, so they must go before any lookup:
    // \fB\-\-help\fR becomes \-\-help here and --help after the next step.
    text.remove(QRegularExpression(QStringLiteral(R"(\\f[BIRP])")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.replace(QStringLiteral("\\(lq"), QStringLiteral("\""));
    text.replace(QStringLiteral("\\(rq"), QStringLiteral("\""));
    text.remove(QStringLiteral("\\&"));
    return text;
}

// Finds the word only where it stands by itself: no letter, digit, underscore or hyphen may
// precede it, and no letter, digit or underscore may follow. Thus demo is not found in make-demo,
// nor -h in --help. Escaping makes dots and brackets in the word match literally.
bool holds_word(const QString& text, const QString& word)
{
    const QRegularExpression re(QStringLiteral(R"((?<![\w-])%1(?![\w]))").arg(QRegularExpression::escape(word)));
    return re.match(text).hasMatch();
}

// Returns the value of the first line that begins with the key, or an empty string if there is
// none. Anchoring at the line start keeps Exec from matching the TryExec line.
QString desktop_value(const QString& text, const QString& key)
{
    const QRegularExpression re(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    return re.match(text).captured(1);
}

// An unreadable file gives an empty string, the same as an empty file, so callers have to check
// the content they get.
QString read_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Qt Test calls each private slot as a test and takes the rows for it from the slot of the same
// name with _data appended. The tests share no members; each reads the installed tree afresh, so
// none depends on another having run.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void files_in_place_data();
    void files_in_place();
    void icon_sizes_data();
    void icon_sizes();
    void nothing_of_the_tests();
    void validators_data();
    void validators();
    void files_name_one_another();
    void every_program_has_a_manual();
    void manual_covers_help();
    void changelog_names_the_version();
};

// Paths are relative to the install root. The flag tells whether the file must carry execute
// permission.
void TestInstall::files_in_place_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("program") << "bin/vorlank" << true;
    QTest::newRow("jetdb") << "bin/jetdb" << true;
    QTest::newRow("launcher") << QStringLiteral("bin/" LAUNCHER) << true;
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(app_id) << false;
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(app_id) << false;
    QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(app_id) << false;
    QTest::newRow("manual page") << "share/man/man1/jetdb.1.gz" << false;
    QTest::newRow("program's manual page") << "share/man/man1/vorlank.1.gz" << false;
    QTest::newRow("launcher's manual page") << QStringLiteral("share/man/man1/" LAUNCHER ".1.gz") << false;
    QTest::newRow("copyright") << "share/doc/vorlank/copyright" << false;
    QTest::newRow("changelog") << "share/doc/vorlank/changelog.gz" << false;
}

void TestInstall::files_in_place()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    // Compared in both directions: a program without execute permission fails, and so does a data
    // file that has it.
    QCOMPARE(info.isExecutable(), executable);
}

void TestInstall::icon_sizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestInstall::icon_sizes()
{
    QFETCH(int, size);
    // The first arg() fills both places of %1, so size 16 gives the directory 16x16; the second
    // puts the id into the file name.
    const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(app_id));
    QImage image;
    QVERIFY2(image.load(path), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    // Drawn, not blank: the tile fills the middle, the corners stay clear.
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

// Walks the whole tree and rejects a file whose own name begins with test, bench or fuzz. The name
// must start the path or follow a slash, so bin/test_x is rejected but bin/latest is not.
void TestInstall::nothing_of_the_tests()
{
    const QRegularExpression test_file(QStringLiteral(R"((^|/)(test|bench|fuzz)[^/]*$)"));
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        QVERIFY2(!test_file.match(relative).hasMatch(), qPrintable(relative));
        ++files;
    }
    // A missing or empty root would give the loop nothing to reject, and the test would pass
    // without having looked at a file.
    QVERIFY(files > 0);
}

// Rows come in two kinds: installed or configured files that must pass, and small faulty fixtures
// that must be rejected. The second kind proves that the chosen options make each tool report the
// fault at all.
void TestInstall::validators_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // Empty: the installed file named in arguments; else the text of a faulty
    // fixture, written to a file whose name replaces %1.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("fixture_name");
    // Whether the tool prints nothing on standard output when content.
    QTest::addColumn<bool>("quiet");
    // The expected verdict: true if the tool must find nothing, false if it must object.
    QTest::addColumn<bool>("clean");

    const QString dfv = QStringLiteral(DESKTOP_FILE_VALIDATE);
    const QString asc = QStringLiteral(APPSTREAMCLI);
    const QString man = QStringLiteral(MAN_PROGRAM);
    const QString mandoc = QStringLiteral(MANDOC_PROGRAM);
    // Strict mode turns warnings into failures, and no-net keeps the validator from fetching the
    // addresses named in the metainfo.
    const QStringList as_args{QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict")};
    // Here man formats a local file and sends the page to standard output and warnings to standard
    // error, hence quiet is false in its rows.
    const QStringList man_args{QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                               QStringLiteral("-l"), QStringLiteral("-Tutf8")};
    // In lint mode mandoc prints its findings on standard output instead of a page, hence quiet is
    // true in its rows.
    const QStringList mandoc_args{QStringLiteral("-T"), QStringLiteral("lint"), QStringLiteral("-W"),
                                  QStringLiteral("warning")};

    QTest::newRow("desktop entry") << dfv << QStringList{desktop_entry()} << QString() << QString() << true << true;
    QTest::newRow("metainfo") << asc << (as_args + QStringList{metainfo()}) << QString() << QString() << false << true;
    QTest::newRow("metainfo with a web page and a screenshot")
        << asc << (as_args + QStringList{QStringLiteral(METAINFO_WITH_ADDRESSES)}) << QString() << QString() << false
        << true;
    // Each program's page goes through both formatters, as their checks differ. A program added to
    // the installation needs its name here too.
    for (const QString& program : {QStringLiteral("jetdb"), QStringLiteral("vorlank"), QStringLiteral(LAUNCHER)}) {
        QTest::newRow(qPrintable(QStringLiteral("manual of %1, man").arg(program)))
            << man << (man_args + QStringList{manual(program)}) << QString() << QString() << false << true;
        QTest::newRow(qPrintable(QStringLiteral("manual of %1, mandoc").arg(program)))
            << mandoc << (mandoc_args + QStringList{manual(program)}) << QString() << QString() << true << true;
    }

    // Each check fails on a mere warning.
    QTest::newRow("desktop entry with a deprecated key")
        << dfv << QStringList{QStringLiteral("%1")}
        << "[Desktop Entry]\nType=Application\nName=X\nExec=x\nEncoding=UTF-8\n" << "x.desktop" << true << false;
    QTest::newRow("metainfo with a short description")
        << asc << (as_args + QStringList{QStringLiteral("%1")})
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<component type=\"desktop-application\">\n"
           "<id>org.vorlank.X</id><metadata_license>CC0-1.0</metadata_license><name>X</name>"
           "<summary>Shows x</summary><description><p>Short.</p></description>"
           "<launchable type=\"desktop-id\">org.vorlank.X.desktop</launchable>"
           "<content_rating type=\"oars-1.1\"/></component>\n"
        << "org.vorlank.X.metainfo.xml" << false << false;
    // This page and the next row's are the same text, so both tools have to notice the same
    // unknown macro, each on its own output stream.
    QTest::newRow("manual with an unknown macro, man")
        << man << (man_args + QStringList{QStringLiteral("%1")})
        << ".TH X 1\n.SH NAME\nx \\- y\n.XQ z\n" << "x.1" << false << false;
    QTest::newRow("manual with an unknown macro, mandoc")
        << mandoc << (mandoc_args + QStringList{QStringLiteral("%1")})
        << ".TH X 1\n.SH NAME\nx \\- y\n.XQ z\n" << "x.1" << true << false;
}

// Writes the fixture if the row has one, runs the tool and derives a single verdict from exit
// status and output, which must agree with the row's clean flag.
void TestInstall::validators()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, fixture);
    QFETCH(QString, fixture_name);
    QFETCH(bool, quiet);
    QFETCH(bool, clean);

    // A tool that was not found at configuration leaves a path ending in NOTFOUND; this stops with
    // a helpful message instead of trying to run it.
    QVERIFY2(!program.endsWith(QLatin1String("NOTFOUND")),
             "a validator is missing; scripts/setup.sh installs the validators");
    // The directory is deleted with this object, so it has to live until the validator has run.
    QTemporaryDir dir;
    if (!fixture.isEmpty()) {
        QFile file(dir.filePath(fixture_name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture.toUtf8());
        // Closing flushes the text to disk before another process reads it.
        file.close();
        arguments.replaceInStrings(QStringLiteral("%1"), file.fileName());
    }
    const run_result r = run(program, arguments);
    // Without this check a tool that crashed or timed out would have status -1, count as not
    // passed, and so satisfy the rows that expect a fault.
    QVERIFY2(r.status >= 0, "the validator did not finish");
    // Standard output counts as a finding only for tools that are silent when content; for the
    // others it holds the page or a success report.
    const QString findings = r.err + (quiet ? r.out : QString());
    // Both conditions are needed, since a tool may print a warning and still exit with 0.
    const bool passed = r.status == 0 && findings.trimmed().isEmpty();
    // The failure message inserts both outputs in a single arg() call, so a percent sign followed
    // by a digit in the first is not taken for a placeholder.
    if (clean)
        QVERIFY2(passed, qPrintable(QStringLiteral("status %1\n%2%3").arg(r.status).arg(r.out, r.err)));
    else
        QVERIFY2(!passed, "the fault went unnoticed");
}

void TestInstall::files_name_one_another()
{
    const QString entry = read_text(desktop_entry());
    QVERIFY(!entry.isEmpty());

    // The menu starts the launcher installed beside the program, which finds
    // its icon under the application's id.
    const QString exec = desktop_value(entry, QStringLiteral("Exec"));
    QCOMPARE(exec, QStringLiteral(LAUNCHER));
    // Exec holds a bare command name, so it is resolved against the installed bin directory rather
    // than the PATH of the machine running the test.
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + exec)).isExecutable());
    QCOMPARE(desktop_value(entry, QStringLiteral("TryExec")), exec);
    QCOMPARE(desktop_value(entry, QStringLiteral("Icon")), app_id);

    const QString info = read_text(metainfo());
    const QRegularExpression id(QStringLiteral("<id>([^<]*)</id>"));
    QCOMPARE(id.match(info).captured(1), app_id);
    const QRegularExpression launchable(QStringLiteral(R"(<launchable type="desktop-id">([^<]*)</launchable>)"));
    // The launchable must be the desktop entry's file name including its suffix, not the bare id.
    QCOMPARE(launchable.match(info).captured(1), QFileInfo(desktop_entry()).fileName());

    // The description in English and in Simplified Chinese.
    QVERIFY(info.contains(QStringLiteral("<p>")));
    QVERIFY(info.contains(QStringLiteral("<p xml:lang=\"zh_CN\">")));

    // The web page and the screenshot as configured: none when none is.
    const QRegularExpression url(QStringLiteral(R"(<url type="homepage">([^<]*)</url>)"));
    const QRegularExpression image(QStringLiteral("<image>([^<]*)</image>"));
    QCOMPARE(url.match(info).captured(1), QStringLiteral(HOMEPAGE));
    QCOMPARE(image.match(info).captured(1), QStringLiteral(SCREENSHOT_URL));
    // A missing element and an empty one both capture an empty string above, so with no homepage
    // configured only this check notices a leftover empty element. The next line does the same for
    // the screenshots.
    QCOMPARE(info.contains(QLatin1String("<url")), !QStringLiteral(HOMEPAGE).isEmpty());
    QCOMPARE(info.contains(QLatin1String("<screenshots>")), !QStringLiteral(SCREENSHOT_URL).isEmpty());
    // A second metainfo, built with fixed addresses, exercises the filled-in form even when the
    // installed one is configured without any.
    const QString with_addresses = read_text(QStringLiteral(METAINFO_WITH_ADDRESSES));
    QCOMPARE(url.match(with_addresses).captured(1), QStringLiteral("https://vorlank.test/"));
    QCOMPARE(image.match(with_addresses).captured(1), QStringLiteral("https://vorlank.test/window.png"));
}

void TestInstall::every_program_has_a_manual()
{
    const QFileInfoList programs = QDir(installed(QStringLiteral("bin"))).entryInfoList(QDir::Files);
    // The exact count makes a program added to or dropped from bin fail here until the test is
    // adapted.
    QCOMPARE(programs.size(), 3);
    for (const QFileInfo& program : programs) {
        const run_result page = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), manual(program.fileName())});
        QVERIFY2(page.status == 0, qPrintable(program.fileName()));
        QString title = page.out.section(QLatin1Char('\n'), 0, 0);
        title.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        // The title line must carry the program's name in capitals and section 1, such as .TH
        // JETDB 1 for jetdb. The space after the 1 requires a further field to follow.
        QVERIFY2(title.startsWith(QStringLiteral(".TH %1 1 ").arg(program.fileName().toUpper())), qPrintable(title));
    }
}

// Gathers the words worth documenting from the help text and looks each up in the manual, so an
// option or command added to the help alone fails here.
void TestInstall::manual_covers_help()
{
    const run_result help = run(installed(QStringLiteral("bin/jetdb")), {QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    const QString page = manual_source();
    QVERIFY(page.startsWith(QLatin1String(".TH JETDB 1")));

    QSet<QString> words;
    // Every command of the usage.
    const QRegularExpression command(QStringLiteral(R"(^\s*jetdb (\S+))"), QRegularExpression::MultilineOption);
    for (auto m = command.globalMatch(help.out); m.hasNext();)
        words.insert(m.next().captured(1));
    // A known command guards the pattern: if the usage layout changed and nothing matched, the
    // lookup below would have nothing to check and pass.
    QVERIFY(words.contains(QStringLiteral("make-demo")));
    // Every option.
    const QRegularExpression option(QStringLiteral(R"((?<![\w-])--?[a-z][a-z-]*)"));
    // The lookbehind keeps a hyphen inside a word from starting an option, so make-demo does not
    // contribute -demo.
    for (auto m = option.globalMatch(help.out); m.hasNext();)
        words.insert(m.next().captured(0));
    // Every operand, format, sample value and limit: the words in capitals
    // or with digits.
    for (QString word : help.out.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts)) {
        // Strips opening brackets and quotes in front and closing ones and punctuation behind, so
        // that "(YYYY-MM-DD)," is looked up as YYYY-MM-DD.
        word.remove(QRegularExpression(QStringLiteral(R"re(^[(\["]+|[)\]".,;:]+$)re")));
        // At least one capital and no small letter: FILE qualifies, File does not. A digit
        // qualifies a word whatever its case.
        const bool capitals = word.contains(QRegularExpression(QStringLiteral("[A-Z]")))
                              && !word.contains(QRegularExpression(QStringLiteral("[a-z]")));
        if (capitals || word.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            words.insert(word);
    }
    QVERIFY(words.contains(QStringLiteral("YYYY-MM-DD")));
    for (const QString& word : std::as_const(words))
        QVERIFY2(holds_word(page, word), qPrintable(word));

    // Every exit status has its own entry under EXIT STATUS.
    const QString section = page.section(QStringLiteral(".SH EXIT STATUS"), 1).section(QStringLiteral("\n.SH "), 0, 0);
    const QRegularExpression status(QStringLiteral(R"((\d) on )"));
    const QString status_line = help.out.section(QStringLiteral("Exit status:"), 1);
    int statuses = 0;
    // Each single digit followed by the word on is taken as a status; its entry must be a tagged
    // paragraph with just that digit in bold as its tag.
    for (auto m = status.globalMatch(status_line); m.hasNext(); ++statuses) {
        const QString code = m.next().captured(1);
        QVERIFY2(section.contains(QStringLiteral(".TP\n.B %1\n").arg(code)), qPrintable(code));
    }
    // Fails if the help text's wording no longer fits the pattern, and also when a status is added
    // or removed.
    QCOMPARE(statuses, 3);
}

void TestInstall::changelog_names_the_version()
{
    const run_result r = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(QStringLiteral("share/doc/vorlank/changelog.gz"))});
    QCOMPARE(r.status, 0);
    // The newest entry stands first, so the file must open with the current version. The closing
    // bracket keeps 1.2 from matching 1.2.1.
    QVERIFY2(r.out.startsWith(QStringLiteral("vorlank (" PROJECT_VERSION ") ")), qPrintable(r.out));
}

// QImage and QProcess work without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
