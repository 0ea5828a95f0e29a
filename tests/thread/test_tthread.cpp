/*
 * Exercises TThread from the thread that owns the Qt application, which is the UI thread here.
 * Workers run lambdas that write into the test's locals by reference, so a test has to outlive its
 * workers, and those locals are read once Finished(), the worker count, a lock or an atomic makes
 * that sound. While a worker may be inside Synchronize, the test waits with spin_until, because
 * the handed-over procedure needs this thread's event loop to run. The worker count drops after
 * the body is over and after any release of the thread object, which makes it the signal to wait
 * for when the object may already be gone.
 */
#include "Exception.h"
#include "TThread.h"
#include "ThreadCount.h"
#include "thread_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace test_support;

namespace {

// A one-shot gate a body can wait at until the test opens it.
class gate {
public:
    // Opening twice does no harm: tests open the gate themselves and a scope guard opens it again
    // on the way out. Nothing resets open_, so a body that arrives late walks straight through.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        // Up to eight workers wait at one gate, so waking a single one would leave the others
        // blocked.
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers both a spurious wake-up and a gate opened before the wait began,
        // when no notification would come any more.
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Counts its own destruction in a counter it shares with the test, so the count can still be read
// after the thread object has been deleted.
class counted_thread : public body_thread {
public:
    counted_thread(std::function<void()> body, std::shared_ptr<std::atomic<int>> destroyed)
        : body_thread(std::move(body)), destroyed_(std::move(destroyed))
    {
    }
    ~counted_thread() override { destroyed_->fetch_add(1); }

private:
    std::shared_ptr<std::atomic<int>> destroyed_;
};

// Asks the base class for a thread that is not suspended. misuse_is_refused expects that
// constructor to throw, so no such object ever comes to life.
struct not_suspended : TThread {
    not_suspended() : TThread(false) {}
    void Execute() override {}
};

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each name with its _data
// slot, so the two have to be renamed together.
class TestTThread : public QObject {
    Q_OBJECT

private slots:
    void start_runs_execute_on_its_own_thread_data();
    void start_runs_execute_on_its_own_thread();
    void synchronize_from_workers_data();
    void synchronize_from_workers();
    void synchronize_on_ui_thread_runs_at_once();
    void synchronize_rethrows_data();
    void synchronize_rethrows();
    void fatal_exception_is_recorded_data();
    void fatal_exception_is_recorded();
    void fatal_exception_is_read_from_many_threads();
    void sleep_pauses_only_the_caller_data();
    void sleep_pauses_only_the_caller();
    void workers_are_counted();
    void free_on_terminate_data();
    void free_on_terminate();
    void misuse_is_refused();
};

void TestTThread::start_runs_execute_on_its_own_thread_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one") << 1;
    QTest::newRow("eight at once") << 8;
}

void TestTThread::start_runs_execute_on_its_own_thread()
{
    QFETCH(int, threads);
    gate release;
    std::mutex mutex;
    std::vector<std::thread::id> ran_on;
    std::vector<std::unique_ptr<body_thread>> workers;
    // A failed QVERIFY returns from the test at once. Locals are destroyed in reverse order, so
    // this guard must be declared after the workers and the gate to release the bodies while both
    // still exist.
    const auto open_on_exit = qScopeGuard([&] { release.open(); });  // before the workers go
    for (int i = 0; i < threads; ++i)
        workers.push_back(std::make_unique<body_thread>([&] {
            {
                // The lock covers the push only. Held across release.wait(), it would let one
                // worker record its id and keep the others out, and the size would stay at 1
                // instead of 8.
                std::lock_guard lock(mutex);
                ran_on.push_back(std::this_thread::get_id());
            }
            release.wait();
        }));

    // Suspended: nothing runs before Start.
    QTest::qWait(30);
    {
        std::lock_guard lock(mutex);
        QVERIFY(ran_on.empty());
    }
    for (auto& w : workers) {
        QVERIFY(!w->Finished());
        w->Start();
    }
    // Start returned while every body still waits at the gate.
    QVERIFY(spin_until([&] { std::lock_guard lock(mutex); return int(ran_on.size()) == threads; }, 5000));
    for (auto& w : workers)
        QVERIFY(!w->Finished());
    release.open();
    for (auto& w : workers) {
        // These bodies do not call Synchronize, so they can finish without any help from this
        // thread.
        w->WaitFor();
        QVERIFY(w->Finished());
        QCOMPARE(describe(w->FatalException()), QStringLiteral("none"));
    }

    std::lock_guard lock(mutex);
    QCOMPARE(int(ran_on.size()), threads);
    for (std::size_t i = 0; i < ran_on.size(); ++i) {
        QVERIFY(ran_on[i] != std::this_thread::get_id());
        // Ids may be reused once a thread has ended. They must differ here because every body was
        // held at the gate at the same time; eight workers give 28 pairs to compare.
        for (std::size_t j = 0; j < i; ++j)
            QVERIFY(ran_on[i] != ran_on[j]);
    }
}

void TestTThread::synchronize_from_workers_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("procDelayMs");
    QTest::newRow("one slow call") << 1 << 1 << 100;
    QTest::newRow("4 x 25") << 4 << 25 << 0;
    // 16 x 50 gives 800 procedures that run one after another on the UI thread, so the row takes
    // at least 800 ms, far inside the 30000 ms limit of the wait.
    QTest::newRow("16 x 50, each call 1 ms") << 16 << 50 << 1;
}

