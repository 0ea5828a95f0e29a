#include "password.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace jetdb {
namespace {

// Longer than any password Access takes (255 characters of up to three
// bytes each in UTF-8); a longer first line is not a password.
constexpr std::size_t max_password_bytes = 1024;

// A buffer that is cleansed however the function that holds it ends.
struct line_buffer {
    std::array<char, max_password_bytes + 2> bytes{};
    std::size_t size = 0;
    ~line_buffer() { jet::cleanse_memory(bytes.data(), bytes.size()); }

    // The line so far, without its CR LF or LF.
    jet::secret_string line() const
    {
        std::size_t n = size;
        if (n > 0 && bytes[n - 1] == '\r')
            --n;
        return jet::secret_string(std::string_view(bytes.data(), n));
    }
};

// Reads up to the first LF (dropped) into b; false at end of input before
// any byte. Throws errno's reason.
bool read_line(int fd, line_buffer& b, bool* too_long)
{
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::strerror(errno));
        }
        if (n == 0)
            return any;
        any = true;
        if (c == '\n')
            return true;
        if (b.size == max_password_bytes + 1) {
            *too_long = true;
            continue;
        }
        b.bytes[b.size++] = c;
    }
}

// The terminal as it was before the echo went off, for the signal handler.
volatile sig_atomic_t restore_pending = 0;
struct termios saved_terminal {};
int terminal_fd = -1;

void restore_terminal()
{
    if (restore_pending) {
        ::tcsetattr(terminal_fd, TCSAFLUSH, &saved_terminal);
        restore_pending = 0;
    }
}

extern "C" void restore_and_raise(int signal)
{
    // tcsetattr is async-signal-safe; SA_RESETHAND has put back the default
    // action, which raising the signal again now takes.
    restore_terminal();
    ::raise(signal);
}

constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class echo_off {
public:
    explicit echo_off(int fd)
    {
        if (::tcgetattr(fd, &saved_terminal) != 0)
            throw std::runtime_error(std::string("cannot set up the terminal: ") + std::strerror(errno));
        terminal_fd = fd;
        struct sigaction action {};
        action.sa_handler = restore_and_raise;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < ending_signals.size(); ++i)
            ::sigaction(ending_signals[i], &action, &previous_[i]);
        struct termios quiet = saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        restore_pending = 1;
        if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
            const int e = errno;
            put_back();
            throw std::runtime_error(std::string("cannot turn off the terminal's echo: ") + std::strerror(e));
        }
    }
    ~echo_off() { put_back(); }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    void put_back()
    {
        restore_terminal();
        for (std::size_t i = 0; i < ending_signals.size(); ++i)
            ::sigaction(ending_signals[i], &previous_[i], nullptr);
    }
    std::array<struct sigaction, ending_signals.size()> previous_{};
};

void write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

jet::secret_string read_password_file(const std::string& path)
{
    const auto fail = [&](const std::string& why) -> std::runtime_error {
        return std::runtime_error(path + ": cannot read the password file: " + why);
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw fail(std::strerror(errno));
    line_buffer b;
    bool too_long = false;
    try {
        read_line(fd, b, &too_long);
    } catch (const std::runtime_error& e) {
        ::close(fd);
        throw fail(e.what());
    }
    ::close(fd);
    if (too_long)
        throw fail("its first line is longer than " + std::to_string(max_password_bytes) + " bytes");
    return b.line();
}

bool can_ask_for_password()
{
    return ::isatty(0) == 1;
}

jet::secret_string ask_for_password(const std::string& prompt)
{
    line_buffer b;
    bool too_long = false;
    bool got = false;
    {
        echo_off quiet(0);
        write_all(2, prompt);
        got = read_line(0, b, &too_long);
    }
    write_all(2, "\n");
    if (!got)
        throw std::runtime_error("no password was typed");
    if (too_long)
        throw std::runtime_error("the password typed is longer than " + std::to_string(max_password_bytes) + " bytes");
    return b.line();
}

} // namespace jetdb
