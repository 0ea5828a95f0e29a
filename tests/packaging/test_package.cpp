// The Debian packages that scripts/package.sh builds: vorlank, named by
// VORLANK_DEB, and beside it libjetdb1, libjetdb-dev and python3-jetdb.
// lintian finds neither an error nor a warning in them (and does find them
// in copies with a fault put in); vorlank names a web page only where its
// AppStream data does; the module and the C library work as unpacked from
// them. Without VORLANK_DEB the test is skipped; scripts/test.sh builds the
// packages and sets it.

#include "process_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using test_support::run_process;

namespace {

QString package()
{
    return qEnvironmentVariable("VORLANK_DEB");
}

// The tags of lintian's errors and warnings, as "E: tag [where]".
QStringList findings(const QByteArray& report)
{
    QStringList out;
    const QRegularExpression line(QStringLiteral(R"(^([EW]): [^:]+: (.*)$)"), QRegularExpression::MultilineOption);
    for (auto m = line.globalMatch(QString::fromUtf8(report)); m.hasNext();) {
        const auto match = m.next();
        out << match.captured(1) + QStringLiteral(": ") + match.captured(2);
    }
    return out;
}

// A copy of the package without the file at relative (and without its line
// in the checksums), written into dir.
QString package_without(const QTemporaryDir& dir, const QString& original, const QString& relative)
{
    const QString tree = dir.filePath(QStringLiteral("tree"));
    const auto unpacked = run_process(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), original, tree});
    if (unpacked.exit_code != 0 || !QFile::remove(tree + QLatin1Char('/') + relative))
        return {};
    QFile sums(tree + QStringLiteral("/DEBIAN/md5sums"));
    if (!sums.open(QIODevice::ReadOnly))
        return {};
    QByteArray kept;
    for (const QByteArray& line : sums.readAll().split('\n'))
        if (!line.isEmpty() && !line.endsWith("  " + relative.toUtf8()))
            kept += line + '\n';
    sums.close();
    if (!sums.open(QIODevice::WriteOnly | QIODevice::Truncate) || sums.write(kept) != kept.size())
        return {};
    sums.close();
    const QString deb = dir.filePath(QStringLiteral("faulty.deb"));
    const auto built = run_process(QStringLiteral("dpkg-deb"),
                                   {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), tree, deb});
    return built.exit_code == 0 ? deb : QString();
}

QString control_field(const QString& deb, const QString& field)
{
    const auto r = run_process(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, field});
    return r.exit_code == 0 ? QString::fromUtf8(r.out).trimmed() : QStringLiteral("(unreadable)");
}

// The package called name made with vorlank's: beside it, of its version.
QString sibling(const QString& name)
{
    if (name.isEmpty())
        return package();
    return QFileInfo(package()).dir().filePath(name + QLatin1Char('_') + control_field(package(), QStringLiteral("Version"))
                                               + QLatin1Char('_') + control_field(package(), QStringLiteral("Architecture"))
                                               + QStringLiteral(".deb"));
}

// The packages unpacked into dir, as dpkg would lay them out under /.
bool unpack(const QTemporaryDir& dir, const QStringList& names)
{
    for (const QString& name : names)
        if (run_process(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), sibling(name), dir.path()}).exit_code != 0)
            return false;
    return true;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lintian_data();
    void lintian();
    void homepage_as_appstream();
    void packaged_module();
    void packaged_library();
};

void TestPackage::initTestCase()
{
    if (package().isEmpty())
        QSKIP("no package given: set VORLANK_DEB to the .deb that scripts/package.sh printed");
    QVERIFY2(QFile::exists(package()), qPrintable(package()));
    QVERIFY2(!QStringLiteral(LINTIAN).endsWith(QLatin1String("NOTFOUND")),
             "lintian is missing; scripts/setup.sh installs it");
}

void TestPackage::lintian_data()
{
    // Empty: vorlank's; else the package beside it of that name.
    QTest::addColumn<QString>("name");
    // Empty: the package as built; else the file taken out of a copy of it.
    QTest::addColumn<QString>("removed");
    // Empty: no error or warning at all; else the finding expected.
    QTest::addColumn<QString>("expected");
    QTest::newRow("the package") << QString() << QString() << QString();
    for (const char* name : {"libjetdb1", "libjetdb-dev", "python3-jetdb"})
        QTest::newRow(name) << name << QString() << QString();
    QTest::newRow("without a manual page, a warning")
        << QString() << "usr/share/man/man1/vorlank-demo.1.gz" << "W: no-manual-page [usr/bin/vorlank-demo]";
    QTest::newRow("without the copyright, an error")
        << QString() << "usr/share/doc/vorlank/copyright" << "E: no-copyright-file";
    QTest::newRow("the library without its copyright, an error")
        << "libjetdb1" << "usr/share/doc/libjetdb1/copyright" << "E: no-copyright-file";
}

