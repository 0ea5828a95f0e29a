#include "output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace jetdb {

void fd_sink::write(const char* data, std::size_t size)
{
    while (size > 0) {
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

} // namespace jetdb
