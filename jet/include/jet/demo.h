#pragma once

#include "jet/writer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace jet {

// Writes the demo database: one table T_MSG with the columns id (Long
// Integer), num (Long Integer) and msg (Text 255). rows == 0 writes the
// default set of about two dozen Chinese and English messages; otherwise
// that many rows, the same for the same seed on every platform.
void write_demo_database(const std::filesystem::path& path, std::size_t rows, std::uint64_t seed,
                         const create_options& options = {});

} // namespace jet