void TestTThread::synchronize_from_workers()
{
    QFETCH(int, workers);
    QFETCH(int, calls);
    QFETCH(int, procDelayMs);

    struct call_log {
        int worker;
        int seq;
        bool on_ui;
    };
    // Touched by the handed-over procedures only, so on the UI thread only:
    // ThreadSanitizer would see any other access.
    std::vector<call_log> log;
    // done[w][i]: set by the procedure, read by worker w once Synchronize
    // has returned; returning early would leave it unset.
    std::vector<std::vector<char>> done(workers, std::vector<char>(calls, 0));
    // Each worker touches its own element only, so the counters need no lock; the test reads them
    // after all workers have finished.
    std::vector<int> not_done_at_return(workers, 0);
    std::vector<std::unique_ptr<body_thread>> threads;
    for (int w = 0; w < workers; ++w)
        threads.push_back(std::make_unique<body_thread>([&, w] {
            for (int i = 0; i < calls; ++i) {
                TThread::Synchronize([&, w, i] {
                    // The delay comes before the mark, so a Synchronize that returned early would
                    // reach the check below while done[w][i] is still 0.
                    if (procDelayMs)
                        QThread::msleep(procDelayMs);
                    log.push_back({w, i, QThread::currentThread() == QCoreApplication::instance()->thread()});
                    done[w][i] = 1;
                });
                if (!done[w][i])
                    ++not_done_at_return[w];
            }
        }));
    for (auto& t : threads)
        t->Start();
    // The handed-over procedures run inside this wait. Blocking here without the event loop would
    // leave the workers waiting for this thread and this thread waiting for them.
    QVERIFY(spin_until([&] {
        for (auto& t : threads)
            if (!t->Finished())
                return false;
        return true;
    }, 30000));

    QCOMPARE(int(log.size()), workers * calls);
    std::vector<int> next(workers, 0);
    // Workers may interleave freely, but each must keep its own order. Worker and seq pairs 0/0,
    // 1/0, 0/1 pass; 0/1 ahead of 0/0 fails, since next[0] is still 0.
    for (const auto& entry : log) {
        QVERIFY(entry.on_ui);
        QCOMPARE(entry.seq, next[entry.worker]);  // each worker's calls in its order
        ++next[entry.worker];
    }
    for (int w = 0; w < workers; ++w) {
        QCOMPARE(not_done_at_return[w], 0);
        QCOMPARE(describe(threads[w]->FatalException()), QStringLiteral("none"));
    }
}