void TestPackage::lintian()
{
    QFETCH(QString, name);
    QFETCH(QString, removed);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString deb = sibling(name);
    QVERIFY2(QFile::exists(deb), qPrintable(deb));
    if (!removed.isEmpty()) {
        deb = package_without(dir, deb, removed);
        QVERIFY2(!deb.isEmpty(), qPrintable(removed));
    }
    const auto r = run_process(QStringLiteral(LINTIAN),
                               {QStringLiteral("-I"), QStringLiteral("-E"), QStringLiteral("--pedantic"),
                                QStringLiteral("--color=never"), deb});
    QVERIFY2(!r.crashed, "lintian did not finish");
    const QStringList found = findings(r.out);
    if (expected.isEmpty()) {
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        QVERIFY2(r.exit_code == 0, (r.out + r.err).constData());
    } else {
        QVERIFY2(found.contains(expected), qPrintable(found.join(QLatin1Char('\n'))));
    }
}

void TestPackage::homepage_as_appstream()
{
    QTemporaryDir dir;
    const auto r = run_process(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package(), dir.path()});
    QCOMPARE(r.exit_code, 0);
    QFile metainfo(dir.filePath(QStringLiteral("usr/share/metainfo/" APP_ID ".metainfo.xml")));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    const QRegularExpression url(QStringLiteral(R"(<url type="homepage">([^<]*)</url>)"));
    const QString appstream = url.match(QString::fromUtf8(metainfo.readAll())).captured(1);
    QCOMPARE(control_field(package(), QStringLiteral("Homepage")), appstream);
    QVERIFY2(!appstream.contains(QLatin1String(".example")), qPrintable(appstream));
}

// Debian's python3 imports the module from the package's dist-packages and
// reads a file's tables as the package's jetdb lists them.
void TestPackage::packaged_module()
{
    QTemporaryDir dir;
    QVERIFY(unpack(dir, {QString(), QStringLiteral("python3-jetdb")}));
    const QString file = QStringLiteral(REALDATA_DIR "/data-V2010-test.accdb");
    const auto listed = run_process(dir.filePath(QStringLiteral("usr/bin/jetdb")), {QStringLiteral("tables"), file});
    QCOMPARE(listed.exit_code, 0);
    const auto r = run_process(
        QStringLiteral("env"),
        {QStringLiteral("PYTHONPATH=") + dir.filePath(QStringLiteral("usr/lib/python3/dist-packages")),
         QStringLiteral(PYTHON), QStringLiteral("-c"),
         QStringLiteral("import jetdb, sys; print(jetdb.__file__); print(*jetdb.open(sys.argv[1]).tables(), sep='\\n')"),
         file});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    const QByteArray where = r.out.left(r.out.indexOf('\n'));
    QVERIFY2(where.startsWith(QFile::encodeName(dir.path())), where.constData());
    QCOMPARE(r.out.mid(where.size() + 1), listed.out);
}

// The example builds with the packaged header, library and pkg-config file
// (found under the unpacked tree as under a system root) and lists the
// tables.
void TestPackage::packaged_library()
{
    QTemporaryDir dir;
    QVERIFY(unpack(dir, {QStringLiteral("libjetdb1"), QStringLiteral("libjetdb-dev")}));
    const QString libdir = dir.filePath(QStringLiteral("usr/lib/" MULTIARCH));
    const QString example = dir.filePath(QStringLiteral("usr/share/doc/libjetdb-dev/examples/list_tables.c"));
    QVERIFY2(QFile::exists(example), qPrintable(example));
    const QString program = dir.filePath(QStringLiteral("list_tables"));
    const auto compiled = run_process(
        QStringLiteral("env"),
        {QStringLiteral("PKG_CONFIG_SYSROOT_DIR=") + dir.path(), QStringLiteral("PKG_CONFIG_PATH=") + libdir + QStringLiteral("/pkgconfig"),
         QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cc \"$1\" $(pkg-config --cflags --libs jetdb) -o \"$2\""),
         QStringLiteral("sh"), example, program});
    QVERIFY2(compiled.exit_code == 0, compiled.err.constData());
    const QString file = QStringLiteral(REALDATA_DIR "/data-V2016-attachments.accdb");
    const auto r = run_process(QStringLiteral("env"), {QStringLiteral("LD_LIBRARY_PATH=") + libdir, program, file});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("Table1\n"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
