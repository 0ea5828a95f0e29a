// Decoding every cell of a large T_MSG without formatting it, on one thread
// and on all of them, beside reading the file's bytes alone and beside
// jetdb export of the same file (a child process writing to /dev/null), all
// in one run, interleaved. The figures are medians with their ranges.
//
//   bench_jet_decode [--rows N] [--repeat R] [--dir D] [--keep]

#include "jet/database.h"
#include "jet/processors.h"
#include "jet/demo.h"
#include "run_child.h"
#include "table_bench.h"


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Keeps fractions of a millisecond, which the short runs on small tables need.
double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Touches every cell, so that nothing is left undone.
class cell_sum final : public jet::batch_consumer {
public:
    // One sum for each slot, set to zero before the slots are used, so that work can index sums_
    // without a check.
    void begin(std::size_t slot_count) override { sums_.assign(slot_count, 0); }
    void work(jet::row_batch& rows, std::size_t slot) override
    {
        // Adds up in a local and writes to sums_ once per batch, as neighbouring slots may share a
        // cache line and slow each other down.
        std::size_t s = 0;
        for (std::size_t c = 0; c < rows.column_count(); ++c) {
            const jet::column_values& v = rows.values(c);
            // Adds the lengths of the column's buffers; no value is turned into text.
            s += v.present.size() + v.narrow.size() + v.arena.size() + v.ends.size();
        }
        sums_[slot] += s;
    }
    // The row count that scan returns comes from here, not from work. rows_ is a plain counter, so
    // calls to done must not overlap.
    void done(jet::row_batch& rows, std::size_t) override { rows_ += rows.row_count(); }
    std::size_t rows() const { return rows_; }

private:
    std::vector<std::size_t> sums_;
    std::size_t rows_ = 0;
};

// Every value through the cursor, one call per cell.
std::size_t cursor_read(const jet::database& db)
{
    auto cursor = db.open_table("T_MSG");
    // Asked for once, so that the loop over the cells does not pay for it on each row.
    const std::size_t columns = cursor.columns().size();
    std::size_t rows = 0, sum = 0;
    while (cursor.next()) {
        for (std::size_t c = 0; c < columns; ++c) {
            const jet::value_view v = cursor.value(c);
            // The cast makes negative integers wrap around, which does no harm, as the sum has no
            // meaning of its own.
            sum += static_cast<std::size_t>(v.integer) + v.bytes.size();
        }
        ++rows;
    }
    // The result depends on sum, so the compiler cannot drop the reads as unused. The row count
    // comes back unless the sum is exactly 1.
    return sum == 1 ? 0 : rows;
}

// Each call has its own cell_sum, so the count starts from zero in every run. main passes 0
// threads for the series on all cores.
std::size_t scan(const jet::database& db, unsigned threads)
{
    cell_sum sum;
    jet::scan_options options;
    options.threads = threads;
    db.scan_table("T_MSG", sum, options);
    return sum.rows();
}

using bench::run_child;

// One line of the report. ms stays empty until the timed rounds, and median and the ranges need at
// least one entry.
struct series {
    std::string name;
    std::function<void()> run;
    std::vector<double> ms;

    double median() const { return bench::median(ms); }
};

} // namespace

int main(int argc, char** argv)
try {
    const bench::table_args args = bench::parse_table_args(argc, argv, "bench_jet_decode", 9);
    const std::size_t rows = args.rows, repeat = args.repeat;
    const std::string& dir = args.dir;
    const bool keep = args.keep;
    std::filesystem::create_directories(dir);
    // The row count is part of the name, so a file kept from a run of another size is not taken
    // for this one.
    const std::string file = dir + "/t_msg_" + std::to_string(rows) + ".mdb";
    if (!std::filesystem::exists(file)) {
        std::printf("writing %s (%zu rows)\n", file.c_str(), rows);
        std::fflush(stdout);
        jet::write_demo_database(file, rows, 1);
    }

    // Opened once, outside the timed runs: the decode and cursor series leave out the opening,
    // while the jetdb children pay for it and for their own start.
    const jet::database db = jet::database::open(file);
    const unsigned cores = jet::available_processors();
    // A wrong count throws out of the series and ends the program with 1, so no figures are
    // printed for an incomplete read.
    const auto check = [&](std::size_t got) {
        if (got != rows)
            throw std::runtime_error("read " + std::to_string(got) + " rows, not " + std::to_string(rows));
    };
    // The figures below pick series by position (0 floor, 1 one thread, 2 all threads, 3 cursor, 5
    // jetdb export), so a new one belongs at the end.
    std::vector<series> all = {
        {"read the file (floor)", [&] { (void)bench::read_whole_file(file); }, {}},
        {"decode, 1 thread", [&] { check(scan(db, 1)); }, {}},
        {"decode, " + std::to_string(cores) + " threads", [&] { check(scan(db, 0)); }, {}},
        {"cursor, a call per cell", [&] { check(cursor_read(db)); }, {}},
        {"jetdb export --threads 1", [&] { run_child({JETDB_BINARY, "export", file, "T_MSG", "--threads", "1"}); }, {}},
        {"jetdb export", [&] { run_child({JETDB_BINARY, "export", file, "T_MSG"}); }, {}},
    };
    for (series& s : all)
        s.run();  // warm the page cache and the binaries
    // Each round runs every series once, so a slow spell of the machine is spread over them
    // instead of falling on one.
    for (std::size_t r = 0; r < repeat; ++r)
        for (series& s : all) {
            const auto start = clock_type::now();
            s.run();
            s.ms.push_back(ms_since(start));
        }

    std::printf("\n%zu rows of T_MSG, file of %.1f MB, %zu interleaved runs each, %u hardware threads\n\n", rows,
                static_cast<double>(std::filesystem::file_size(file)) / 1e6, repeat, cores);
    // Milliseconds times 1e6 are nanoseconds: 50 ms for 1,000,000 rows is 50 ns a row.
    std::printf("%-28s %10s %10s %10s %10s\n", "", "median ms", "min ms", "max ms", "ns/row");
    for (const series& s : all)
        std::printf("%-28s %10.1f %10.1f %10.1f %10.1f\n", s.name.c_str(), s.median(),
                    *std::min_element(s.ms.begin(), s.ms.end()), *std::max_element(s.ms.begin(), s.ms.end()),
                    s.median() * 1e6 / static_cast<double>(rows));
    const double floor_ms = all[0].median(), one = all[1].median(), many = all[2].median();
    // The goal grows with the table, at 60 ms per million rows: 500,000 rows get 30 ms.
    const double goal_ms = 60.0 * static_cast<double>(rows) / 1e6;
    std::printf("\ndecode on 1 thread: %.1f ms for %zu rows; goal at most %.0f ms: %s\n", one, rows, goal_ms,
                one <= goal_ms ? "met" : "NOT met");
    // The speed-up divides the one-thread median by that of all threads: 48 ms against 8 ms prints
    // 6.0x.
    std::printf("decode 1 thread / floor: %.2f;  %u threads / floor: %.2f;  speed-up on %u threads: %.1fx\n",
                one / floor_ms, cores, many / floor_ms, cores, one / many);
    std::printf("cursor / decode on 1 thread: %.2f;  jetdb export / decode on 1 thread: %.2f\n", all[3].median() / one,
                all[5].median() / one);
    // The folder goes only if it is empty; with other files in it the removal fails, and the error
    // is dropped.
    if (!keep) {
        std::filesystem::remove(file);
        std::error_code ignored;
        std::filesystem::remove(dir, ignored);
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_jet_decode: %s\n", e.what());
    return 1;
}