void TestTThread::synchronize_on_ui_thread_runs_at_once()
{
    // A zero timer is queued before the call; if Synchronize went through
    // the event loop, the timer would fire before the procedure.
    bool timer_fired = false;
    QTimer::singleShot(0, [&] { timer_fired = true; });
    bool ran = false;
    bool fired_when_ran = true;
    TThread::Synchronize([&] {
        ran = true;
        fired_when_ran = timer_fired;
        // A failure here returns from the lambda only, so both flags are set before it.
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
    });
    QVERIFY(ran);
    QVERIFY(!fired_when_ran);
    QVERIFY(!timer_fired);
    // Shows that the timer really was pending; without this, the checks above would also pass with
    // a timer that could never fire.
    QTRY_VERIFY(timer_fired);

    // Nested: a procedure handed over by a worker synchronizes again; it is
    // on the UI thread by then, so the inner call runs at once.
    bool inner_ran = false;
    // The outer call moves to the UI thread and the inner one starts there. If the inner call
    // queued its procedure and waited, the UI thread would be waiting for itself.
    body_thread worker([&] { TThread::Synchronize([&] { TThread::Synchronize([&] { inner_ran = true; }); }); });
    worker.Start();
    QVERIFY(spin_until([&] { return worker.Finished(); }, 5000));
    QVERIFY(inner_ran);
    QCOMPARE(describe(worker.FatalException()), QStringLiteral("none"));
}

void TestTThread::synchronize_rethrows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fromWorker");
    QTest::addColumn<QString>("expected");
    const std::pair<const char*, const char*> kinds[] = {
        {"runtime_error", "runtime_error:the append failed"},
        {"logic_error", "logic_error:the append failed"},
        {"bad_alloc", "bad_alloc"},
        {"int", "int:17"},
        {"odd_payload", "odd_payload:17"},
    };
    // Two origins times five kinds make ten rows, with names such as "int from a worker".
    for (bool from_worker : {true, false})
        for (const auto& [kind, expected] : kinds)
            QTest::newRow(QStringLiteral("%1 %2").arg(kind, from_worker ? "from a worker" : "on the UI thread").toUtf8())
                << QString::fromUtf8(kind) << from_worker << QString::fromUtf8(expected);
}

void TestTThread::synchronize_rethrows()
{
    QFETCH(QString, kind);
    QFETCH(bool, fromWorker);
    QFETCH(QString, expected);

    std::exception_ptr caught;
    bool after_call = false;
    // The same attempt runs on either thread. It catches everything itself, so in the worker case
    // nothing leaves the body and FatalException stays empty.
    auto attempt = [&] {
        try {
            TThread::Synchronize([&] { throw_kind(kind, "the append failed"); });
            after_call = true;
        } catch (...) {
            caught = std::current_exception();
        }
    };
    if (fromWorker) {
        body_thread worker(attempt);
        worker.Start();
        QVERIFY(spin_until([&] { return worker.Finished(); }, 5000));
        QCOMPARE(describe(worker.FatalException()), QStringLiteral("none"));
    } else {
        attempt();
    }
    // The exception must take the place of a normal return; a Synchronize that reported it some
    // other way and then returned would set after_call.
    QVERIFY(!after_call);
    QCOMPARE(describe(caught), expected);
}

void TestTThread::fatal_exception_is_recorded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughSynchronize");
    QTest::addColumn<QString>("expected");
    QTest::newRow("runtime_error") << "runtime_error" << false << "runtime_error:left the body";
    QTest::newRow("bad_alloc") << "bad_alloc" << false << "bad_alloc";
    QTest::newRow("int") << "int" << false << "int:13";
    QTest::newRow("odd payload") << "odd_payload" << false << "odd_payload:13";
    QTest::newRow("raised again by Synchronize") << "logic_error" << true << "logic_error:left the body";
}

