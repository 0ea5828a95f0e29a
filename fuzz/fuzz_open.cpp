// Opens the input as a database and reads every value of every table, with
// a cursor and in batches on several threads. Only jet::error may come out,
// and both ways must read the same rows and meet the same error; anything
// else (a crash, a sanitizer report, a hang, runaway memory) is a bug.
#include "jet/database.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The reader takes a path, so the input goes into an anonymous in-memory
// file reached through /proc.
class memory_file {
public:
    memory_file(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("fuzz.mdb", MFD_CLOEXEC))
    {
        std::size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    ~memory_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

std::size_t consume(const jet::value_view& v)
{
    return static_cast<std::size_t>(v.null) + static_cast<std::size_t>(v.integer) + v.bytes.size()
        + (v.real == v.real ? 1u : 0u);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    memory_file file(data, size);
    volatile std::size_t sink = 0;
    try {
        // The passwords of the protected seeds: ours, and that of the files
        // Access wrote.
        const auto open = [&](const char* password) {
            jet::open_options options;
            options.password = password;
            return jet::database::open(file.path(), options);
        };
        const auto db = [&] {
            try {
                return open("fuzz");
            } catch (const jet::error& e) {
                if (e.kind() != jet::error_kind::password_wrong)
                    throw;
            }
            return open("password");
        }();
        for (const auto& name : db.table_names(true)) {
            std::size_t cursor_rows = 0;
            std::string cursor_error;
            try {
                auto cursor = db.open_table(name);
                const std::size_t columns = cursor.columns().size();
                while (cursor.next()) {
                    for (std::size_t c = 0; c < columns; ++c)
                        sink = sink + consume(cursor.value(c));
                    ++cursor_rows;
                }
            } catch (const jet::error& e) {
                cursor_error = e.what();
            }
            std::string batch_error;
            try {
                // Batches of one page on three threads, so that even a small
                // input is split among them.
                jet::scan_options scan;
                scan.threads = 3;
                scan.pages_per_batch = 1;
                const jet::table_data all = db.read_table(name, scan);
                for (std::size_t r = 0; r < all.row_count(); ++r)
                    for (std::size_t c = 0; c < all.column_count(); ++c)
                        sink = sink + consume(all.value(r, c));
                sink = sink + all.memory_bytes() + static_cast<std::size_t>(all.find_column("id") + 1);
                if (all.row_count() != cursor_rows)
                    std::abort();
            } catch (const jet::error& e) {
                batch_error = e.what();
            }
            if (batch_error != cursor_error)
                std::abort();
        }
    } catch (const jet::error&) {
    }
    return 0;
}
