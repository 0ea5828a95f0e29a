#pragma once

#include "jet/error.h"
#include "jet/options.h"
#include "jet/schema.h"
#include "jet/table_def.h"
#include "jet/types.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace jet {

namespace detail {
struct writer_impl;
}

// Writes a new Jet 4 (Access 2000-2003) database. Rows stream in; the file
// appears under its name only when finish() succeeds, so a failed write
// leaves nothing behind and never touches an existing file unless
// create_options::overwrite is set. A row that is refused (jet::error)
// leaves the writer as it was; after a failed write to disk only the
// destructor is left to call.
//
// Limits are Jet's: 255 columns, a row within one page (long memo and OLE
// values go to pages of their own), 2 GiB of file (Jet 3: 1 GiB, text in
// Windows-1252, no Decimal). No indexes are written.
//
// One thread at a time: a writer holds one file and its page buffers.
class database_writer {
public:
    database_writer(std::filesystem::path path, create_options options = {});
    database_writer(database_writer&&) noexcept;
    database_writer& operator=(database_writer&&) noexcept;
    ~database_writer();

    // Returns the table's index for add_row. All tables must be added
    // before the first row.
    std::size_t add_table(const table_def& table);
    void add_row(std::size_t table, std::span<const cell> values);

    // A saved query's entry in MSysObjects, its kind in flags (as
    // MSysObjects holds it). Returns the ObjectId that its rows of a table
    // "MSysQueries", added by the caller, carry.
    std::int32_t add_query(const std::string& name, std::uint32_t flags);

    // A linked table's entry in MSysObjects (type 4 for ODBC, else 6), with
    // its Database, Connect and ForeignName; no rows.
    void add_linked_table(const linked_table& link);

    void finish();

private:
    std::unique_ptr<detail::writer_impl> impl_;
};

} // namespace jet
