/*
 * Sends finished blocks to a file descriptor, sizes a pipe to suit them, and reports columns of
 * unknown type on standard error. A failed write ends in output_error, while enlarge_pipe() gives
 * up silently, since a small pipe only costs speed.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace jetdb {

void fd_sink::write(const char* data, std::size_t size)
{
    while (size > 0) {
        // write may take only part of the block; the loop goes on from there.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw output_error("cannot write " + name_ + ": " + std::strerror(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void enlarge_pipe(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    // Sizes are halved down from the top but stop above the present one, so the pipe does not
    // shrink: at 64 KiB the last try is 128 KiB.
    const int now = ::fcntl(fd, F_GETPIPE_SZ);
    if (now < 0)
        return;
    // The writers' blocks are 1 MiB at most (the first, with the header).
    int size = 1 << 20;
    if (FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
        int most = 0;
        if (std::fscanf(limit, "%d", &most) == 1 && most > 0 && most < size)
            size = most;
        std::fclose(limit);
    }
    // Past the user's share of pipe memory the kernel refuses (EPERM):
    // then as much as it grants.
    for (; size > now; size /= 2)
        if (::fcntl(fd, F_SETPIPE_SZ, size) >= 0)
            return;
}

void note_unknown_types(std::string_view table, const std::vector<jet::column>& columns)
{
    static std::mutex lock;
    static std::set<std::pair<std::string, std::string>> noted;
    for (const jet::column& c : columns) {
        if (c.type != jet::column_type::unknown)
            continue;
        // The set is shared by all callers, so it is used under the lock; insertion fails for a
        // pair already noted.
        const std::lock_guard<std::mutex> hold(lock);
        if (!noted.emplace(std::string(table), c.name).second)
            continue;
        static constexpr char digits[] = "0123456789ABCDEF";
        const std::string line = "jetdb: table \"" + std::string(table) + "\", column \"" + c.name
            + "\": unknown type 0x" + digits[c.type_code >> 4] + digits[c.type_code & 0x0F]
            + ", written as its raw bytes\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

} // namespace jetdb
