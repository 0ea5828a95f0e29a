// The first command on a large T_MSG: from the click to the grid showing
// every row, beside `jetdb export` of the same file to /dev/null; and the
// memory the loaded rows take beside the file's size.
//
//   bench_gui_click [rows] [runs]     (defaults 1000000 and 5; medians)
#include "TApplication.h"
#include "spawn.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <jet/demo.h>
#include <jet/table_data.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Takes the vector by value, so the sort leaves the caller's run order alone. An even count
// averages the middle two: {5, 1, 3, 2} sorts to 1, 2, 3, 5 and gives 2.5. The vector must not be
// empty; main ensures that by doing at least one run.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The first two fields of statm are the total and the resident size, both counted in pages, hence
// the multiplication by the page size. If the file cannot be read, the result is 0.
long long resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char* argv[])
{
    // atol gives 0 for text that is not a number, so such an argument ends up as 1 row.
    const long rows = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000000L;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    TApplication app(argc, argv);
    Application->Initialize();
    // Nobody is there to answer an error box, so an error ends the benchmark with its text on
    // stderr.
    Application->SetErrorBoxHook([](const QString& m) {
        std::fprintf(stderr, "bench_gui_click: %s\n", qPrintable(m));
        std::exit(1);
    });

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "bench_gui_click: no temporary folder\n");
        return 1;
    }
    jet::write_demo_database("test.mdb", static_cast<std::size_t>(rows), 1);
    const auto file_size = static_cast<double>(std::filesystem::file_size("test.mdb"));
    const std::string file = QDir::current().absoluteFilePath("test.mdb").toStdString();

    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    // The window's first showing is handled here, so that its cost stays out of the first timed
    // click.
    FrmVorlank->show();
    QCoreApplication::processEvents();

    std::vector<double> click, exported;
    double snapshot_bytes = 0, rss_delta = 0;
    for (int i = 0; i < runs; ++i) {
        // Start each click from an empty grid, as after start-up.
        DMMain->RetargetConnection(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=none.mdb"));
        QCoreApplication::processEvents();
        const long long rss_before = resident_bytes();

        const auto start = std::chrono::steady_clock::now();
        // click() runs the button's handlers before it returns; processEvents then delivers the
        // events they left queued, so repainting counts in the time too.
        FrmVorlank->Button1->click();
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        // Checked after the clock has stopped. A short or unfinished load would otherwise pass for
        // a fast one.
        if (FrmVorlank->DBGrid1->model()->rowCount() != rows) {
            std::fprintf(stderr, "bench_gui_click: the grid shows %d rows, not %ld\n",
                         FrmVorlank->DBGrid1->model()->rowCount(), rows);
            return 1;
        }
        click.push_back(std::chrono::duration<double>(end - start).count());
        // Only the first load is measured for memory: later ones can reuse pages the process
        // already holds, which would hide the growth.
        if (i == 0) {
            rss_delta = static_cast<double>(resident_bytes() - rss_before);
            snapshot_bytes = static_cast<double>(DMMain->qrMSG->Snapshot().data->memory_bytes());
        }
        // The export runs in the same round as the click, so a change in the machine's load
        // touches both.
        exported.push_back(bench::time_child({JETDB_PATH, "export", file, "T_MSG"}));
    }

    const double c = median(click), e = median(exported);
    std::printf("T_MSG of %ld rows, file %.1f MiB; median of %d runs\n", rows, mib(file_size), runs);
    std::printf("  click to grid      %8.1f ms  (min %.1f)\n", c * 1e3, *std::min_element(click.begin(), click.end()) * 1e3);
    std::printf("  jetdb export       %8.1f ms  (min %.1f)\n", e * 1e3,
                *std::min_element(exported.begin(), exported.end()) * 1e3);
    // A click of 300 ms beside an export of 400 ms gives 0.75, which meets the goal.
    std::printf("  ratio              %8.2f    (goal <= 1.00: %s)\n", c / e, c / e <= 1.0 ? "met" : "NOT met");
    std::printf("  snapshot           %8.1f MiB (table_data::memory_bytes)\n", mib(snapshot_bytes));
    std::printf("  resident growth    %8.1f MiB (first load)\n", mib(rss_delta));
    std::printf("  snapshot / file    %8.2f    (goal <= 1.00: %s)\n", snapshot_bytes / file_size,
                snapshot_bytes <= file_size ? "met" : "NOT met");
    std::printf("  resident / file    %8.2f\n", rss_delta / file_size);
    // Comes before the return, thus ahead of the destructors of dir, which deletes the folder with
    // test.mdb, and of app.
    Application->DestroyComponents();
    return 0;
}
