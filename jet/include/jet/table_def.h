#pragma once

#include "jet/properties.h"
#include "jet/types.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// A table as database_writer creates it, and the values of its rows.

struct column_def {
    std::string name;  // UTF-8
    column_type type = column_type::long_integer;
    std::uint16_t length = 255;  // text: maximum characters (1..255); ignored otherwise
    std::uint8_t precision = 18;  // decimal: digits in all (1..28)
    std::uint8_t scale = 0;       // decimal: digits after the point (0..precision)
    bool auto_number = false;     // long_integer: marked as AutoNumber (the values are the caller's)
    std::vector<property> properties{};  // kept in MSysObjects.LvProp, as Access keeps them
};

struct table_def {
    std::string name;  // UTF-8
    std::vector<column_def> columns;
    std::vector<property> properties{};  // the table's own
};

// A value to write. monostate is NULL. Integers go to boolean, byte,
// integer, long_integer and currency (already scaled by 10,000) columns;
// doubles to single_float, double_float and date_time (days since
// 1899-12-30); strings (UTF-8) to text and memo columns, raw bytes to
// binary, ole and replication_id (16 bytes) columns. Decimal columns take
// decimal text ("-12.34") or an integer. A value that does not fit its
// column throws jet::error.
using cell = std::variant<std::monostate, std::int64_t, double, std::string>;

} // namespace jet
