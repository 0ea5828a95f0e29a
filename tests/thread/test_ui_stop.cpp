#include "TADOQuery.h"
#include "TDataSource.h"
#include "TThread.h"
#include "UiThread.h"
#include "thread_support.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace test_support;

// What the hand-over does once the event loop has ended for good. One
// executable of its own: stopping cannot be undone.
class TestUiStop : public QObject {
    Q_OBJECT

private slots:
    void stop_releases_waiters_and_refuses_later_calls();
};

namespace {

// Waits without running the event loop, as the process does after its loop.
bool wait_without_loop(const TThread& t, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!t.Finished()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

void TestUiStop::stop_releases_waiters_and_refuses_later_calls()
{
    // Work handed over before the stop but never run by the loop.
    std::atomic<bool> queued{false};
    bool waited_proc_ran = false;
    bool posted_proc_ran = false;
    body_thread waiter([&] {
        platform::post_to_ui([&] { posted_proc_ran = true; });
        queued = true;
        TThread::Synchronize([&] { waited_proc_ran = true; });
    });
    waiter.Start();
    while (!queued)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QVERIFY(!waiter.Finished());  // blocked: the loop has not run

    platform::stop_ui_dispatch();
    QVERIFY(wait_without_loop(waiter, 5000));
    QVERIFY(describe(waiter.FatalException()).startsWith("runtime_error:"));

    // Later calls from a worker fail at once rather than wait for a loop.
    QString later_post;
    body_thread late([&] {
        later_post = platform::post_to_ui([] {}) ? "queued" : "refused";
        TThread::Synchronize([] {});
    });
    late.Start();
    QVERIFY(wait_without_loop(late, 5000));
    QCOMPARE(later_post, QStringLiteral("refused"));
    QVERIFY(describe(late.FatalException()).startsWith("runtime_error:"));

    // The dropped work never runs, even when the loop turns again.
    QCoreApplication::processEvents();
    QVERIFY(!waited_proc_ran);
    QVERIFY(!posted_proc_ran);

    // On the UI thread itself a hand-over still runs at once.
    bool direct = false;
    TThread::Synchronize([&] { direct = true; });
    QVERIFY(direct);

    // A data source whose query changes on a worker now has nobody to tell,
    // and the worker goes on undisturbed.
    TDataSource source;
    TADOQuery query;
    body_thread changer([&] {
        source.DataSet = &query;
        source.DataSet = nullptr;
    });
    changer.Start();
    QVERIFY(wait_without_loop(changer, 5000));
    QCOMPARE(describe(changer.FatalException()), QStringLiteral("none"));
}

QTEST_GUILESS_MAIN(TestUiStop)
#include "test_ui_stop.moc"
