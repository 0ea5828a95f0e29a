// How long the UI thread's event loop stalls while a worker opens a large
// T_MSG and the grid takes the snapshot, beside the stall of the direct
// command (Button1) on the same file, measured in the same run.
//
// bench_thread_open [rows] [runs]   (defaults: 1000000 rows, 1 run)

#include "TApplication.h"
#include "uConnThread.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <jet/demo.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double ms_between(clock_type::time_point a, clock_type::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Processor time of the calling thread: a gap in which the UI thread ran for
// only part of the time was the machine's (other threads, other programs),
// not the loop's own work.
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Timestamps of a zero-interval timer: it fires once per turn of the event
// loop, so the gap between two ticks is how long the loop was busy.
class stall_probe {
public:
    stall_probe()
    {
        ticks_.reserve(1 << 22);
        cpu_.reserve(1 << 22);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ticks_.push_back(clock_type::now());
            cpu_.push_back(thread_cpu_ms());
            if (on_tick_)
                on_tick_();
        });
    }

    void start(std::function<void()> on_tick)
    {
        ticks_.clear();
        cpu_.clear();
        on_tick_ = std::move(on_tick);
        ticks_.push_back(clock_type::now());
        cpu_.push_back(thread_cpu_ms());
        timer_.start();
    }
    void stop()
    {
        timer_.stop();
        ticks_.push_back(clock_type::now());
        cpu_.push_back(thread_cpu_ms());
    }

    struct figures {
        double max_ms = 0;
        double p99_ms = 0;
        double max_at_ms = 0;  // when the largest gap ended, from `from`
        double max_ran_ms = 0;  // how long the UI thread ran in the largest gap
        double busiest_ms = 0;  // the most the UI thread ran in one gap
        std::size_t gaps = 0;
    };
    // The gaps that end within [from, to].
    figures between(clock_type::time_point from, clock_type::time_point to) const
    {
        std::vector<double> gaps;
        figures f;
        for (std::size_t i = 1; i < ticks_.size(); ++i)
            if (ticks_[i] >= from && ticks_[i] <= to) {
                gaps.push_back(ms_between(ticks_[i - 1], ticks_[i]));
                const double ran = cpu_[i] - cpu_[i - 1];
                f.busiest_ms = std::max(f.busiest_ms, ran);
                if (gaps.back() > f.max_ms) {
                    f.max_ms = gaps.back();
                    f.max_at_ms = ms_between(from, ticks_[i]);
                    f.max_ran_ms = ran;
                }
            }
        f.gaps = gaps.size();
        if (gaps.empty())
            return f;
        std::sort(gaps.begin(), gaps.end());
        f.max_ms = gaps.back();
        f.p99_ms = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
        return f;
    }
    clock_type::time_point first() const { return ticks_.front(); }
    clock_type::time_point last() const { return ticks_.back(); }

private:
    QTimer timer_;
    std::vector<clock_type::time_point> ticks_;
    std::vector<double> cpu_;
    std::function<void()> on_tick_;
};

const QString test_mdb = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False");

int grid_rows() { return FrmVorlank->DBGrid1->model()->rowCount(); }

// Runs the loop until done() holds, then a further settle time so that work
// queued right after is measured too.
void run_until(stall_probe& probe, const std::function<bool()>& done, int settle_ms)
{
    QEventLoop loop;
    bool finishing = false;
    probe.start([&] {
        if (!finishing && done()) {
            finishing = true;
            QTimer::singleShot(settle_ms, &loop, &QEventLoop::quit);
        }
    });
    loop.exec();
    probe.stop();
}