void TestTThread::fatal_exception_is_recorded()
{
    QFETCH(QString, kind);
    QFETCH(bool, throughSynchronize);
    QFETCH(QString, expected);

    bool reached_end = false;
    body_thread failing([&] {
        // With throughSynchronize the exception starts on the UI thread, is raised again in the
        // worker and leaves the body from there. The other branch throws in the worker directly.
        if (throughSynchronize)
            TThread::Synchronize([&] { throw_kind(kind, "left the body"); });
        else
            throw_kind(kind, "left the body");
        reached_end = true;
    });
    QCOMPARE(describe(failing.FatalException()), QStringLiteral("none"));
    failing.Start();
    QVERIFY(spin_until([&] { return failing.Finished(); }, 5000));
    QVERIFY(!reached_end);
    QCOMPARE(describe(failing.FatalException()), expected);

    // The process runs on: another thread starts and ends cleanly.
    bool ran = false;
    body_thread next([&] { TThread::Synchronize([&] { ran = true; }); });
    next.Start();
    QVERIFY(spin_until([&] { return next.Finished(); }, 5000));
    QVERIFY(ran);
    QCOMPARE(describe(next.FatalException()), QStringLiteral("none"));
}

void TestTThread::fatal_exception_is_read_from_many_threads()
{
    // Whoever holds the recorded exception may read its text on any thread.
    body_thread failing([] { throw Exception(QStringLiteral("连接失败: test2.mdb")); });
    failing.Start();
    QVERIFY(spin_until([&] { return failing.Finished(); }, 5000));
    // The exception_ptr shares ownership of the exception, so the readers do not depend on the
    // thread object for it.
    const std::exception_ptr recorded = failing.FatalException();
    const std::string expected = QStringLiteral("连接失败: test2.mdb").toStdString();
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] {
            try {
                std::rethrow_exception(recorded);
            } catch (const std::exception& e) {
                // Rethrowing may hand every reader the same object, so what() can be called on it
                // from 8 threads at once, 1600 times in all. Text built lazily without a lock
                // could show up here as a wrong string.
                for (int k = 0; k < 200; ++k)
                    if (e.what() != expected)
                        ++wrong;
            }
        });
    for (auto& r : readers)
        r.join();
    QCOMPARE(wrong.load(), 0);
}

void TestTThread::sleep_pauses_only_the_caller_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("negative") << -5;
    QTest::newRow("zero") << 0;
    QTest::newRow("1 ms") << 1;
    QTest::newRow("200 ms") << 200;
}

void TestTThread::sleep_pauses_only_the_caller()
{
    QFETCH(int, ms);
    using clock = std::chrono::steady_clock;
    std::atomic<bool> sleeping{false};
    std::atomic<long long> slept_ms{-1};
    body_thread sleeper([&] {
        sleeping = true;
        const auto start = clock::now();
        TThread::Sleep(ms);
        // The cast drops fractions, so a pause of 199.9 ms counts as 199 and fails the 200 ms row.
        slept_ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        sleeping = false;
    });
    // The UI thread counts timer ticks that fall inside the worker's pause.
    int ticks_while_sleeping = 0;
    QTimer ticker;
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Ticks before and after the pause are left out, since they would prove nothing about
        // Sleep.
        if (sleeping)
            ++ticks_while_sleeping;
    });
    ticker.start();
    sleeper.Start();
    QVERIFY(spin_until([&] { return sleeper.Finished(); }, 5000));
    ticker.stop();

    // A negative pause counts as zero: for -5 the bound is max(-5, 0) = 0. Because slept_ms starts
    // at -1, a body that never stored a result fails in every row.
    QVERIFY(slept_ms >= std::max(ms, 0));
    // A 5 ms ticker need not fire during the shorter pauses. About 40 ticks fit into 200 ms, and
    // one is enough, which leaves room for a busy machine.
    if (ms >= 200)
        QVERIFY(ticks_while_sleeping > 0);
}

