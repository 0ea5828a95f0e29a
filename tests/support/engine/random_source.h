#pragma once

// The tests' one source of random numbers: SplitMix64 from a seed, so that
// every run draws the same cases.

#include <cstdint>

namespace test_support {

// SplitMix64's mixing step: also a good hash of one number.
inline std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class random_source {
public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        const std::uint64_t z = mix(state_);
        state_ += 0x9E3779B97F4A7C15ull;
        return z;
    }
    // From 0 to n - 1.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    std::int64_t between(std::int64_t lo, std::int64_t hi)  // inclusive
    {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool one_in(int n) { return next() % static_cast<std::uint64_t>(n) == 0; }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_;
};

} // namespace test_support
