#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

// The benchmarks' setup and checks through /bin/sh; never timed.
namespace bench {

inline std::string shell_quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The number that cmd prints first, or -1 where it prints none; throws when
// the command (named by what) cannot start.
inline long shell_number(const std::string& cmd, const std::string& what)
{
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + what);
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1)
        n = -1;
    pclose(p);
    return n;
}

} // namespace bench
