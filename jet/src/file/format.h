#pragma once

// The on-disk layout of Jet 3 and Jet 4 (and ACE) files: constants only, so that both
// the reader and the writer can include it.

#include "jet/column_kinds.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jet::detail {

// Page types: the first byte of every page.
inline constexpr std::uint8_t page_database = 0x00;  // page 0
inline constexpr std::uint8_t page_data = 0x01;
inline constexpr std::uint8_t page_tdef = 0x02;
inline constexpr std::uint8_t page_index_node = 0x03;
inline constexpr std::uint8_t page_index_leaf = 0x04;
inline constexpr std::uint8_t page_usage_map = 0x05;

inline constexpr std::size_t jet3_page_size = 2048;
inline constexpr std::size_t jet4_page_size = 4096;

// Page 0.
inline constexpr std::array<std::uint8_t, 4> file_magic = {0x00, 0x01, 0x00, 0x00};
inline constexpr std::size_t engine_name_offset = 0x04;
inline constexpr std::string_view engine_name_jet = "Standard Jet DB";
inline constexpr std::string_view engine_name_ace = "Standard ACE DB";
inline constexpr std::string_view engine_name_msisam = "MSISAM Database";
inline constexpr std::size_t version_offset = 0x14;
inline constexpr std::uint8_t version_jet3 = 0x00;
inline constexpr std::uint8_t version_jet4 = 0x01;
inline constexpr std::uint8_t version_ace12 = 0x02;  // to 0x06, ACE 17: one a release
inline constexpr std::uint8_t version_ace17 = 0x06;
// ACE: where page 0 describes how the file is encrypted (not obscured by
// the header's RC4): a 16-bit length, then the scheme's major and minor
// version, 16 bits each, and what the scheme needs. An ACE file is
// encrypted when its database key (0x3E) is not 0.
inline constexpr std::size_t ace_encryption_offset = 0x299;

// The header region of page 0 is obscured with RC4 under a fixed key.
inline constexpr std::size_t header_offset = 0x18;
inline constexpr std::size_t jet3_header_length = 126;
inline constexpr std::size_t jet4_header_length = 128;
inline constexpr std::array<std::uint8_t, 4> header_rc4_key = {0xC7, 0xDA, 0x39, 0x6B};

// The key of page n when the database key (0x3E) is set: the database key
// XOR the page number, 32 bits little-endian. Jet RC4s the page under it;
// Office's encryption hashes it as the page's block number.
constexpr std::array<std::uint8_t, 4> page_key(std::uint32_t database_key, std::uint32_t page)
{
    const std::uint32_t k = database_key ^ page;
    return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k >> 16),
            static_cast<std::uint8_t>(k >> 24)};
}

// Inside the (decoded) header region, as offsets from the start of page 0.
inline constexpr std::size_t jet3_sort_order_offset = 0x3A;
inline constexpr std::uint16_t sort_order_general = 0x0409;
inline constexpr std::uint16_t code_page_windows_1252 = 1252;
inline constexpr std::size_t code_page_offset = 0x3C;
inline constexpr std::size_t database_key_offset = 0x3E;  // 4 bytes; non-zero: pages are RC4'd
inline constexpr std::size_t password_offset = 0x42;
inline constexpr std::size_t jet3_password_length = 20;   // bytes, code page
inline constexpr std::size_t jet4_password_length = 40;   // bytes, UCS-2
inline constexpr std::size_t jet4_sort_order_offset = 0x6E;
// Jet 4 XORs the password with the creation date (a double at this offset)
// truncated to a 32-bit integer, little-endian, repeated.
inline constexpr std::size_t jet4_creation_date_offset = 0x72;
// That integer; a date outside its range (or no number) masks nothing.
inline constexpr std::uint32_t jet4_password_mask(double created)
{
    return created > -2147483648.0 && created < 2147483648.0
        ? static_cast<std::uint32_t>(static_cast<std::int32_t>(created))
        : 0;
}

// Catalog.
inline constexpr std::uint32_t catalog_tdef_page = 2;
inline constexpr std::int32_t object_type_table = 1;
// Tables whose rows are elsewhere: in an ODBC source, or in another file.
inline constexpr std::int32_t object_type_linked_odbc = 4;
inline constexpr std::int32_t object_type_linked_file = 6;
// Access marks its own objects with either flag.
inline constexpr std::uint32_t object_flag_system = 0x80000000u;
inline constexpr std::uint32_t object_flag_system_alt = 0x00000002u;
inline constexpr std::uint32_t object_flags_system = object_flag_system | object_flag_system_alt;
inline constexpr std::uint32_t object_id_page_mask = 0x00FFFFFFu;

