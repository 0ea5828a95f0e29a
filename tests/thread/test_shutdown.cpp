// Closing the main window ends the program at once, whatever its workers
// are doing. The program runs as its own process (shutdown_driver, started
// as main starts it); every case's process runs at the same time.

#include "thread_support.h"

#include <jet/demo.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

using namespace test_support;

namespace {

struct scenario {
    const char* name;
    const char* buttons;
    int close_ms;
    bool reports_before_close;  // whether any report line may be shown by then
};

const std::vector<scenario>& scenarios()
{
    static const std::vector<scenario> all = {
        {"no worker ever started", "", 400, false},
        {"workers pausing", "34343434", 1500, false},
        // Reports fall between 5100 and 5900 ms; some workers are reporting,
        // some opening and some still pausing at the close.
        {"workers reporting", "3434343434343434343434343434343434343434", 5500, true},
        {"every worker ended", "34", 6500, true},
    };
    return all;
}

struct run {
    std::unique_ptr<QProcess> process;
    long long closed_ns = -1;
    long long finished_ns = -1;
    int lines_at_close = -1;
};

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class TestShutdown : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void close_ends_at_once_data();
    void close_ends_at_once();

private:
    QTemporaryDir dir_;
    std::vector<run> runs_;
};

void TestShutdown::initTestCase()
{
    QVERIFY(dir_.isValid());
    jet::write_demo_database((dir_.path() + "/test.mdb").toStdString(), 0, 9);
    const QString driver = QCoreApplication::applicationDirPath() + "/shutdown_driver";
    runs_.resize(scenarios().size());
    for (std::size_t i = 0; i < scenarios().size(); ++i) {
        run& r = runs_[i];
        r.process = std::make_unique<QProcess>();
        r.process->setWorkingDirectory(dir_.path());
        r.process->setProcessChannelMode(QProcess::SeparateChannels);
        connect(r.process.get(), &QProcess::finished, this, [&r] { r.finished_ns = now_ns(); });
        r.process->start(driver, {scenarios()[i].buttons, QString::number(scenarios()[i].close_ms)});
    }
    for (auto& r : runs_)
        QVERIFY2(r.process->waitForStarted(10000), qPrintable(r.process->errorString()));
    QVERIFY(spin_until([&] {
        for (auto& r : runs_)
            if (r.finished_ns < 0)
                return false;
        return true;
    }, 60000));
}

void TestShutdown::close_ends_at_once_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < scenarios().size(); ++i)
        QTest::newRow(scenarios()[i].name) << int(i);
}

void TestShutdown::close_ends_at_once()
{
    QFETCH(int, index);
    const scenario& s = scenarios()[index];
    run& r = runs_[index];
    const QString out = QString::fromUtf8(r.process->readAllStandardOutput());
    const QString err = QString::fromUtf8(r.process->readAllStandardError());

    QCOMPARE(r.process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(r.process->exitCode() == 0, qPrintable(QStringLiteral("exit %1: %2").arg(r.process->exitCode()).arg(err)));
    QVERIFY2(!err.contains("ThreadSanitizer") && !err.contains("AddressSanitizer"), qPrintable(err));

    const QStringList fields = out.trimmed().split(u' ');
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields[0], QStringLiteral("closing"));
    r.closed_ns = fields[1].toLongLong();
    r.lines_at_close = fields[2].toInt();
    const double close_to_exit_ms = (r.finished_ns - r.closed_ns) / 1e6;
    qInfo("%s: %.1f ms from the close to the end, %d log lines", s.name, close_to_exit_ms, r.lines_at_close);
    QVERIFY2(close_to_exit_ms >= 0 && close_to_exit_ms < 500,
             qPrintable(QStringLiteral("%1 ms from the close to the end").arg(close_to_exit_ms)));

    // One intro line per threaded click; reports only once a pause is over.
    const int workers = int(qstrlen(s.buttons));
    if (s.reports_before_close)
        QVERIFY(r.lines_at_close > 1 + workers);
    else
        QCOMPARE(r.lines_at_close, 1 + workers);
}

QTEST_GUILESS_MAIN(TestShutdown)
#include "test_shutdown.moc"
