#pragma once

#include "jet/column_kinds.h"
#include "jet/properties.h"
#include "jet/types.h"
#include "file/pages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace jet::detail::reading {

// Where a column's bytes are in a row: as its fixed flag says, whatever its
// type (Access stores a Long or a GUID among the variable-length columns in
// many system tables and in ACE tables).
enum class cell_place : std::uint8_t {
    mask,      // a Boolean: no bytes
    fixed,     // at fixed_offset, length bytes
    variable,  // in slot var_index of the variable-length columns
};

struct column_layout {
    cell_kind kind = cell_kind::int32;
    cell_place place = cell_place::fixed;
    column_type type = column_type::long_integer;
    std::uint16_t number = 0;        // the column's bit in the null mask
    std::uint16_t var_index = 0;     // variable columns: slot in the offset table
    std::uint16_t fixed_offset = 0;  // fixed columns: offset in the fixed area
    // Fixed columns: bytes. A type of fixed size stored among the variable
    // ones: the bytes its value must have (0: any).
    std::uint16_t length = 0;
    std::uint8_t scale = 0;
    // ACE: a calculated column, whose value is stored wrapped (see
    // calculated_*); its type is the result's.
    bool calculated = false;
};

struct table_definition {
    std::string name;
    std::uint32_t tdef_page = 0;
    std::uint32_t usage_map = 0;  // page/row pointer to the map of the table's pages
    std::uint16_t column_count = 0;
    std::uint16_t var_column_count = 0;
    std::size_t fixed_end = 0;    // end of the fixed area when every column is present
    std::uint16_t highest_number = 0;
    // The rows the definition counts; for a system table, the least it holds
    // (see row_count_rule).
    std::uint32_t row_count = 0;
    bool count_may_lag = false;
    std::vector<column> columns;
    std::vector<column_layout> layouts;
};

// The bytes of the table definition that starts on tdef_page, its
// continuation pages appended without their headers; who names the table
// in error messages.
std::vector<std::uint8_t> read_definition_bytes(page_source& src, std::uint32_t tdef_page, const std::string& who);

// A name as a definition or a property blob stores it: in the database's
// code page in Jet 3, plain UCS-2 after.
std::string read_name(const page_source& src, bytes text);

// How a table's pages must agree with the count of rows in its definition.
// Access adds rows to some system tables without counting them (MSysACEs,
// MSysAccessStorage), but no table of the real files holds fewer rows than
// it counts: rows lost are damage in every table.
enum class row_count_rule : std::uint8_t {
    exact,     // user tables
    at_least,  // system tables, the hidden tables of complex columns among them
};

// Reads the table definition that starts on tdef_page, following its chain
// of continuation pages.
std::shared_ptr<const table_definition> load_table_definition(page_source& src, std::uint32_t tdef_page,
                                                              const std::string& name, row_count_rule rule);

// After a whole table has been read: fewer rows than its definition counts
// are damage (pages lost, for example ones that now look like another
// object's and are passed over), and so are more under the exact rule.
void check_row_count(const page_source& src, const table_definition& def, std::uint64_t rows);

// A calculated column's value is of its ResultType property's type (a
// Boolean, a Decimal, a Double, a Text, ...), whatever type the definition
// stores; a column without the property keeps the stored type.
void use_result_types(table_definition& def, const table_properties& props);

// The extent of row r on a data page: [start, end). Throws when the row
// offset table or the offset is damaged.
struct row_extent {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::uint16_t flags = 0;
};
std::uint16_t page_row_count(const page_source& src, std::uint32_t page_no, bytes page);
row_extent page_row(const page_source& src, std::uint32_t page_no, bytes page, std::uint16_t count, std::uint16_t r,
                    bool even_deleted = false);

// Copies the bytes of the row a page/row pointer names into out; returns
// the row's flags. With an owner, the row must lie on a data page of the
// table defined on that page.
std::uint16_t copy_pointed_row(page_source& src, std::uint32_t pointer, std::uint32_t from_page,
                               std::vector<std::uint8_t>& out, const char* what, std::uint32_t owner = 0);

// For a page that a table's usage map marks but that is not one of the
// table's data pages. A page that another object holds (a data page of
// another table, a long value, definition, index or map page) is one the
// table gave up and its map still marks, and is passed over. Any other page
// (zeros, a page of no known kind) is damage: throws, naming the page.
void check_page_given_up(const page_source& src, std::uint32_t page_no, bytes page, const table_definition& def);

// Walks the pages that a table's usage map marks, in increasing order, each
// once.
class usage_map_walk {
public:
    usage_map_walk(page_source& src, std::uint32_t map_pointer, std::uint32_t tdef_page);
    // The next marked page, or false at the end.
    bool next(std::uint32_t& page);

private:
    bool load_map_page();

    page_source& src_;
    std::uint32_t tdef_page_;
    std::uint8_t type_ = 0;
    std::vector<std::uint8_t> bitmap_;
    std::uint32_t bitmap_first_ = 0;  // page the first bit stands for
    std::size_t bit_ = 0;
    std::vector<std::uint32_t> map_pages_;  // type 1: the bitmap pages, by range
    std::size_t map_index_ = 0;
};

} // namespace jet::detail::reading
