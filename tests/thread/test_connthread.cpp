// The connection worker against the real data module and files made here.
// Every case's worker starts at once in initTestCase, so that the whole
// table shares one 5000 ms pause; each case then checks its own worker.

#include "Exception.h"
#include "uConnThread.h"
#include "uDMMain.h"
#include "thread_support.h"

#include <jet/demo.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace test_support;

namespace {

const QString test_mdb = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False");
const QString test2_mdb = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test2.mdb;Persist Security Info=False");
const QString success = QStringLiteral("连接成功！");
// Lower bound for every report and every finish, measured on clock_, which starts before the first
// worker does.
constexpr qint64 pause_ms = 5000;

// What a handler does when it is called with one status.
enum class reaction { none, raise_exception, raise_runtime_error };

// One case: what the worker is aimed at, how its handler reacts, and what must be seen afterwards.
// Without a handler no report can be recorded, so only msg and fatal tell the outcome.
struct scenario {
    const char* name;
    const char* target;  // "ok", "missing" or "empty"
    bool handler;
    reaction on_ok;
    reaction on_err;
    // Expected, with "<open>" standing for the outcome of opening the target
    // directly: the reports as "status|Msg", Msg at the end, what is left as
    // the fatal exception ("none" or describe()-style text).
    QStringList reports;
    QString msg;
    QString fatal;
};

const QString ok_raise = QStringLiteral("the handler failed on csOK");
const QString err_raise = QStringLiteral("the handler failed on csErr");

// Built once and never changed, so the handlers can keep pointers to its elements, and a position
// here is also the position in runs_. The expected values set two kinds of throw apart: an
// Exception raised during csOK comes back as a csErr report and replaces Msg, while a
// runtime_error brings no second report, leaves Msg alone and ends up as the fatal exception.
const std::vector<scenario>& scenarios()
{
    static const std::vector<scenario> all = {
        {"test.mdb present", "ok", true, reaction::none, reaction::none,
         {"csOK|连接成功！"}, "连接成功！", "none"},
        {"test2.mdb missing", "missing", true, reaction::none, reaction::none,
         {"csErr|<open>"}, "<open>", "none"},
        {"empty connection string", "empty", true, reaction::none, reaction::none,
         {"csErr|<open>"}, "<open>", "none"},
        {"no handler, test.mdb", "ok", false, reaction::none, reaction::none,
         {}, "连接成功！", "none"},
        {"no handler, test2.mdb", "missing", false, reaction::none, reaction::none,
         {}, "<open>", "none"},
        {"Exception during csOK", "ok", true, reaction::raise_exception, reaction::none,
         {"csOK|连接成功！", "csErr|" + ok_raise}, ok_raise, "none"},
        {"Exception during csErr", "missing", true, reaction::none, reaction::raise_exception,
         {"csErr|<open>"}, "<open>", "Exception:" + err_raise},
        {"Exception during csOK, then during csErr", "ok", true, reaction::raise_exception, reaction::raise_exception,
         {"csOK|连接成功！", "csErr|" + ok_raise}, ok_raise, "Exception:" + err_raise},
        {"other exception during csOK", "ok", true, reaction::raise_runtime_error, reaction::none,
         {"csOK|连接成功！"}, "连接成功！", "runtime_error:" + ok_raise},
        {"other exception during csErr", "missing", true, reaction::none, reaction::raise_runtime_error,
         {"csErr|<open>"}, "<open>", "runtime_error:" + err_raise},
    };
    return all;
}

QString target_string(const QString& target)
{
    if (target == "ok")
        return test_mdb;
    if (target == "missing")
        return test2_mdb;
    // "empty" gets here, as does any name not matched above, and yields a null string.
    return QString();
}

// Exception is caught here because describe has no branch that names it; anything else is passed
// on while still being handled. A std::runtime_error becomes "runtime_error:" and its text, a null
// pointer "none".
QString describe_fatal(std::exception_ptr e)
{
    if (!e)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(e);
    } catch (const Exception& x) {
        return QStringLiteral("Exception:") + x.Message;
    } catch (...) {
        return describe(std::current_exception());
    }
}

struct observed_report {
    TConnStatus status;
    QString msg;
    bool from_its_own_thread_object;
    bool on_ui_thread;
    qint64 at_ms;
};

// What one worker did. Each run is held by pointer in runs_, so its address, which the handler
// captures, stays the same as the vector grows.
struct run {
    std::unique_ptr<TConnThread> thread;
    std::mutex mutex;  // the handler runs on the worker
    std::vector<observed_report> reports;
    // Time of the first poll that found the thread finished, so never earlier than the real end;
    // -1 until then.
    qint64 finished_seen_ms = -1;
};

} // namespace

// initTestCase does all the running and waiting; the reports rows only compare what it left in
// runs_ with scenarios() and direct_outcome_. The rows therefore depend on it having completed,
// but not on one another.
class TestConnThread : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reports_data();
    void reports();
    void cleanupTestCase();

private:
    QTemporaryDir dir_;
    QString old_dir_;
    QElapsedTimer clock_;
    std::vector<std::unique_ptr<run>> runs_;
    QHash<QString, QString> direct_outcome_;  // target -> "" or the error message
};