// A page/row pointer ("data pointer"): row in the low byte, page above it.
inline constexpr std::uint32_t pointer_row(std::uint32_t dp) { return dp & 0xFFu; }
inline constexpr std::uint32_t pointer_page(std::uint32_t dp) { return dp >> 8; }
inline constexpr std::uint32_t make_pointer(std::uint32_t page, std::uint32_t row)
{
    return (page << 8) | (row & 0xFFu);
}

// Data pages and LVAL pages share one header layout.
inline constexpr std::size_t data_free_space_offset = 0x02;
inline constexpr std::size_t data_tdef_offset = 0x04;   // LVAL pages hold "LVAL" here
inline constexpr std::size_t jet3_data_row_count_offset = 0x08;
inline constexpr std::size_t jet4_data_row_count_offset = 0x0C;  // after a write stamp at 0x08
inline constexpr std::array<std::uint8_t, 4> lval_tag = {'L', 'V', 'A', 'L'};
inline constexpr std::uint16_t row_deleted_flag = 0x8000;
inline constexpr std::uint16_t row_lookup_flag = 0x4000;  // the row is a pointer to another page
inline constexpr std::uint16_t row_offset_mask = 0x1FFF;

// Table definition pages.
inline constexpr std::size_t tdef_next_page_offset = 0x04;
inline constexpr std::size_t tdef_header_size = 0x08;  // every page of the chain starts with this
inline constexpr std::uint8_t table_type_user = 0x4E;
inline constexpr std::uint8_t table_type_system = 0x53;

struct tdef_layout {
    std::size_t page_size;
    // Offsets in the table definition (counted from the start of the first
    // page, with continuation pages appended after their 8-byte headers).
    std::size_t row_count;
    std::size_t table_type;
    std::size_t max_cols;
    std::size_t var_cols;
    std::size_t num_cols;
    std::size_t num_idx;
    std::size_t num_real_idx;
    std::size_t used_pages;
    std::size_t free_pages;
    std::size_t first_real_index;  // start of the index entries
    std::size_t real_index_size;   // bytes per index entry before the columns
    std::size_t column_size;       // bytes per column block
    // Within a column block.
    std::size_t col_type;
    std::size_t col_num;
    std::size_t col_var_offset;
    std::size_t col_id;
    std::size_t col_misc;          // precision, scale (decimal); code page (Jet 3 text)
    std::size_t col_flags;
    std::size_t col_fixed_offset;
    std::size_t col_length;
    std::size_t name_length_size;  // 1 (Jet 3, code page) or 2 (Jet 4, UCS-2 bytes)
    std::size_t usage_map_size;    // a table's own usage map row
    std::size_t data_row_count;
    std::size_t row_count_size;    // num_cols, var_len, eod, var table entries: 1 or 2 bytes
    // After the column names: one entry per index (num_real_idx), then one
    // per logical index (num_idx), then the logical indexes' names.
    std::size_t index_entry_size;
    std::size_t index_columns;      // within an entry: 10 x (column number, order)
    std::size_t index_flags;        // within an entry
    std::size_t logical_index_size;
    std::size_t logical_index_fields;  // within a logical entry: where index_num starts
};

inline constexpr tdef_layout jet3_layout{
    .page_size = jet3_page_size,
    .row_count = 12,
    .table_type = 20,
    .max_cols = 21,
    .var_cols = 23,
    .num_cols = 25,
    .num_idx = 27,
    .num_real_idx = 31,
    .used_pages = 35,
    .free_pages = 39,
    .first_real_index = 43,
    .real_index_size = 8,
    .column_size = 18,
    .col_type = 0,
    .col_num = 1,
    .col_var_offset = 3,
    .col_id = 5,
    .col_misc = 11,
    .col_flags = 13,
    .col_fixed_offset = 14,
    .col_length = 16,
    .name_length_size = 1,
    .usage_map_size = 128,
    .data_row_count = jet3_data_row_count_offset,
    .row_count_size = 1,
    .index_entry_size = 39,
    .index_columns = 0,
    .index_flags = 38,
    .logical_index_size = 20,
    .logical_index_fields = 0,
};

inline constexpr tdef_layout jet4_layout{
    .page_size = jet4_page_size,
    .row_count = 16,
    .table_type = 40,
    .max_cols = 41,
    .var_cols = 43,
    .num_cols = 45,
    .num_idx = 47,
    .num_real_idx = 51,
    .used_pages = 55,
    .free_pages = 59,
    .first_real_index = 63,
    .real_index_size = 12,
    .column_size = 25,
    .col_type = 0,
    .col_num = 5,
    .col_var_offset = 7,
    .col_id = 9,
    .col_misc = 11,
    .col_flags = 15,
    .col_fixed_offset = 21,
    .col_length = 23,
    .name_length_size = 2,
    .usage_map_size = 64,
    .data_row_count = jet4_data_row_count_offset,
    .row_count_size = 2,
    .index_entry_size = 52,      // a 4-byte tag first
    .index_columns = 4,
    .index_flags = 46,
    .logical_index_size = 28,    // a 4-byte tag first, 4 unused bytes last
    .logical_index_fields = 4,
};

