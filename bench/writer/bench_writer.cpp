// Writing the demo table: how long database_writer takes for N rows of
// T_MSG (make-demo's data), against writing the same number of bytes with
// plain write() calls and one fdatasync(), as the writer ends, the floor of
// any writer. Also peak memory.
//
//   bench_jet_writer [ROWS=1000000] [RUNS=5]

#include "jet/demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double seconds(F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peak_kib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_jet_writer." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "demo.mdb";
    const auto floor_file = dir / "floor.bin";

    std::vector<double> writer_times;
    std::vector<double> floor_times;
    const long before = peak_kib();
    for (int r = 0; r < runs; ++r) {
        std::filesystem::remove(file);
        writer_times.push_back(seconds([&] { jet::write_demo_database(file, rows, 42, {}); }));
    }
    const long after = peak_kib();
    const auto size = std::filesystem::file_size(file);

    // The floor: the same number of bytes, written in 1 MiB blocks.
    std::vector<char> block(1 << 20, 'x');
    for (int r = 0; r < runs; ++r) {
        std::filesystem::remove(floor_file);
        floor_times.push_back(seconds([&] {
            const int fd = ::open(floor_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (std::uintmax_t left = size; left > 0;) {
                const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
                if (::write(fd, block.data(), n) != static_cast<ssize_t>(n))
                    std::exit(1);
                left -= n;
            }
            ::fdatasync(fd);
            ::close(fd);
        }));
    }
    std::filesystem::remove_all(dir);

    const double w = median(writer_times);
    const double f = median(floor_times);
    std::printf("rows %zu, file %.1f MiB, median of %d runs\n", rows, static_cast<double>(size) / (1 << 20), runs);
    std::printf("database_writer (make-demo data)  %8.3f s  %6.0f ns/row\n", w, w * 1e9 / static_cast<double>(rows));
    std::printf("write()+fdatasync of as many bytes %6.3f s\n", f);
    std::printf("writer / floor                    %8.1fx\n", w / f);
    std::printf("peak memory                       %8ld KiB (%ld KiB before writing)\n", after, before);
    return 0;
}
