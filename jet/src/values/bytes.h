#pragma once

// Little-endian access to bytes whose range the caller has already checked,
// and the wording of the reader's error messages.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace jet::detail::reading {

using bytes = std::span<const std::uint8_t>;

inline std::uint16_t u16(bytes b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t u32(bytes b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
        | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::uint64_t u64(bytes b, std::size_t at)
{
    return static_cast<std::uint64_t>(u32(b, at)) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}

inline double f64(bytes b, std::size_t at)
{
    const std::uint64_t bits = u64(b, at);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline float f32(bytes b, std::size_t at)
{
    const std::uint32_t bits = u32(b, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// True when [at, at + length) lies inside a range of size bytes.
inline bool fits(std::size_t at, std::size_t length, std::size_t size)
{
    return at <= size && length <= size - at;
}

inline std::string hex(std::uint64_t v)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return "0x" + out;
}

} // namespace jet::detail::reading
