#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jet {

// Jet 3: Access 97, 2 KiB pages. Jet 4: Access 2000-2003, 4 KiB pages.
// ACE: Access 2007 and later, named by the engine's version, laid out as
// Jet 4 for everything the reader reads.
enum class file_format { jet3, jet4, ace12, ace14, ace15, ace16, ace17 };

// Jet 3 stores texts in a code page and counts in single bytes; every later
// format has Jet 4's layout.
constexpr bool is_jet3(file_format f) { return f == file_format::jet3; }
constexpr bool is_ace(file_format f) { return f >= file_format::ace12; }
std::string_view format_name(file_format f);

// Column types, numbered as the file stores them.
enum class column_type : std::uint8_t {
    boolean = 0x01,
    byte = 0x02,
    integer = 0x03,       // 16-bit signed
    long_integer = 0x04,  // 32-bit signed
    currency = 0x05,      // 64-bit signed, scaled by 10,000
    single_float = 0x06,
    double_float = 0x07,
    date_time = 0x08,     // days since 1899-12-30 as a double
    binary = 0x09,
    text = 0x0A,
    ole = 0x0B,
    memo = 0x0C,
    replication_id = 0x0F,  // a 16-byte GUID
    decimal = 0x10,
    complex = 0x12,   // ACE: attachments, multi-valued, version history; the row holds a 32-bit key
    big_int = 0x13,   // ACE: Large Number, 64-bit signed
    date_time_ext = 0x14,  // ACE: Date/Time Extended, to 100 ns, years 1 to 9999
    // A code the engine does not know (column::type_code says which): the
    // column's raw bytes.
    unknown = 0xFF,
};

std::string_view type_name(column_type t);

struct column {
    std::string name;        // UTF-8
    column_type type = column_type::long_integer;
    std::uint16_t size = 0;  // bytes the file reserves (text: 2 per character in Jet 4)
    std::uint8_t precision = 0;  // decimal only
    std::uint8_t scale = 0;      // decimal only
    bool auto_number = false;    // numbers its rows itself (AutoNumber)
    std::int32_t complex_id = 0; // complex only: its entry in MSysComplexColumns
    // ACE: Access computes the value from an expression and stores the
    // result; type is the result's (its ResultType property).
    bool calculated = false;
    std::uint8_t type_code = 0;  // the type's code in the table definition
};

// One cell as the reader hands it out. Views point into the reader's (or the
// snapshot's) storage and stay valid as long as the documentation of the
// producer says; copy them to keep them.
//
//   boolean, byte, integer, long_integer     -> integer (0/1 for boolean)
//   big_int                                  -> integer
//   complex                                  -> integer, the key of the cell's values in their hidden table
//   currency                                 -> integer, in units of 1/10,000
//   single_float, double_float, date_time    -> real
//   date_time_ext                            -> integer, 100-ns ticks since 0001-01-01 00:00:00
//   text, memo                               -> bytes, UTF-8
//   binary, ole                              -> bytes, raw
//   replication_id                           -> bytes, the 16 raw bytes
//   decimal                                  -> bytes, canonical decimal text ("-12.3400")
//   unknown                                  -> bytes, raw
struct value_view {
    column_type type = column_type::long_integer;
    bool null = true;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view bytes;
};

} // namespace jet