void TestTThread::workers_are_counted()
{
    // Everything is compared with this starting value, so the test does not rely on the count
    // being zero.
    const int before = platform::workers_running();
    constexpr int n = 5;
    gate release;
    std::atomic<int> inside{0};
    std::vector<std::unique_ptr<body_thread>> threads;
    const auto open_on_exit = qScopeGuard([&] { release.open(); });
    for (int i = 0; i < n; ++i)
        threads.push_back(std::make_unique<body_thread>([&] {
            ++inside;
            release.wait();
        }));
    // The gate keeps started workers from leaving, so the count can only grow in this loop: from a
    // start of 0, the third pass (i = 2) must see 3.
    for (int i = 0; i < n; ++i) {
        threads[i]->Start();
        // Counted from Start on, before the body has begun.
        QCOMPARE(platform::workers_running(), before + i + 1);
    }
    QVERIFY(spin_until([&] { return inside == n; }, 5000));
    QCOMPARE(platform::workers_running(), before + n);
    release.open();
    QVERIFY(spin_until([&] { return platform::workers_running() == before; }, 5000));
    // Checked without waiting again: once the count has dropped, Finished must already be true.
    for (auto& t : threads)
        QVERIFY(t->Finished());

    // A body that throws is uncounted all the same.
    body_thread failing([] { throw std::runtime_error("gone"); });
    failing.Start();
    QVERIFY(spin_until([&] { return platform::workers_running() == before; }, 5000));
    QVERIFY(failing.Finished());
}

void TestTThread::free_on_terminate_data()
{
    QTest::addColumn<bool>("freeOnTerminate");
    QTest::addColumn<bool>("bodyThrows");
    QTest::newRow("kept (the default)") << false << false;
    QTest::newRow("released after the body") << true << false;
    QTest::newRow("released after a throwing body") << true << true;
}

void TestTThread::free_on_terminate()
{
    QFETCH(bool, freeOnTerminate);
    QFETCH(bool, bodyThrows);
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    // A plain pointer, because with FreeOnTerminate the thread deletes itself and a smart pointer
    // would delete it a second time.
    auto* t = new counted_thread([bodyThrows] {
        if (bodyThrows)
            throw std::runtime_error("thrown");
    }, destroyed);
    QCOMPARE(t->FreeOnTerminate, false);
    // Has to be set before Start; afterwards the body may end at any moment and the object with
    // it.
    t->FreeOnTerminate = freeOnTerminate;
    const int before = platform::workers_running();
    t->Start();
    // The count drops last, after any release.
    QVERIFY(spin_until([&] { return platform::workers_running() == before; }, 5000));
    // In this branch t already dangles, so only the shared counter may be looked at. In the other
    // branch the test still owns the object and has to delete it.
    if (freeOnTerminate) {
        QCOMPARE(destroyed->load(), 1);
    } else {
        QCOMPARE(destroyed->load(), 0);
        QVERIFY(t->Finished());
        QCOMPARE(describe(t->FatalException()), bodyThrows ? QStringLiteral("runtime_error:thrown") : QStringLiteral("none"));
        delete t;
        QCOMPARE(destroyed->load(), 1);
    }
}

void TestTThread::misuse_is_refused()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, not_suspended{});

    body_thread once([] {});
    once.Start();
    // A second Start is refused whether the empty body is still running or already over, so the
    // outcome does not hang on timing. The call after WaitFor pins down the finished case.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, once.Start());
    once.WaitFor();
    QVERIFY(once.Finished());
    QVERIFY_THROWS_EXCEPTION(std::logic_error, once.Start());

    // Waiting on a thread never started returns at once.
    body_thread idle([] {});
    idle.WaitFor();
    // Finished means that a body has ended, not merely that none is running.
    QVERIFY(!idle.Finished());
}

// Creates a QCoreApplication without a GUI, which gives the tests the event loop and the
// application thread they compare against. The moc include has to follow because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestTThread)
#include "test_tthread.moc"
