#include "staged_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace jetdb {
namespace {

namespace fs = std::filesystem;

constexpr int cleanup_signals[] = {SIGHUP, SIGINT, SIGTERM};

// What the signal handler reads: the hidden file's name, written before
// the flag is raised.
char staged_name[PATH_MAX];
std::atomic<bool> staged_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");
struct sigaction previous_actions[std::size(cleanup_signals)];
bool handlers_installed[std::size(cleanup_signals)];

extern "C" void remove_staged_and_die(int sig)
{
    // unlink and raise only: both are async-signal-safe.
    const int saved = errno;
    if (staged_armed.load())
        ::unlink(staged_name);
    // SA_RESETHAND put back the default action: raised again once this
    // returns, the signal ends the process as it would have.
    ::raise(sig);
    errno = saved;
}

// Blocks the signals that remove the file, while the file and its name
// for the handler are made or unmade.
class signals_held {
public:
    signals_held()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : cleanup_signals)
            sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t old_;
};

void install_handlers()
{
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i) {
        handlers_installed[i] = false;
        if (::sigaction(cleanup_signals[i], nullptr, &previous_actions[i]) != 0)
            continue;
        // A signal ignored by whoever started us stays ignored.
        if (!(previous_actions[i].sa_flags & SA_SIGINFO) && previous_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction a {};
        a.sa_handler = remove_staged_and_die;
        a.sa_flags = SA_RESETHAND;
        sigemptyset(&a.sa_mask);
        for (int s : cleanup_signals)
            sigaddset(&a.sa_mask, s);
        handlers_installed[i] = ::sigaction(cleanup_signals[i], &a, nullptr) == 0;
    }
}

void restore_handlers()
{
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i)
        if (handlers_installed[i])
            ::sigaction(cleanup_signals[i], &previous_actions[i], nullptr);
}

std::string reason(int err)
{
    return std::strerror(err);
}

fs::path folder_of(const fs::path& name)
{
    return name.has_parent_path() ? name.parent_path() : fs::path(".");
}

// "OUT: file exists" and its kin, as the checks before the work word them.
[[noreturn]] void refuse(const fs::path& name, const struct stat& there)
{
    if (!S_ISREG(there.st_mode))
        throw std::runtime_error(name.string() + ": not a regular file; it is left as it is");
    throw std::runtime_error(name.string() + ": file exists (use --force to replace it)");
}

} // namespace

staged_file::staged_file(const fs::path& final_name, mode_t mode) : final_(final_name)
{
    if (staged_armed.load())
        throw std::logic_error("staged_file: one at a time");
    const fs::path dir = folder_of(final_name);
    const std::string stem = (dir / ("." + final_name.filename().string() + ".")).string();
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);

    const signals_held held;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i)
            name += letters[pick(random)];
        if (name.size() >= sizeof staged_name) {
            err = ENAMETOOLONG;
            break;
        }
        // Created with its final mode: a chmod afterwards would leave a
        // moment in which others could open it.
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            path_ = std::move(name);
            break;
        }
        err = errno;
    }
    if (fd_ < 0)
        throw std::runtime_error(final_name.string() + ": cannot create a file in " + dir.string() + ": " + reason(err));
    std::memcpy(staged_name, path_.c_str(), path_.size() + 1);
    staged_armed.store(true);
    install_handlers();
}

staged_file::~staged_file()
{
    const signals_held held;
    if (fd_ >= 0)
        ::close(fd_);
    if (!placed_)
        ::unlink(path_.c_str());
    staged_armed.store(false);
    restore_handlers();
}

void staged_file::put_in_place(bool replace)
{
    if (::fsync(fd_) != 0)
        throw std::runtime_error(final_.string() + ": cannot write it to disk: " + reason(errno));
    place(replace);
    placed_ = true;
    staged_armed.store(false);
    const int d = ::open(folder_of(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

void staged_file::place(bool replace)
{
    const char* from = path_.c_str();
    const char* to = final_.c_str();
    const auto cannot = [&](int err) {
        return std::runtime_error(final_.string() + ": cannot put it in place: " + reason(err));
    };
    // A few rounds at most: each ends unless something comes or goes at
    // the final name between two steps.
    for (int round = 0; round < 8; ++round) {
        struct stat there {};
        if (::lstat(to, &there) == 0) {
            if (!replace || !S_ISREG(there.st_mode))
                refuse(final_, there);
            // A regular file, replaced whole in one step.
            if (::rename(from, to) != 0)
                throw cannot(errno);
            return;
        }
        if (errno != ENOENT)
            throw cannot(errno);

        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return;
        int err = errno;
        if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
            // A file system that cannot rename without replacing: a hard
            // link fails just as well on a name that is taken.
            if (::link(from, to) == 0) {
                ::unlink(from);
                return;
            }
            err = errno;
        }
        if (err != EEXIST)
            throw cannot(err);
        // Something appeared since the look above: see what it is.
    }
    throw cannot(EEXIST);
}

mode_t mode_no_wider_than(const fs::path& source)
{
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0) {
        if (st.st_mode & S_IRGRP)
            mode |= S_IRGRP | S_IWGRP;
        if (st.st_mode & S_IROTH)
            mode |= S_IROTH | S_IWOTH;
    }
    return mode;
}

} // namespace jetdb
