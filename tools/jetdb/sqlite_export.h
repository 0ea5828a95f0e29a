#pragma once

#include "jet/options.h"

#include <filesystem>

namespace jetdb {

struct sqlite_request {
    bool force = false;     // replace an existing regular file
    unsigned threads = 0;   // decoding threads; 0: one per processor
    bool progress = false;  // a progress line on standard error
};

// Writes every user table of file into a new SQLite database out (see
// `jetdb --help`). The database is built in a temporary file beside out, in
// one transaction, and renamed into place only once complete and on disk:
// on any failure out is as it was. Throws with a message naming the file.
void write_sqlite(const std::filesystem::path& file, const std::filesystem::path& out,
                  jet::open_options&& options, const sqlite_request& request);

} // namespace jetdb
