// A large T_MSG into PostgreSQL, two ways side by side in one run:
// jetdb dump --dialect postgres piped into psql (the tables, the rows as
// COPY, the constraints, one transaction); and psql's own \copy of jetdb
// export's CSV into the same table made beforehand (the floor: PostgreSQL's
// loader, given the CSV and the table for free). The server is started here
// on a socket in the work folder, without fsync for both. Runs are
// interleaved; each goes into a new database. Prints medians and the ratio.
//
//   bench_jet_dump [--rows N] [--repeat R] [--dir D] [--keep]

#include "run_child.h"
#include "shell.h"
#include "table_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::run_child;
using bench::shell_quote;

// The newest PostgreSQL's programs, as Debian lays them out.
std::string server_bin()
{
    std::string best;
    int best_version = -1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string bin = (e.path() / "bin").string();
        const int version = std::atoi(e.path().filename().c_str());
        if (fs::exists(bin + "/initdb") && fs::exists(bin + "/pg_ctl") && fs::exists(bin + "/psql")
            && version > best_version) {
            best = bin;
            best_version = version;
        }
    }
    if (best.empty())
        throw std::runtime_error("needs the PostgreSQL server (Debian postgresql)");
    return best;
}

// The server refuses to run as root: it runs as nobody then.
std::vector<std::string> as_server(std::vector<std::string> argv)
{
    if (geteuid() != 0)
        return argv;
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

long count_rows(const std::string& psql, const std::string& db)
{
    return bench::shell_number(psql + " -t -A -d " + db + " -c 'SELECT count(*) FROM \"T_MSG\"'", "psql");
}

void shell(const std::string& cmd)
{
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("failed: " + cmd);
}

} // namespace

int main(int argc, char** argv)
try {
    const bench::table_args args = bench::parse_table_args(argc, argv, "bench_jet_dump", 5);
    const std::string bin = server_bin();
    fs::create_directories(args.dir);
    const std::string big = args.dir + "/t_msg_" + std::to_string(args.rows) + ".mdb";
    bench::make_demo(JETDB_BINARY, big, args.rows);
    const std::string csv = args.dir + "/t_msg.csv";
    shell(shell_quote(JETDB_BINARY) + " export " + shell_quote(big) + " T_MSG > " + shell_quote(csv));

    // The server's folders, which nobody must be able to enter when it runs
    // as nobody.
    const std::string server = args.dir + "/server";
    fs::remove_all(server);
    fs::create_directories(server + "/s");
    for (const std::string& d : {args.dir, server, server + "/s"})
        fs::permissions(d, fs::perms::all);
    const std::string data = server + "/data";
    run_child(as_server({bin + "/initdb", "-D", data, "-U", "postgres", "-A", "trust", "-E", "UTF8", "--no-locale",
                         "--no-sync"}));
    run_child(as_server({bin + "/pg_ctl", "-D", data, "-l", server + "/log", "-w", "-o",
                         "-k " + server + "/s -c listen_addresses= -F", "start"}));
    const std::string psql = shell_quote(bin + "/psql") + " -X -q -h " + shell_quote(server + "/s") + " -U postgres";
    // Stopped before its folder goes, and on the way out of an error.
    struct stop_server {
        std::vector<std::string> argv;
        bool stopped = false;
        void now()
        {
            if (!stopped)
                run_child(argv);
            stopped = true;
        }
        ~stop_server()
        {
            try {
                now();
            } catch (...) {
            }
        }
    } stop{as_server({bin + "/pg_ctl", "-D", data, "-m", "fast", "stop"}), false};

    std::vector<double> dump_ms, copy_ms;
    int n = 0;
    for (std::size_t r = 0; r < args.repeat; ++r) {
        const std::string a = "dump" + std::to_string(++n), b = "copy" + std::to_string(n);
        shell(psql + " -d postgres -c 'CREATE DATABASE " + a + "' -c 'CREATE DATABASE " + b + "'");
        shell(shell_quote(JETDB_BINARY) + " schema " + shell_quote(big) + " --dialect postgres --part tables | " + psql
              + " -d " + b);
        dump_ms.push_back(run_child({"/bin/bash", "-o", "pipefail", "-c",
                                     shell_quote(JETDB_BINARY) + " dump " + shell_quote(big) + " --dialect postgres | "
                                         + psql + " -d " + a})
                              .ms);
        copy_ms.push_back(
            run_child({"/bin/sh", "-c", psql + " -d " + b + " -c " + shell_quote("\\copy \"T_MSG\" from '" + csv + "' csv header")})
                .ms);
        for (const std::string& db : {a, b})
            if (count_rows(psql, db) != static_cast<long>(args.rows))
                throw std::runtime_error(db + " did not get " + std::to_string(args.rows) + " rows");
        shell(psql + " -d postgres -c 'DROP DATABASE " + a + "' -c 'DROP DATABASE " + b + "'");
    }

    std::printf("\n%zu rows of T_MSG (id Long, num Long, msg Text 255) into PostgreSQL, %zu interleaved runs each\n\n",
                args.rows, args.repeat);
    std::printf("%-34s %10s %10s %10s\n", "", "median ms", "min ms", "max ms");
    const auto line = [](const char* name, const std::vector<double>& ms) {
        std::printf("%-34s %10.1f %10.1f %10.1f\n", name, median(ms), *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()));
    };
    line("jetdb dump | psql", dump_ms);
    line("psql \\copy of jetdb's CSV (floor)", copy_ms);
    std::printf("\njetdb dump | psql / psql \\copy:  %.2f\n", median(dump_ms) / median(copy_ms));

    stop.now();
    fs::remove(csv);
    if (!args.keep) {
        fs::remove_all(server);
        fs::remove(big);
        std::error_code ignored;
        fs::remove(args.dir, ignored);
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_jet_dump: %s\n", e.what());
    return 1;
}
