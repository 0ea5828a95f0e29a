// Start-up to the first paint of the main window, beside an empty Qt window,
// each timed as a child process from spawn to exit. A third program, the
// empty window with one Chinese label, shows how much of the difference is
// the font set-up that any window showing Chinese text pays.
//
//   bench_gui_startup [runs]     (default 15; medians are reported)
#include "spawn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

struct series {
    const char* label;
    const char* program;
    std::vector<double> seconds;

    double median() const
    {
        auto v = seconds;
        std::sort(v.begin(), v.end());
        const auto n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    void print() const
    {
        std::printf("  %-28s %7.1f ms  (min %.1f, max %.1f)\n", label, median() * 1e3,
                    *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                    *std::max_element(seconds.begin(), seconds.end()) * 1e3);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    try {
        const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
        series all[] = {{"vorlank window", FIRST_PAINT_VORLANK, {}},
                        {"empty Qt window", FIRST_PAINT_EMPTY, {}},
                        {"empty window + Chinese label", FIRST_PAINT_TEXT, {}}};
        // One of each first, untimed, so that all start from warm caches.
        for (auto& s : all)
            bench::time_child({s.program});
        for (int i = 0; i < runs; ++i)
            for (int k = 0; k < 3; ++k) {
                // Rotate the order so that none always runs first.
                auto& s = all[(i + k) % 3];
                s.seconds.push_back(bench::time_child({s.program}));
            }
        std::printf("start-up to first paint, median of %d runs\n", runs);
        for (const auto& s : all)
            s.print();
        const double ratio = all[0].median() / all[2].median();
        std::printf("  ratio to the empty window     %6.2f\n", all[0].median() / all[1].median());
        std::printf("  ratio to the labelled window  %6.2f    (goal <= 1.20: %s)\n", ratio, ratio <= 1.2 ? "met" : "NOT met");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_gui_startup: %s\n", e.what());
        return 1;
    }
}
