#pragma once

#include "jet/table_def.h"
#include "writer_encode.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet::detail {

struct tdef_layout;

// What differs between the two file formats for the writer.
struct write_format {
    bool jet3 = false;
    std::size_t page_size = 4096;
    const tdef_layout* layout = nullptr;

    std::size_t data_header() const { return jet3 ? 10 : 14; }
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
    std::uint32_t rows = 0;
    std::vector<std::uint32_t> pages;
    std::unique_ptr<page_builder> current;
    std::vector<std::uint32_t> tdef_pages;
    usage_map used;
    usage_map free;
};

// A long value whose bytes go to LVAL pages once the row is known to be
// good; the row's 12-byte header at header_offset gets the pointer.
struct pending_long_value {
    std::size_t column = 0;
    std::size_t header_offset = 0;
    std::size_t data_offset = 0;  // in the scratch buffer
    std::size_t length = 0;
};

// Checks the definition and lays out the columns. Throws std::invalid_argument
// with a message for a person.
table_plan plan_table(const table_def& def, const write_format& fmt, bool system);

// Encodes one row into row. Long values too big to stay in the row are
// copied into scratch and listed in pending. Throws std::invalid_argument
// when a value does not fit its column; nothing outside the buffers changes.
class row_encoder {
public:
    explicit row_encoder(const write_format& fmt) : fmt_(fmt) {}
    void encode(const table_plan& table, std::span<const cell> values);

    byte_buffer row;
    byte_buffer scratch;
    std::vector<pending_long_value> pending;

    // Long values up to this many bytes stay in the row, unless the row
    // would then not fit its page.
    static constexpr std::size_t inline_limit = 64;

private:
    void encode_row(const table_plan& table, std::span<const cell> values, std::size_t limit);
    void text(const column_plan& c, const std::string& s);
    void decimal(const column_plan& c, const table_plan& table, std::string_view s, std::uint8_t* at);
    void long_value(const column_plan& c, std::size_t column, const std::string& s, std::size_t limit);
    void finish_jet3(std::size_t nvar);

    const write_format& fmt_;
    std::u16string units_;
    std::vector<std::uint16_t> var_offsets_;
    std::vector<std::uint8_t> null_mask_;
};

// The whole table definition, as one stream: the first page's 8-byte header
// followed by the definition; continuation pages repeat the header.
std::vector<std::uint8_t> table_definition(const table_plan& table, const write_format& fmt);

// Number of pages table_definition() fills.
std::size_t tdef_page_count(std::size_t stream_size, const write_format& fmt);

} // namespace jet::detail
