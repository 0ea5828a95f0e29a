#pragma once

#include "csv.h"

#include "jet/database.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace jetdb {

// Each command throws (jet::error, output_error, std::runtime_error) with a
// message that names the file; nothing reaches out before the checks that
// can fail early have passed.

// The user tables, and the system tables too if include_system, in catalog
// order.
void list_tables(const std::filesystem::path& file, const jet::open_options& options, byte_sink& out,
                 bool include_system = false);

// Rows go out as they are read, formatted on threads (0: one per processor
// the process may run on) and written in the table's order; the output is
// the same whatever the number. Damage found after some rows have gone out
// leaves the completed rows written and throws; damage found before the
// first row leaves the output empty.
void export_table(const std::filesystem::path& file, std::string_view table,
                  const jet::open_options& options, byte_sink& out, unsigned threads = 0);

struct demo_request {
    std::size_t rows = 0;  // 0: the default couple of dozen messages
    std::uint64_t seed = 1;
    bool force = false;
    std::string password;
};

void make_demo(const std::filesystem::path& file, const demo_request& request);

} // namespace jetdb
