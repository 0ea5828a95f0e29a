#pragma once

// How Jet 4 text is stored, and the limits within which its decoders
// (stored_text.h) read and write.

#include <array>
#include <cstddef>
#include <cstdint>

namespace jet::detail {

// Text stored in the "compressed unicode" form starts with these two bytes.
inline constexpr std::array<std::uint8_t, 2> compressed_text_marker = {0xFF, 0xFE};

namespace reading {

// The decoders write at most this many UTF-8 bytes per stored byte, and may
// scribble up to decode_slack bytes past the end of what they return.
inline constexpr std::size_t utf8_per_stored_byte = 3;
inline constexpr std::size_t decode_slack = 8;

// The padded decoders read up to read_slack bytes past a text and write up
// to padded_slack bytes past what they return.
inline constexpr std::size_t read_slack = 128;
inline constexpr std::size_t padded_slack = 64;

// One of many texts decoded in one call.
struct text_span {
    const std::uint8_t* data;
    std::size_t size;
};

} // namespace reading
} // namespace jet::detail
