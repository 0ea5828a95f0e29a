#pragma once

#include "csv.h"

#include "jet/options.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace jetdb {

// Each cell of an OLE Object, Binary or attachment column as files in dir
// (made if missing), named by the row's primary key, and dir/index.csv
// listing them. Every name is planned and checked before the first file is
// written: without force nothing that exists is replaced, and never
// anything but a regular file. Says on out how many files it wrote.
void extract_column(const std::filesystem::path& file, std::string_view table, std::string_view column,
                    const std::filesystem::path& dir, jet::open_options&& options, bool force, byte_sink& out);

// A name from the file as one safe name within a folder: no '/', '\', NUL or
// other control character (each becomes '_'), no leading dot, never empty,
// at most 255 bytes (cut at a character, the extension kept).
std::string safe_file_name(std::string_view name);

} // namespace jetdb
