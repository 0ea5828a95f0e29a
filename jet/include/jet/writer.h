#pragma once

#include "jet/error.h"
#include "jet/types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace jet {

struct column_def {
    std::string name;  // UTF-8
    column_type type = column_type::long_integer;
    std::uint16_t length = 255;  // text: maximum characters (1..255); ignored otherwise
    std::uint8_t precision = 18;  // decimal: digits in all (1..28)
    std::uint8_t scale = 0;       // decimal: digits after the point (0..precision)
};

struct table_def {
    std::string name;  // UTF-8
    std::vector<column_def> columns;
};

// A value to write. monostate is NULL. Integers go to boolean, byte,
// integer, long_integer and currency (already scaled by 10,000) columns;
// doubles to single_float, double_float and date_time (days since
// 1899-12-30); strings (UTF-8) to text and memo columns, raw bytes to
// binary, ole and replication_id (16 bytes) columns. Decimal columns take
// decimal text ("-12.34") or an integer. A value that does not fit its
// column throws jet::error.
using cell = std::variant<std::monostate, std::int64_t, double, std::string>;

struct create_options {
    std::string password;    // UTF-8, at most 20 characters; empty for none
    bool overwrite = false;  // replace an existing file
    // Jet 3 exists for the tests of the reader; the program writes Jet 4.
    file_format format = file_format::jet4;
    // Non-zero: every page after page 0 is RC4-encoded under this key
    // combined with the page number, as Jet's "encrypted" databases are.
    std::uint32_t database_key = 0;
};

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

    void finish();

private:
    std::unique_ptr<detail::writer_impl> impl_;
};

} // namespace jet
