#pragma once

#include "csv.h"

#include "jet/options.h"

#include <filesystem>
#include <optional>
#include <string>

namespace jetdb {

// The properties of the user tables (or of one table, by name, system ones
// too) as JSON Lines, one object per property:
// {"table": T, "column": C or null, "name": N, "value": V}, the table's own
// first, then its columns' in the table's order. V is as export's JSON
// Lines writes a cell of the property's kind.
void list_properties(const std::filesystem::path& file, const std::optional<std::string>& table,
                     jet::open_options&& options, byte_sink& out);

} // namespace jetdb
