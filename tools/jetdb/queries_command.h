#pragma once

#include "output.h"

#include "jet/options.h"

#include <filesystem>
#include <string_view>

namespace jetdb {

// jetdb queries FILE: the saved queries, one a line: name, a tab, its kind;
// the forms' and reports' own ("~sq_...") only if include_system.
void list_queries(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out,
                  bool include_system = false);

// jetdb queries FILE NAME: the query's SQL as Access shows it. Throws
// naming the file if there is no query of that name.
void print_query(const std::filesystem::path& file, std::string_view name, jet::open_options&& options,
                 byte_sink& out);

} // namespace jetdb
