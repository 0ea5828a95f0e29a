#pragma once

#include "jet/options.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace jetdb {

struct sqlite_request {
    bool force = false;     // replace an existing regular file
    unsigned threads = 0;   // decoding threads; 0: one per processor
    bool progress = false;  // a progress line on standard error
};

// Writes every user table of file into a new SQLite database out (see
// `jetdb --help`). The database is built in a temporary file beside out, in
// one transaction, and put in place only once complete and on disk (see
// staged_file): on any failure, or an interrupt, out is as it was. Throws
// with a message naming the file.
// The user's saved queries: how many became views; the rest are rows of
// the table named (empty if none).
// The linked tables, whose rows are elsewhere, are rows of a table of
// their own (linked_table, empty if none).
struct views_made {
    std::size_t queries = 0;
    std::size_t views = 0;
    std::string table;
    std::size_t linked = 0;
    std::string linked_table;
};

views_made write_sqlite(const std::filesystem::path& file, const std::filesystem::path& out,
                        jet::open_options&& options, const sqlite_request& request);

} // namespace jetdb
