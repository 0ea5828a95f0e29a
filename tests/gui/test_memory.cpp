// After a storm of clicks on the threaded commands over a large table, with
// every worker ended and the grid showing the table, the program holds no
// more than twice the memory that one open holds. The allocator's arenas of
// the many short-lived threads would otherwise keep what they once held.
// The program runs as its own process (shutdown_driver, started as main
// starts it); the storm and the single open run at the same time.

#include <jet/demo.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestMemory : public QObject {
    Q_OBJECT

private slots:
    void storm_holds_no_more_than_twice_one_open();
};

namespace {

constexpr std::size_t rows = 1000000;

struct outcome {
    long start_kb = -1;  // before the first click
    long end_kb = -1;    // every worker ended, the grid showing the table
    int grid_rows = -1;
};

} // namespace

void TestMemory::storm_holds_no_more_than_twice_one_open()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    jet::write_demo_database((dir.path() + "/test.mdb").toStdString(), rows, 1);

    // 500 clicks of the third and fourth buttons in a fixed random order,
    // 10 s of clicking, so that opens and new workers overlap.
    QString storm;
    QRandomGenerator random(17);
    for (int i = 0; i < 500; ++i)
        storm += random.bounded(2) ? u'3' : u'4';
    const QStringList cases{QStringLiteral("3"), storm};

    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString& buttons : cases) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(dir.path());
        p->start(QStringLiteral(SHUTDOWN_DRIVER), {buttons, QStringLiteral("1000"), QStringLiteral("idle")});
        runs.push_back(std::move(p));
    }
    std::vector<outcome> got;
    for (auto& p : runs) {
        QVERIFY2(p->waitForFinished(120000), "the program did not end");
        const QString err = QString::fromUtf8(p->readAllStandardError());
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, qPrintable(err));
        const QStringList f = QString::fromUtf8(p->readAllStandardOutput()).trimmed().split(u' ');
        QCOMPARE(f.size(), 6);
        got.push_back({f[3].toLong(), f[4].toLong(), f[5].toInt()});
    }
    for (const auto& o : got) {
        QCOMPARE(o.grid_rows, int(rows));
        QVERIFY(o.start_kb > 0 && o.end_kb > o.start_kb);
    }
    const long one = got[0].end_kb - got[0].start_kb;
    const long after_storm = got[1].end_kb - got[1].start_kb;
    qInfo("one open holds %ld kB, the storm leaves %ld kB (%.2f times)", one, after_storm, double(after_storm) / double(one));
    QVERIFY2(after_storm <= 2 * one, qPrintable(QStringLiteral("%1 kB after the storm, %2 kB after one open").arg(after_storm).arg(one)));
}

QTEST_GUILESS_MAIN(TestMemory)
#include "test_memory.moc"
