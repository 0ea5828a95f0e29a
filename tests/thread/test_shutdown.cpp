// Closing the main window ends the program at once, whatever its workers
// are doing; so does destroying the window from outside, as another X client
// can. The program runs as its own process (shutdown_driver, started as main
// starts it); every case's process runs at the same time. The cases under a
// real X server run when Xvfb is installed.

#include "thread_support.h"

#include <jet/demo.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

using namespace test_support;

namespace {

enum class ending { close, destroy, destroy_under_x };

struct scenario {
    const char* name;
    const char* buttons;
    int close_ms;
    bool reports_before_close;  // whether any report line may be shown by then
    ending how = ending::close;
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
        {"window destroyed, no worker", "", 400, false, ending::destroy},
        {"window destroyed, workers pausing", "3434", 1500, false, ending::destroy},
        {"window destroyed under X, no worker", "", 1500, false, ending::destroy_under_x},
        {"window destroyed under X, workers pausing", "3434", 2000, false, ending::destroy_under_x},
    };
    return all;
}

// A display number that nothing else on this machine is likely to use.
int free_display()
{
    for (int n = 90 + int(QCoreApplication::applicationPid() % 400);; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
}

struct run {
    std::unique_ptr<QProcess> process;
    long long closed_ns = -1;
    long long finished_ns = -1;
    int lines_at_close = -1;
    bool hung = false;  // still running 30 s on, and killed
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

    void cleanupTestCase();

private:
    QTemporaryDir dir_;
    std::vector<run> runs_;
    std::unique_ptr<QProcess> x_server_;
    QString display_;
};

void TestShutdown::initTestCase()
{
    QVERIFY(dir_.isValid());
    jet::write_demo_database((dir_.path() + "/test.mdb").toStdString(), 0, 9);
    const QString driver = QCoreApplication::applicationDirPath() + "/shutdown_driver";

    if (const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb")); !xvfb.isEmpty()) {
        const int n = free_display();
        display_ = QStringLiteral(":%1").arg(n);
        x_server_ = std::make_unique<QProcess>();
        x_server_->start(xvfb, {display_, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("800x600x24")});
        QVERIFY2(x_server_->waitForStarted(10000), qPrintable(x_server_->errorString()));
        QVERIFY(spin_until([n] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000));
    }

    runs_.resize(scenarios().size());
    for (std::size_t i = 0; i < scenarios().size(); ++i) {
        const scenario& s = scenarios()[i];
        if (s.how == ending::destroy_under_x && !x_server_)
            continue;
        run& r = runs_[i];
        r.process = std::make_unique<QProcess>();
        r.process->setWorkingDirectory(dir_.path());
        r.process->setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // ThreadSanitizer sleeps for a second at exit if any other thread is
        // still alive; on a busy machine a thread already waited for (Qt's
        // D-Bus thread, say) may not quite have ended by then. That sleep
        // comes after all of the program's own code, the toolkit's teardown
        // included: it is not the program's.
        env.insert(QStringLiteral("TSAN_OPTIONS"),
                   (env.value(QStringLiteral("TSAN_OPTIONS")) + QStringLiteral(" atexit_sleep_ms=0")).trimmed());
        if (s.how == ending::destroy_under_x) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display_);
        }
        r.process->setProcessEnvironment(env);
        connect(r.process.get(), &QProcess::finished, this, [&r] { r.finished_ns = now_ns(); });
        r.process->start(driver, {s.buttons, QString::number(s.close_ms),
                                  s.how == ending::close ? QStringLiteral("close") : QStringLiteral("destroy")});
    }
    for (auto& r : runs_)
        if (r.process)
            QVERIFY2(r.process->waitForStarted(10000), qPrintable(r.process->errorString()));
    spin_until([&] {
        for (auto& r : runs_)
            if (r.process && r.finished_ns < 0)
                return false;
        return true;
    }, 30000);
    for (auto& r : runs_)
        if (r.process && r.finished_ns < 0) {
            r.hung = true;
            r.process->kill();
            r.process->waitForFinished(5000);
        }
}

void TestShutdown::cleanupTestCase()
{
    if (x_server_) {
        x_server_->terminate();
        x_server_->waitForFinished(5000);
    }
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
    if (!r.process)
        QSKIP("Xvfb is not installed: no X server to destroy a window in");
    const QString out = QString::fromUtf8(r.process->readAllStandardOutput());
    const QString err = QString::fromUtf8(r.process->readAllStandardError());
    QVERIFY2(!r.hung, qPrintable(QStringLiteral("the program did not end; it wrote: %1 %2").arg(out, err)));

    QCOMPARE(r.process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(r.process->exitCode() == 0, qPrintable(QStringLiteral("exit %1: %2").arg(r.process->exitCode()).arg(err)));
    QVERIFY2(!err.contains("ThreadSanitizer") && !err.contains("AddressSanitizer"), qPrintable(err));

    const QStringList fields = out.trimmed().split(u' ');
    QCOMPARE(fields.size(), 6);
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
