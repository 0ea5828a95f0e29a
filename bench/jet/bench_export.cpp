// Reading every row of a large T_MSG table, four ways side by side in one
// run: jetdb export on every core and on one thread (CSV, then JSON Lines), mdb-export (the
// reference reader), and reading the file's bytes alone (the floor), beside
// cat of the file; then the export on 2, 4 and 8 threads for its speed-up
// over one. Each is a child process writing to
// /dev/null; the runs are interleaved so that a change in the machine's load
// touches all three alike. Prints medians, ratios and each child's peak
// resident memory, then jetdb's peak memory for tables of different sizes.
//
//   bench_jet_export [--rows N] [--repeat R] [--dir D] [--keep]

#include "jet/processors.h"
#include "run_child.h"
#include "table_bench.h"


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

using bench::run_child;

std::string self_path;

using bench::median;

struct series {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<long> kib;
};

} // namespace

int main(int argc, char** argv)
try {
    // The floor, as a child like the others.
    if (argc == 3 && std::strcmp(argv[1], "--read-only") == 0)
        return bench::read_whole_file(argv[2]) > 0 ? 0 : 1;
    self_path = std::filesystem::canonical("/proc/self/exe").string();

    const bench::table_args args = bench::parse_table_args(argc, argv, "bench_jet_export", 7);
    const std::size_t rows = args.rows, repeat = args.repeat;
    const std::string& dir = args.dir;
    const bool keep = args.keep;
    if (!std::filesystem::exists(MDB_EXPORT))
        throw std::runtime_error("mdb-export (mdbtools) is needed");
    std::filesystem::create_directories(dir);

    const std::string big = dir + "/t_msg_" + std::to_string(rows) + ".mdb";
    const std::size_t small_rows = std::max<std::size_t>(rows / 10, 1);
    const std::string small = dir + "/t_msg_" + std::to_string(small_rows) + ".mdb";
    bench::make_demo(JETDB_BINARY, big, rows);
    bench::make_demo(JETDB_BINARY, small, small_rows);

    std::vector<series> all = {
        {"jetdb export", {JETDB_BINARY, "export", big, "T_MSG"}, {}, {}},
        {"mdb-export", {MDB_EXPORT, big, "T_MSG"}, {}, {}},
        {"jetdb export --threads 1", {JETDB_BINARY, "export", big, "T_MSG", "--threads", "1"}, {}, {}},
        {"read the file (floor)", {self_path, "--read-only", big}, {}, {}},
        {"cat", {CAT, big}, {}, {}},
        {"jetdb export jsonl", {JETDB_BINARY, "export", big, "T_MSG", "--format", "jsonl"}, {}, {}},
        {"jetdb jsonl --threads 1", {JETDB_BINARY, "export", big, "T_MSG", "--format", "jsonl", "--threads", "1"}, {}, {}},
    };
    // How the export scales: on 2, 4 and 8 threads, below the cores.
    const unsigned cores = jet::available_processors();
    const std::size_t scaling_from = all.size();
    for (const unsigned n : {2u, 4u, 8u})
        if (n < cores)
            all.push_back({"jetdb export --threads " + std::to_string(n),
                           {JETDB_BINARY, "export", big, "T_MSG", "--threads", std::to_string(n)}, {}, {}});
    for (series& s : all)
        run_child(s.argv);  // warm the page cache and the binaries
    for (std::size_t r = 0; r < repeat; ++r) {
        for (series& s : all) {
            const bench::child_result x = run_child(s.argv);
            s.ms.push_back(x.ms);
            s.kib.push_back(x.peak_kib);
        }
    }

    const auto size = std::filesystem::file_size(big);
    std::printf("\n%zu rows of T_MSG (id Long, num Long, msg Text 255), file of %.1f MB, "
                "%zu interleaved runs each, output to /dev/null\n\n",
                rows, size / 1e6, repeat);
    std::printf("%-24s %10s %10s %10s %12s %14s\n", "", "median ms", "min ms", "max ms", "peak RSS MB", "rows/s");
    for (const series& s : all) {
        const double m = median(s.ms);
        std::printf("%-24s %10.1f %10.1f %10.1f %12.1f %14.0f\n", s.name.c_str(), m,
                    *std::min_element(s.ms.begin(), s.ms.end()), *std::max_element(s.ms.begin(), s.ms.end()),
                    static_cast<double>(*std::max_element(s.kib.begin(), s.kib.end())) / 1024.0,
                    static_cast<double>(rows) / (m / 1000.0));
    }
    const double jetdb_ms = median(all[0].ms);
    const double mdb_ms = median(all[1].ms);
    const double one_ms = median(all[2].ms);
    const double floor_ms = median(all[3].ms);
    const double ratio = jetdb_ms / mdb_ms;
    // On all cores: at most 0.03 of mdb-export's time from 4 cores up, 0.06
    // on 2 or 3, and the single thread's 0.100 on one.
    const double goal = cores >= 4 ? 0.03 : cores >= 2 ? 0.06 : 0.1;
    std::printf("\njetdb / mdb-export:            %.3f (%.1fx faster); goal on %u cores at most %.3f: %s\n", ratio,
                mdb_ms / jetdb_ms, cores, goal, ratio <= goal ? "met" : "NOT met");
    std::printf("jetdb --threads 1 / mdb-export: %.3f; goal at most 0.100: %s\n", one_ms / mdb_ms,
                one_ms / mdb_ms <= 0.1 ? "met" : "NOT met");
    const double cat_ms = median(all[4].ms);
    std::printf("jetdb / floor: %.2f;  jetdb --threads 1 / floor: %.2f;  speed-up on %u cores: %.1fx\n",
                jetdb_ms / floor_ms, one_ms / floor_ms, cores, one_ms / jetdb_ms);
    std::printf("jetdb / cat: %.2f;  jetdb --threads 1 / cat: %.2f;  floor / cat: %.2f\n", jetdb_ms / cat_ms,
                one_ms / cat_ms, floor_ms / cat_ms);
    // JSON Lines goes through the same batches: its cost beside CSV's is
    // the longer text (the keys on every row) and its escapes.
    std::printf("jsonl / csv: %.2f on all cores, %.2f on one thread\n", median(all[5].ms) / jetdb_ms,
                median(all[6].ms) / one_ms);
    std::printf("speed-up over one thread:");
    for (std::size_t k = scaling_from; k < all.size(); ++k)
        std::printf(" %s %.2fx;", all[k].argv.back().c_str(), one_ms / median(all[k].ms));
    std::printf(" %u %.2fx\n", cores, one_ms / jetdb_ms);

    // Peak memory must not follow the number of rows.
    std::vector<long> small_kib;
    std::vector<long> big_kib;
    for (int r = 0; r < 3; ++r) {
        small_kib.push_back(run_child({JETDB_BINARY, "export", small, "T_MSG"}).peak_kib);
        big_kib.push_back(run_child({JETDB_BINARY, "export", big, "T_MSG"}).peak_kib);
    }
    const double small_mb = static_cast<double>(median(small_kib)) / 1024.0;
    const double big_mb = static_cast<double>(median(big_kib)) / 1024.0;
    std::printf("\njetdb export peak RSS: %.1f MB for %zu rows, %.1f MB for %zu rows (x%.2f for x%.0f rows)\n",
                small_mb, small_rows, big_mb, rows, big_mb / small_mb,
                static_cast<double>(rows) / static_cast<double>(small_rows));

    if (!keep) {
        std::filesystem::remove(big);
        std::filesystem::remove(small);
        std::error_code ignored;
        std::filesystem::remove(dir, ignored);  // only if nothing else is there
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_jet_export: %s\n", e.what());
    return 1;
}
