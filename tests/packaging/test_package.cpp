// The Debian package that scripts/package.sh builds, named by VORLANK_DEB:
// lintian finds neither an error nor a warning in it (and does find them in
// copies with a fault put in), and it names a web page only where its
// AppStream data does. Without VORLANK_DEB the test is skipped; scripts/test.sh
// builds the package and sets it.

#include "process_runner.h"

#include <QDir>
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
QString package_without(const QTemporaryDir& dir, const QString& relative)
{
    const QString tree = dir.filePath(QStringLiteral("tree"));
    const auto unpacked = run_process(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), package(), tree});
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

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lintian_data();
    void lintian();
    void homepage_as_appstream();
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
    // Empty: the package as built; else the file taken out of a copy of it.
    QTest::addColumn<QString>("removed");
    // Empty: no error or warning at all; else the finding expected.
    QTest::addColumn<QString>("expected");
    QTest::newRow("the package") << QString() << QString();
    QTest::newRow("without a manual page, a warning")
        << "usr/share/man/man1/vorlank-demo.1.gz" << "W: no-manual-page [usr/bin/vorlank-demo]";
    QTest::newRow("without the copyright, an error") << "usr/share/doc/vorlank/copyright" << "E: no-copyright-file";
}

void TestPackage::lintian()
{
    QFETCH(QString, removed);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString deb = package();
    if (!removed.isEmpty()) {
        deb = package_without(dir, removed);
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

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