void print(const char* what, const stall_probe::figures& f)
{
    std::printf("  %-50s max %7.2f ms (at +%.0f ms, UI thread running %.2f ms of it)   p99 %6.3f ms   "
                "most work in one turn %.2f ms   (%zu loop turns)\n",
                what, f.max_ms, f.max_at_ms, f.max_ran_ms, f.p99_ms, f.busiest_ms, f.gaps);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    TApplication app(argc, argv);
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    Application->SetErrorBoxHook([](const QString& message) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(message));
    });

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    QElapsedTimer write_clock;
    write_clock.start();
    jet::write_demo_database("test.mdb", rows, 7);
    std::printf("T_MSG with %zu rows written in %lld ms (%.1f MiB)\n", rows, write_clock.elapsed(),
                QFileInfo("test.mdb").size() / 1048576.0);

    FrmVorlank->show();
    QTimer::singleShot(100, &app, &QCoreApplication::quit);
    app.exec();  // first paint

    stall_probe probe;
    double worst_threaded = 0;  // from the end of the pause on: the open, the report, the grid
    double worst_pause = 0;     // while the worker only sleeps: what the machine itself adds
    double worst_turn = 0;      // the most the UI thread worked in one turn of the open
    for (int run = 1; run <= runs; ++run) {
        DMMain->RetargetConnection(QString());  // empties the grid
        // Threaded: a worker pauses 5000 ms, opens on its own thread, then
        // reports through Synchronize; the grid is reset on this thread.
        std::atomic<bool> reported{false};
        clock_type::time_point started, report_at{};
        auto* worker = new TConnThread(true);
        worker->ConnStr = test_mdb;
        worker->OnConnStats = [&](TConnThread*, TConnStatus AStatus) {
            TThread::Synchronize([&] { report_at = clock_type::now(); });
            if (AStatus != csOK)
                std::fprintf(stderr, "worker failed: %s\n", qPrintable(worker->Msg));
            reported = true;
        };
        started = clock_type::now();
        worker->Start();
        run_until(probe, [&] { return reported && grid_rows() == int(rows); }, 300);
        const auto wake = started + std::chrono::milliseconds(5000);
        std::printf("run %d, threaded (TConnThread): open and report %.0f ms after the pause\n", run,
                    ms_between(wake, report_at));
        const auto pause = probe.between(probe.first(), wake);
        const auto open = probe.between(wake, probe.last());
        print("during the 5000 ms pause", pause);
        print("from the end of the pause to the report + 300 ms", open);
        worst_threaded = std::max(worst_threaded, open.max_ms);
        worst_pause = std::max(worst_pause, pause.max_ms);
        worst_turn = std::max(worst_turn, open.busiest_ms);

        // What the UI thread's share costs: the grid taking the snapshot
        // (re-linking the data source resets the grid at once on this
        // thread) and one full repaint of the window.
        DMMain->dsMSG->DataSet = nullptr;
        QElapsedTimer part;
        part.start();
        DMMain->dsMSG->DataSet = DMMain->qrMSG;
        const double reset_ms = part.nsecsElapsed() / 1e6;
        part.restart();
        const QPixmap shot = FrmVorlank->grab();
        const double paint_ms = shot.isNull() ? -1.0 : part.nsecsElapsed() / 1e6;
        std::printf("  of which: the grid's reset over %d rows %.2f ms, painting the whole window %.2f ms\n", grid_rows(),
                    reset_ms, paint_ms);

        DMMain->RetargetConnection(QString());
        // Direct: Button1 opens the same file on this thread.
        const auto clicked = clock_type::now() + std::chrono::milliseconds(50);
        QTimer::singleShot(50, FrmVorlank, [] { FrmVorlank->Button1Click(FrmVorlank->Button1); });
        run_until(probe, [&] { return grid_rows() == int(rows); }, 300);
        const auto direct = probe.between(clicked, probe.last());
        std::printf("run %d, direct (Button1) on the same file:\n", run);
        print("from the click to the grid + 300 ms", direct);
        std::printf("  ratio of the largest stalls, direct / threaded: %.0fx\n",
                    direct.max_ms / std::max(open.max_ms, 0.001));
    }
    std::printf("goal: largest stall during the threaded open <= 16 ms: %s (%.2f ms)\n",
                worst_threaded <= 16.0 ? "met" : "NOT met", worst_threaded);
    std::printf("  the most work in one turn of the loop during the open: %.2f ms; the largest stall while the worker "
                "only slept: %.2f ms\n",
                worst_turn, worst_pause);
    return 0;
}
