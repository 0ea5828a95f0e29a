#pragma once

// What the table benchmarks share: their command line, the demo file they
// read, the floor of reading a file's bytes, and the median of a series of
// timings.

#include "run_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// [--rows N] [--repeat R] [--dir D] [--keep]
struct table_args {
    std::size_t rows = 1000000;
    std::size_t repeat;
    std::string dir;  // where the demo files go; removed afterwards unless kept
    bool keep = false;
};

inline std::size_t parse_size(const char* text, const char* what)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!*text || *end || v == 0)
        throw std::runtime_error(std::string(what) + " needs a positive number");
    return static_cast<std::size_t>(v);
}

inline table_args parse_table_args(int argc, char** argv, const std::string& name, std::size_t repeat)
{
    table_args args{1000000, repeat, (std::filesystem::temp_directory_path() / name).string(), false};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            args.rows = parse_size(argv[++i], "--rows");
        else if (a == "--repeat" && i + 1 < argc)
            args.repeat = parse_size(argv[++i], "--repeat");
        else if (a == "--dir" && i + 1 < argc)
            args.dir = argv[++i];
        else if (a == "--keep")
            args.keep = true;
        else
            throw std::runtime_error("usage: " + name + " [--rows N] [--repeat R] [--dir D] [--keep]");
    }
    return args;
}

// The floor: the file's bytes read once, in large blocks, nothing else.
// Returns how many there were. The buffer starts on a page: the kernel's
// copy into one that does not start on a cache line is twice as slow or
// worse, and would make a floor that anything beats.
inline std::size_t read_whole_file(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    constexpr std::size_t size = 1 << 20;
    static const std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, size)),
                                                                    &std::free);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.get(), size);
        if (n < 0) {
            close(fd);
            throw std::runtime_error("cannot read " + path);
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    close(fd);
    return total;
}

template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The demo table of rows rows in file, written by jetdb unless there.
inline void make_demo(const std::string& jetdb, const std::string& file, std::size_t rows)
{
    if (std::filesystem::exists(file))
        return;
    std::printf("writing %s (%zu rows)\n", file.c_str(), rows);
    std::fflush(stdout);
    run_child({jetdb, "make-demo", file, "--rows", std::to_string(rows), "--seed", "1"});
}

} // namespace bench