// Column flags.
inline constexpr std::uint8_t column_fixed = 0x01;
inline constexpr std::uint8_t column_updatable = 0x02;
inline constexpr std::uint8_t column_auto_long = 0x04;
inline constexpr std::size_t jet4_col_ext_flags = 16;
inline constexpr std::uint8_t column_compressed_unicode = 0x01;  // Jet 4 extra flag byte
inline constexpr std::uint8_t column_calculated = 0xC0;          // ACE, in the same byte

// ACE calculated columns: the value is wrapped, its length at this offset
// and its bytes after it, with more bytes of the wrapping after them.
inline constexpr std::size_t calculated_length_offset = 16;
inline constexpr std::size_t calculated_data_offset = 20;
// All that the wrapping adds, which a calculated column's length counts.
inline constexpr std::uint16_t calculated_overhead = 23;

// Index entries and logical indexes.
inline constexpr std::size_t index_max_columns = 10;
inline constexpr std::size_t index_column_size = 3;  // column number (2), order (1)
inline constexpr std::uint16_t index_no_column = 0xFFFF;
inline constexpr std::uint8_t index_order_ascending = 0x01;
inline constexpr std::uint8_t index_flag_unique = 0x01;
inline constexpr std::uint8_t index_flag_ignore_nulls = 0x02;
inline constexpr std::uint8_t index_flag_required = 0x08;
// Within a logical index, from logical_index_fields: its number, the entry
// it uses, then what a foreign-key index refers to, then its kind.
inline constexpr std::size_t logical_index_number = 0;
inline constexpr std::size_t logical_index_entry = 4;
inline constexpr std::size_t logical_index_type = 19;
inline constexpr std::uint8_t index_type_primary = 0x01;
inline constexpr std::uint8_t index_type_foreign = 0x02;

// MSysRelationships.grbit.
inline constexpr std::uint32_t relation_one_to_one = 0x00000001;
inline constexpr std::uint32_t relation_not_enforced = 0x00000002;
inline constexpr std::uint32_t relation_cascade_updates = 0x00000100;
inline constexpr std::uint32_t relation_cascade_deletes = 0x00001000;
inline constexpr std::uint32_t relation_cascade_null = 0x00002000;

// MSysObjects.LvProp: a signature, then blocks of (length 4, kind 2, ...):
// one of property names, then one per object or column, each its length 4,
// its name (length 2, text), then properties of (length 2, flags 1,
// type 1, name number 2, value length 2, value). Texts are UCS-2 (Jet 3:
// the code page); a value is stored as a cell of its type.
inline constexpr std::array<std::uint8_t, 4> properties_jet3 = {'K', 'K', 'D', 0};
inline constexpr std::array<std::uint8_t, 4> properties_jet4 = {'M', 'R', '2', 0};
inline constexpr std::uint16_t properties_names_block = 0x0080;
inline constexpr std::uint16_t properties_object_block = 0x0000;  // the table's own
inline constexpr std::uint16_t properties_column_block = 0x0001;
inline constexpr std::size_t property_block_header = 6;
inline constexpr std::size_t property_header = 8;

// Memo and OLE fields: a 12-byte header in the row.
inline constexpr std::size_t memo_header_size = 12;
inline constexpr std::uint32_t memo_inline = 0x80000000u;
inline constexpr std::uint32_t memo_single_page = 0x40000000u;
inline constexpr std::uint32_t memo_type_mask = 0xC0000000u;
inline constexpr std::uint32_t memo_length_mask = 0x3FFFFFFFu;

// Usage maps.
inline constexpr std::uint8_t usage_map_inline = 0x00;
inline constexpr std::uint8_t usage_map_pages = 0x01;
inline constexpr std::size_t usage_map_page_header = 4;

inline constexpr std::size_t decimal_size = kind_of(column_type::decimal).fixed_size;  // sign byte, then 4 x 32-bit words, high word first
inline constexpr std::size_t guid_size = kind_of(column_type::replication_id).fixed_size;
// ACE Date/Time Extended: ASCII digits, days since 0001-01-01 (19), a
// separator, seconds of the day (12), then 100-ns units (7); the rest is
// not read.
inline constexpr std::size_t date_time_ext_size = kind_of(column_type::date_time_ext).fixed_size;
inline constexpr std::size_t date_time_ext_days = 19;
inline constexpr std::size_t date_time_ext_seconds_at = 20;
inline constexpr std::size_t date_time_ext_seconds = 12;
inline constexpr std::size_t date_time_ext_fraction_at = 32;
inline constexpr std::size_t date_time_ext_fraction = 7;

} // namespace jet::detail
