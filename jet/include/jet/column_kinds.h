#pragma once

// The facts of each column type, one row each: the reader, the batches, the
// writer and the text of values take them from here. A new type is a row
// here and an enumerator of column_type; the compiler then names every
// switch that must decide it (they have no default, and -Wswitch is an
// error in this project).

#include "jet/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jet {

// How a column's stored bytes read; one cell reader each.
enum class cell_kind : std::uint8_t {
    boolean,      // the null-mask bit is the value
    int8,
    int16,
    int32,
    int64,        // currency, Large Number
    real32,
    real64,       // double, date/time
    bytes,        // binary, replication id
    text,
    decimal,
    date_ext,     // Date/Time Extended: its text of digits
    long_text,    // memo
    long_binary,  // OLE
    // A calculated column's result, unwrapped, where it reads otherwise
    // than the type's own cells:
    calc_boolean,  // a byte, not the null-mask bit: 0 is false
    calc_decimal,  // its own scale, sign and magnitude, no precision
};
inline constexpr std::size_t cell_kind_count = static_cast<std::size_t>(cell_kind::calc_decimal) + 1;

// How a column's values are held for a run of rows (row_batch).
enum class column_storage : std::uint8_t {
    narrow,  // 32-bit integers
    wide,    // 64-bit integers
    real,    // doubles
    bytes,   // the values' bytes one after another
};

// How format_value writes a value, which bounds its length.
enum class text_form : std::uint8_t {
    number,    // digits, sign, point, a date's separators: at most max_number_chars
    verbatim,  // the value's bytes are its UTF-8 text
    hex,       // the bytes in hexadecimal, two characters each
    guid,      // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}; hex if not 16 bytes
};

struct column_kind {
    column_type type;          // the code the file stores
    std::string_view name;     // as Access names the type
    cell_kind cell;
    column_storage storage;
    // The bytes a value takes in a row; 0 for a Boolean (the null mask),
    // a Text or Binary (the column's own length) and a long value.
    std::uint16_t fixed_size;
    bool long_value;           // held in long-value pages (Memo, OLE)
    text_form text;
    bool number;               // a quantity: the grid aligns it right
    // The type's name in the PARAMETERS of Access SQL; empty where none is known.
    std::string_view parameter_type;
    cell_kind calculated;      // how a calculated column of this result type reads
};

inline constexpr column_kind column_kinds[] = {
    // type                          name                  cell                     storage                   size long   text               number parameter     calculated
    {column_type::boolean,        "Boolean",            cell_kind::boolean,     column_storage::narrow, 0,  false, text_form::number,   false, "Bit",        cell_kind::calc_boolean},
    {column_type::byte,           "Byte",               cell_kind::int8,        column_storage::narrow, 1,  false, text_form::number,   true,  "Byte",       cell_kind::int8},
    {column_type::integer,        "Integer",            cell_kind::int16,       column_storage::narrow, 2,  false, text_form::number,   true,  "Short",      cell_kind::int16},
    {column_type::long_integer,   "Long Integer",       cell_kind::int32,       column_storage::narrow, 4,  false, text_form::number,   true,  "Long",       cell_kind::int32},
    {column_type::currency,       "Currency",           cell_kind::int64,       column_storage::wide,   8,  false, text_form::number,   true,  "Currency",   cell_kind::int64},
    {column_type::single_float,   "Single",             cell_kind::real32,      column_storage::real,   4,  false, text_form::number,   true,  "IEEESingle", cell_kind::real32},
    {column_type::double_float,   "Double",             cell_kind::real64,      column_storage::real,   8,  false, text_form::number,   true,  "IEEEDouble", cell_kind::real64},
    {column_type::date_time,      "Date/Time",          cell_kind::real64,      column_storage::real,   8,  false, text_form::number,   false, "DateTime",   cell_kind::real64},
    {column_type::binary,         "Binary",             cell_kind::bytes,       column_storage::bytes,  0,  false, text_form::hex,      false, "Binary",     cell_kind::bytes},
    {column_type::text,           "Text",               cell_kind::text,        column_storage::bytes,  0,  false, text_form::verbatim, false, "Text",       cell_kind::text},
    {column_type::ole,            "OLE Object",         cell_kind::long_binary, column_storage::bytes,  0,  true,  text_form::hex,      false, "LongBinary", cell_kind::long_binary},
    {column_type::memo,           "Memo",               cell_kind::long_text,   column_storage::bytes,  0,  true,  text_form::verbatim, false, "LongText",   cell_kind::long_text},
    {column_type::replication_id, "Replication ID",     cell_kind::bytes,       column_storage::bytes,  16, false, text_form::guid,     false, "Guid",       cell_kind::bytes},
    {column_type::decimal,        "Decimal",            cell_kind::decimal,     column_storage::bytes,  17, false, text_form::verbatim, true,  "",           cell_kind::calc_decimal},
    {column_type::complex,        "Complex",            cell_kind::int32,       column_storage::narrow, 4,  false, text_form::number,   false, "",           cell_kind::int32},
    {column_type::big_int,        "Large Number",       cell_kind::int64,       column_storage::wide,   8,  false, text_form::number,   true,  "",           cell_kind::int64},
    {column_type::date_time_ext,  "Date/Time Extended", cell_kind::date_ext,    column_storage::wide,   42, false, text_form::number,   false, "",           cell_kind::date_ext},
    // A code of no other row: its bytes as they are.
    {column_type::unknown,        "Unknown",            cell_kind::bytes,       column_storage::bytes,  0,  false, text_form::hex,      false, "",           cell_kind::bytes},
};

namespace detail {

inline constexpr std::size_t no_kind = 0xFF;

// The row of each stored code, or no_kind.
constexpr std::array<std::uint8_t, 256> make_kind_index()
{
    std::array<std::uint8_t, 256> index{};
    index.fill(no_kind);
    for (std::size_t i = 0; i < std::size(column_kinds); ++i)
        index[static_cast<std::uint8_t>(column_kinds[i].type)] = static_cast<std::uint8_t>(i);
    return index;
}
inline constexpr std::array<std::uint8_t, 256> kind_index = make_kind_index();

} // namespace detail

// The row of a stored code; nullptr for a code of no known type (which
// then reads as column_type::unknown). Code 0x11, the long fixed binary of
// some system tables, reads as Binary.
constexpr const column_kind* find_column_kind(std::uint8_t code)
{
    const std::uint8_t row = detail::kind_index[code == 0x11 ? static_cast<std::uint8_t>(column_type::binary) : code];
    return row == detail::no_kind ? nullptr : &column_kinds[row];
}

// Whether t is one of column_type's enumerators.
constexpr bool is_column_type(column_type t)
{
    return detail::kind_index[static_cast<std::uint8_t>(t)] != detail::no_kind;
}

// The row of a type (one of the enumerators).
constexpr const column_kind& kind_of(column_type t)
{
    return column_kinds[detail::kind_index[static_cast<std::uint8_t>(t)]];
}

constexpr column_storage storage_of(column_type t) { return kind_of(t).storage; }

} // namespace jet
