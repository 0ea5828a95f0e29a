#include "write/file.h"

#include "jet/error.h"
#include "file/crypto.h"
#include "file/format.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet::detail {

namespace {

constexpr std::size_t buffer_limit = 1u << 20;

std::string system_message(int code) { return std::strerror(code); }

} // namespace

output_file::output_file(std::filesystem::path target, bool overwrite, std::size_t page_size)
    : target_(std::move(target)), overwrite_(overwrite), page_size_(page_size)
{
    buffer_.reserve(buffer_limit);
    // Only a regular file is ever replaced. A symbolic link is refused, not
    // followed: what it names may lie in another folder, of another owner,
    // which the caller never named.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(error_kind::not_a_file, "is a directory");
        if (S_ISLNK(st.st_mode))
            fail(error_kind::not_a_file, "is a symbolic link");
        if (!S_ISREG(st.st_mode))
            fail(error_kind::not_a_file, "is not a regular file");
        if (!overwrite_)
            fail("file exists");
    }
    // The temporary file lives in the target's folder so that the final
    // rename stays on one file system; O_EXCL with a fresh name per try, and
    // mode 0666 so that the umask decides as for any new file.
    const auto folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%llx.%u", static_cast<long>(::getpid()),
                      stamp, attempt);
        auto candidate = folder / ("." + target_.filename().string() + suffix);
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = std::move(candidate);
            break;
        }
        if (errno != EEXIST)
            fail("cannot create a file in " + folder.string() + ": " + system_message(errno));
    }
    if (fd_ < 0)
        fail("cannot create a temporary file in " + folder.string());
}

output_file::~output_file() { discard(); }

void output_file::fail(const std::string& what) const
{
    throw error(target_.string() + ": " + what);
}

void output_file::fail(error_kind kind, const std::string& what) const
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(target_, ec);
    throw error(target_.string() + ": " + what, {kind, (ec ? target_ : absolute).string(), {}, {}, what});
}

void output_file::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

void output_file::write_page(std::uint32_t page, std::span<const std::uint8_t> data)
{
    if (fd_ < 0)
        fail("the file is closed");
    const bool follows = buffer_pages_ > 0 && page == buffer_first_ + buffer_pages_;
    if (!follows || buffer_.size() + page_size_ > buffer_limit) {
        flush();
        buffer_first_ = page;
    }
    const auto at = buffer_.size();
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    buffer_.resize(at + page_size_, 0);
    ++buffer_pages_;
    if (page_key_ != 0 && page != 0) {
        crypto::rc4_apply(page_key(page_key_, page), std::span<std::uint8_t>(buffer_.data() + at, page_size_));
    }
}

void output_file::flush()
{
    if (buffer_pages_ > 0)
        write_at(std::uint64_t{buffer_first_} * page_size_, buffer_.data(), buffer_.size());
    buffer_.clear();
    buffer_pages_ = 0;
}

void output_file::write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const auto n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write: " + system_message(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

void output_file::publish()
{
    flush();
    // On disk before it has the name: a crash must not leave a partial
    // database under it.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) {
        const int code = errno;
        discard();
        fail("cannot write: " + system_message(code));
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        fail("cannot write: " + system_message(errno));
    }
    fd_ = -1;
    if (overwrite_) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            fail("cannot replace the file: " + system_message(errno));
    } else {
        // Never replace a file that appeared while we were writing.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
            const int code = errno;
            if (code == EEXIST)
                fail("file exists");
            if (code != EINVAL && code != ENOSYS)
                fail("cannot create the file: " + system_message(code));
            // A file system without renameat2 flags: a hard link cannot
            // replace anything either.
            if (::link(temp_.c_str(), target_.c_str()) != 0)
                fail(errno == EEXIST ? std::string("file exists")
                                     : "cannot create the file: " + system_message(errno));
            ::unlink(temp_.c_str());
        }
    }
    temp_.clear();
}

} // namespace jet::detail
