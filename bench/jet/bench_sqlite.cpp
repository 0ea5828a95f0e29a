// A large T_MSG into a new SQLite file, three ways side by side in one run:
// jetdb sqlite; sqlite3's own .import of jetdb export's CSV into the same
// table (the floor: SQLite's own loader, given the CSV for free); and the
// mdbtools pipeline (mdb-schema FILE sqlite | sqlite3 OUT, then mdb-export
// -I sqlite FILE T_MSG | sqlite3 OUT). Runs are interleaved; each starts
// from no OUT. Prints medians, the two ratios and jetdb's peak memory for
// two table sizes.
//
//   bench_jet_sqlite [--rows N] [--repeat R] [--dir D] [--keep]

#include "run_child.h"
#include "shell.h"
#include "table_bench.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

using bench::median;
using bench::run_child;
using bench::shell_quote;

struct series {
    std::string name;
    std::string out;  // removed before each run
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<long> kib;
};

long count_rows(const std::string& db)
{
    return bench::shell_number(shell_quote(SQLITE3) + " " + shell_quote(db) + " 'SELECT count(*) FROM T_MSG'",
                               "sqlite3");
}

} // namespace

int main(int argc, char** argv)
try {
    const bench::table_args args = bench::parse_table_args(argc, argv, "bench_jet_sqlite", 3);
    const std::size_t rows = args.rows;
    const std::string& dir = args.dir;
    for (const char* tool : {SQLITE3, MDB_EXPORT, MDB_SCHEMA})
        if (!std::filesystem::exists(tool))
            throw std::runtime_error(std::string("needs sqlite3 and mdbtools (") + tool + " is missing)");
    std::filesystem::create_directories(dir);

    const std::string big = dir + "/t_msg_" + std::to_string(rows) + ".mdb";
    const std::size_t small_rows = std::max<std::size_t>(rows / 10, 1);
    const std::string small = dir + "/t_msg_" + std::to_string(small_rows) + ".mdb";
    bench::make_demo(JETDB_BINARY, big, rows);
    bench::make_demo(JETDB_BINARY, small, small_rows);
    const std::string csv = dir + "/t_msg.csv";
    {
        const std::string cmd = shell_quote(JETDB_BINARY) + " export " + shell_quote(big) + " T_MSG > " + shell_quote(csv);
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("jetdb export failed");
    }

    // .import gets the table jetdb sqlite makes and SQLite's fastest
    // settings; the pipeline gets mdb-schema's table.
    const std::string import_db = dir + "/import.db", jetdb_db = dir + "/jetdb.db", mdb_db = dir + "/mdbtools.db";
    std::vector<series> all = {
        {"jetdb sqlite", jetdb_db, {JETDB_BINARY, "sqlite", big, jetdb_db}, {}, {}},
        {"sqlite3 .import (floor)",
         import_db,
         {SQLITE3, import_db, "-cmd", "PRAGMA journal_mode = OFF", "-cmd", "PRAGMA synchronous = OFF", "-cmd",
          "CREATE TABLE \"T_MSG\" (\"id\" INTEGER, \"num\" INTEGER, \"msg\" TEXT)", ".import --csv --skip 1 " + csv + " T_MSG"},
         {},
         {}},
        {"mdbtools pipeline",
         mdb_db,
         {"/bin/sh", "-c",
          shell_quote(MDB_SCHEMA) + " " + shell_quote(big) + " sqlite | " + shell_quote(SQLITE3) + " " + shell_quote(mdb_db)
              + " && " + shell_quote(MDB_EXPORT) + " -I sqlite " + shell_quote(big) + " T_MSG | " + shell_quote(SQLITE3)
              + " " + shell_quote(mdb_db)},
         {},
         {}},
    };
    for (std::size_t r = 0; r < args.repeat; ++r) {
        for (series& s : all) {
            std::filesystem::remove(s.out);
            const bench::child_result x = run_child(s.argv);
            s.ms.push_back(x.ms);
            s.kib.push_back(x.peak_kib);
        }
    }
    for (const series& s : all)
        if (count_rows(s.out) != static_cast<long>(rows))
            throw std::runtime_error(s.name + " did not write " + std::to_string(rows) + " rows");

    std::printf("\n%zu rows of T_MSG (id Long, num Long, msg Text 255) into a new SQLite file, "
                "%zu interleaved runs each\n\n",
                rows, args.repeat);
    std::printf("%-26s %10s %10s %10s %12s\n", "", "median ms", "min ms", "max ms", "peak RSS MB");
    for (const series& s : all)
        std::printf("%-26s %10.1f %10.1f %10.1f %12.1f\n", s.name.c_str(), median(s.ms),
                    *std::min_element(s.ms.begin(), s.ms.end()), *std::max_element(s.ms.begin(), s.ms.end()),
                    static_cast<double>(*std::max_element(s.kib.begin(), s.kib.end())) / 1024.0);
    const double jetdb_ms = median(all[0].ms), import_ms = median(all[1].ms), mdb_ms = median(all[2].ms);
    std::printf("\njetdb sqlite / sqlite3 .import:    %.2f; goal at most 1.00: %s\n", jetdb_ms / import_ms,
                jetdb_ms <= import_ms ? "met" : "NOT met");
    std::printf("jetdb sqlite / mdbtools pipeline:  %.3f (%.1fx faster)\n", jetdb_ms / mdb_ms, mdb_ms / jetdb_ms);

    // Peak memory must not follow the number of rows.
    std::vector<long> small_kib, big_kib;
    for (int r = 0; r < 3; ++r) {
        std::filesystem::remove(jetdb_db);
        small_kib.push_back(run_child({JETDB_BINARY, "sqlite", small, jetdb_db}).peak_kib);
        std::filesystem::remove(jetdb_db);
        big_kib.push_back(run_child({JETDB_BINARY, "sqlite", big, jetdb_db}).peak_kib);
    }
    const double small_mb = static_cast<double>(median(small_kib)) / 1024.0;
    const double big_mb = static_cast<double>(median(big_kib)) / 1024.0;
    std::printf("\njetdb sqlite peak RSS: %.1f MB for %zu rows, %.1f MB for %zu rows (x%.2f for x%.0f rows)\n",
                small_mb, small_rows, big_mb, rows, big_mb / small_mb,
                static_cast<double>(rows) / static_cast<double>(small_rows));

    for (const series& s : all)
        std::filesystem::remove(s.out);
    std::filesystem::remove(csv);
    if (!args.keep) {
        std::filesystem::remove(big);
        std::filesystem::remove(small);
        std::error_code ignored;
        std::filesystem::remove(dir, ignored);
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_jet_sqlite: %s\n", e.what());
    return 1;
}
