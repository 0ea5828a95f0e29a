#pragma once

// Planning a table: its definition checked, its columns laid out in the row,
// and the definition as the file stores it.

#include "file/format.h"
#include "jet/table_def.h"
#include "write/page_builder.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet::detail {

// What differs between the file formats for the writer.
struct write_format {
    bool jet3 = false;
    std::uint8_t version = version_jet4;  // page 0's version byte; ACE: laid out as Jet 4
    std::size_t page_size = 4096;
    const tdef_layout* layout = nullptr;

    std::size_t data_header() const { return layout->data_row_count + 2; }
    std::size_t max_row() const { return page_size - data_header() - 2; }
};

// A usage map as it goes into the file: which pages a table (or a long
// value column) owns, and where its row was placed.
struct usage_map {
    std::vector<std::uint32_t> pages;  // ascending
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bitmap_pages;  // (block, page) for map type 1
    std::size_t row_length = 0;
    std::uint32_t pointer = 0;
};

struct column_plan {
    column_def def;
    std::u16string name16;
    std::uint16_t number = 0;
    bool fixed = false;
    bool long_value = false;  // memo, OLE: the row holds a 12-byte header
    std::uint16_t size = 0;   // bytes the definition declares
    std::uint16_t fixed_offset = 0;
    std::uint16_t var_index = 0;
    // Long values of this column live on LVAL pages of its own.
    std::vector<std::uint32_t> lval_pages;
    std::unique_ptr<page_builder> lval;
    usage_map lval_used;
    usage_map lval_free;
};

struct table_plan {
    std::string name;
    std::u16string name16;
    bool system = false;
    std::vector<column_plan> columns;
    std::uint16_t fixed_size = 0;
    std::uint16_t var_count = 0;
    std::string properties;  // MSysObjects.LvProp; empty: none
    std::uint32_t rows = 0;
    std::vector<std::uint32_t> pages;
    std::unique_ptr<page_builder> current;
    std::vector<std::uint32_t> tdef_pages;
    usage_map used;
    usage_map free;
};

// Checks the definition and lays out the columns. Throws std::invalid_argument
// with a message for a person.
table_plan plan_table(const table_def& def, const write_format& fmt, bool system);

// A column as messages name it: "price (Decimal 10,2)".
std::string describe(const column_def& c);

// The whole table definition, as one stream: the first page's 8-byte header
// followed by the definition; continuation pages repeat the header.
std::vector<std::uint8_t> table_definition(const table_plan& table, const write_format& fmt);

// Number of pages table_definition() fills.
std::size_t tdef_page_count(std::size_t stream_size, const write_format& fmt);

} // namespace jet::detail
