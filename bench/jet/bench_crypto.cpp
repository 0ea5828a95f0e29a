// What encoding and encryption cost, in one run, interleaved, as medians:
//  - decoding every cell of a large RC4-encoded Jet 4 file (the database
//    key set) with RC4 from OpenSSL's legacy provider beside the engine's
//    own RC4 (JET_NO_OPENSSL_RC4, as the engine read such files before), and
//    beside the same file unencoded. Each run is a child process (this
//    program again, linked with the shared libcrypto as the window is), as
//    the choice of RC4 is made once per process;
//  - opening the encrypted ACE files that Access wrote with a wrong
//    password (one key derivation: 100,000 SHA-512 spins for agile AES),
//    beside opening them with the right one and opening an unencrypted file.
//
//   bench_jet_crypto [--rows N] [--repeat R] [--dir D] [--keep]

#include "jet/database.h"
#include "jet/demo.h"
#include "run_child.h"
#include "table_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct series {
    std::string name;
    std::function<void()> run;
    std::vector<double> ms;
    double median() const { return bench::median(ms); }
};

void print(const std::vector<series>& all)
{
    std::printf("%-44s %10s %10s %10s\n", "", "median ms", "min ms", "max ms");
    for (const series& s : all)
        std::printf("%-44s %10.2f %10.2f %10.2f\n", s.name.c_str(), s.median(),
                    *std::min_element(s.ms.begin(), s.ms.end()), *std::max_element(s.ms.begin(), s.ms.end()));
}

void measure(std::vector<series>& all, std::size_t repeat)
{
    for (series& s : all)
        s.run();  // warm the page cache and the binaries
    for (std::size_t r = 0; r < repeat; ++r)
        for (series& s : all) {
            const auto start = clock_type::now();
            s.run();
            s.ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        }
}

// Opens the file; a wrong password is what is expected of it.
void open_expecting(const std::string& file, const char* password, jet::error_kind expected)
{
    try {
        (void)jet::database::open(file, {password});
    } catch (const jet::error& e) {
        if (e.kind() == expected)
            return;
        throw;
    }
    if (expected != jet::error_kind::other)
        throw std::runtime_error(file + " opened with a wrong password");
}

// Touches every cell of every batch.
class cell_sum final : public jet::batch_consumer {
public:
    void begin(std::size_t) override {}
    void work(jet::row_batch&, std::size_t) override {}
    void done(jet::row_batch& rows, std::size_t) override { rows_ += rows.row_count(); }
    std::size_t rows() const { return rows_; }

private:
    std::size_t rows_ = 0;
};

// The child: scans T_MSG of the file on the given number of threads.
int scan_child(const char* file, const char* threads)
{
    const auto db = jet::database::open(file);
    cell_sum sum;
    jet::scan_options options;
    options.threads = static_cast<unsigned>(std::atoi(threads));
    db.scan_table("T_MSG", sum, options);
    return sum.rows() > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
try {
    if (argc == 4 && std::string(argv[1]) == "--scan")
        return scan_child(argv[2], argv[3]);
    const bench::table_args args = bench::parse_table_args(argc, argv, "bench_jet_crypto", 9);
    std::filesystem::create_directories(args.dir);
    const std::string plain = args.dir + "/plain_" + std::to_string(args.rows) + ".mdb";
    const std::string encoded = args.dir + "/encoded_" + std::to_string(args.rows) + ".mdb";
    if (!std::filesystem::exists(plain))
        jet::write_demo_database(plain, args.rows, 1);
    if (!std::filesystem::exists(encoded)) {
        jet::create_options o;
        o.database_key = 0x5A17C0DE;
        jet::write_demo_database(encoded, args.rows, 1, o);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto scan_of = [&](const std::string& file, bool own_rc4, const char* threads) {
        return [=] {
            if (own_rc4)
                ::setenv("JET_NO_OPENSSL_RC4", "1", 1);
            bench::run_child({self, "--scan", file, threads});
            ::unsetenv("JET_NO_OPENSSL_RC4");
        };
    };
    std::vector<series> reading = {
        {"decode, unencoded, 1 thread", scan_of(plain, false, "1"), {}},
        {"decode, RC4 from OpenSSL, 1 thread", scan_of(encoded, false, "1"), {}},
        {"decode, the engine's own RC4, 1 thread", scan_of(encoded, true, "1"), {}},
        {"decode, unencoded, all threads", scan_of(plain, false, "0"), {}},
        {"decode, RC4 from OpenSSL, all threads", scan_of(encoded, false, "0"), {}},
        {"decode, the engine's own RC4, all threads", scan_of(encoded, true, "0"), {}},
    };
    ::unsetenv("JET_NO_OPENSSL_RC4");
    measure(reading, args.repeat);
    std::printf("\nT_MSG of %zu rows (%.1f MB) decoded in a child process, %zu interleaved runs each\n\n", args.rows,
                static_cast<double>(std::filesystem::file_size(encoded)) / 1e6, args.repeat);
    print(reading);
    std::printf("\n1 thread: OpenSSL / own RC4 %.2f, OpenSSL / unencoded %.2f;  all threads: %.2f, %.2f\n",
                reading[1].median() / reading[2].median(), reading[1].median() / reading[0].median(),
                reading[4].median() / reading[5].median(), reading[4].median() / reading[3].median());

    const std::string fixtures = VORLANK_REALDATA_DIR;
    // Here RC4 is OpenSSL's, as in the window and jetdb.
    const std::string rc4 = fixtures + "/encryption-data-office-agile-4.2.accdb";
    const std::string agile = fixtures + "/encryption-data-office-agile-4.4.accdb";
    using k = jet::error_kind;
    std::vector<series> opening = {
        {"open unencrypted (Jet 4 demo)", [&] { open_expecting(plain, "", k::other); }, {}},
        {"open CryptoAPI RC4, wrong password", [&] { open_expecting(rc4, "wrong", k::password_wrong); }, {}},
        {"open CryptoAPI RC4, right password", [&] { open_expecting(rc4, "password", k::other); }, {}},
        {"open agile AES, no password", [&] { open_expecting(agile, "", k::password_required); }, {}},
        {"open agile AES, wrong password", [&] { open_expecting(agile, "wrong", k::password_wrong); }, {}},
        {"open agile AES, right password", [&] { open_expecting(agile, "password", k::other); }, {}},
    };
    measure(opening, args.repeat);
    std::printf("\nopening, in this process, %zu interleaved runs each\n\n", args.repeat);
    print(opening);
    std::printf("\nagile, wrong password / unencrypted open: %.0f\n", opening[4].median() / opening[0].median());
    if (!args.keep) {
        std::filesystem::remove(plain);
        std::filesystem::remove(encoded);
        std::error_code ignored;
        std::filesystem::remove(args.dir, ignored);
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_jet_crypto: %s\n", e.what());
    return 1;
}
