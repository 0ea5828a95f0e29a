#pragma once

#include "jet/options.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace jet {

// Writes the demo database: one table T_MSG with the columns id (Long
// Integer, 1, 2, ...), num (Long Integer, 0..99999) and msg (Text 255).
// rows == 0 writes the default set of two dozen Chinese and English
// messages, one of them empty; otherwise that many rows, messages of the
// set numbered " #id". The seed picks num (and, with rows, the messages):
// the same seed gives the same rows on every platform.
void write_demo_database(const std::filesystem::path& path, std::size_t rows, std::uint64_t seed,
                         const create_options& options = {});

} // namespace jet