void TestConnThread::initTestCase()
{
    QVERIFY(dir_.isValid());
    old_dir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    jet::write_demo_database("test.mdb", 0, 1);
    QVERIFY(!QFile::exists("test2.mdb"));

    DMMain = new TDMMain;

    // The oracle: each target opened directly, on this thread.
    for (const QString target : {"ok", "missing", "empty"}) {
        QString outcome;
        try {
            DMMain->RetargetConnection(target_string(target));
            DMMain->OpenQueryOn(target_string(target));
        } catch (const Exception& e) {
            outcome = e.Message;
            // An empty outcome stands for success, so a failure without a message would be
            // mistaken for one.
            QVERIFY(!outcome.isEmpty());
        }
        direct_outcome_[target] = outcome;
    }
    QVERIFY(direct_outcome_["ok"].isEmpty());
    QVERIFY(direct_outcome_["missing"].contains("test2.mdb"));
    QVERIFY(!direct_outcome_["empty"].isEmpty());
    DMMain->RetargetConnection(QString());

    clock_.start();
    for (const auto& s : scenarios()) {
        auto r = std::make_unique<run>();
        // Nothing runs until Start is called further down, after every handler is set and runs_ is
        // complete; from then on the vector itself no longer changes.
        r->thread = std::make_unique<TConnThread>(true);
        r->thread->ConnStr = target_string(s.target);
        QVERIFY(r->thread->Msg.isEmpty());
        if (s.handler) {
            run* self = r.get();
            const scenario* sc = &s;
            // Runs on the worker. It records first and reacts afterwards, so a call that throws
            // still counts as a report. Msg is copied at the time of the call: when csOK raises an
            // Exception, the first entry keeps the success text although Msg changes later.
            r->thread->OnConnStats = [this, self, sc](TConnThread* Sender, TConnStatus AStatus) {
                {
                    std::lock_guard lock(self->mutex);
                    self->reports.push_back({AStatus, Sender->Msg, Sender == self->thread.get(),
                                             QThread::currentThread() == QCoreApplication::instance()->thread(),
                                             clock_.elapsed()});
                }
                switch (AStatus == csOK ? sc->on_ok : sc->on_err) {
                case reaction::none:
                    break;
                case reaction::raise_exception:
                    throw Exception(AStatus == csOK ? ok_raise : err_raise);
                case reaction::raise_runtime_error:
                    throw std::runtime_error((AStatus == csOK ? ok_raise : err_raise).toStdString());
                }
            };
        }
        runs_.push_back(std::move(r));
    }
    for (auto& r : runs_)
        r->thread->Start();

    // Halfway through the pause, a direct command re-targets the connection
    // to test.mdb and opens it: the workers aimed at other targets wake to a
    // connection that is open on a file that is not theirs.
    QTest::qWait(2500);
    DMMain->RetargetConnection(test_mdb);
    DMMain->OpenQueryOn(test_mdb);
    // Had this open failed, the workers would not wake to a connection open on another file, and
    // the cases would prove less.
    QVERIFY(DMMain->qrMSG->Active());

    // Each pass visits every run without stopping at the first unfinished one, so that each finish
    // is timed when first seen. After 60 s the wait gives up and the check below fails.
    const bool all_done = spin_until([&] {
        bool done = true;
        for (auto& r : runs_) {
            if (r->finished_seen_ms < 0 && r->thread->Finished())
                r->finished_seen_ms = clock_.elapsed();
            done = done && r->finished_seen_ms >= 0;
        }
        return done;
    }, 60000);
    QVERIFY(all_done);
}

void TestConnThread::reports_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < scenarios().size(); ++i)
        QTest::newRow(scenarios()[i].name) << int(i);
}

void TestConnThread::reports()
{
    QFETCH(int, index);
    const scenario& s = scenarios()[index];
    run& r = *runs_[index];
    const QString open = direct_outcome_[s.target];
    // Takes the text by value, since replace changes it in place and the scenario must stay as it
    // is. For the missing target, "csErr|<open>" becomes "csErr|" and the message the direct open
    // gave.
    auto expand = [&](QString text) { return text.replace("<open>", open); };

    QVERIFY(r.thread->Finished());
    QVERIFY(r.finished_seen_ms >= pause_ms);
    QCOMPARE(describe_fatal(r.thread->FatalException()), s.fatal);
    QCOMPARE(r.thread->Msg, expand(s.msg));

    std::lock_guard lock(r.mutex);
    QStringList got;
    for (const auto& rep : r.reports) {
        got << QStringLiteral("%1|%2").arg(rep.status == csOK ? "csOK" : "csErr", rep.msg);
        QVERIFY(rep.from_its_own_thread_object);
        QVERIFY(!rep.on_ui_thread);
        QVERIFY(rep.at_ms >= pause_ms);
    }
    QStringList expected;
    for (const auto& e : s.reports)
        expected << expand(e);
    // Comparing whole lists checks number and order as well as text: a repeated report fails, and
    // so does one from a worker that has no handler.
    QCOMPARE(got, expected);
}

void TestConnThread::cleanupTestCase()
{
    // The process runs on after fatal exceptions: the module still works.
    DMMain->RetargetConnection(test_mdb);
    DMMain->OpenQueryOn(test_mdb);
    QVERIFY(DMMain->qrMSG->Active());
    DMMain->RetargetConnection(QString());
    // Leaves the temporary directory before dir_, destroyed with the test object, removes it.
    QDir::setCurrent(old_dir_);
}

// A QCoreApplication is enough here: no window is made, but qWait and spin_until need its event
// processing, and the handler compares its own thread with the application's.
QTEST_GUILESS_MAIN(TestConnThread)
#include "test_connthread.moc"
