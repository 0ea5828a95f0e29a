#pragma once

#include "jet/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// One property that Access keeps of a table or of one of its columns, in
// MSysObjects.LvProp: Description, Caption, DefaultValue, ValidationRule,
// ValidationText, Format, InputMask, AllowZeroLength, Required, RowSource,
// ResultType, Expression and others, named as Access names them.
struct property {
    std::string name;  // UTF-8
    // The kind of the value as stored. A kind the engine does not know comes
    // as binary with its raw bytes; a 16-byte GUID property as replication_id.
    column_type type = column_type::text;
    // boolean (0 or 1), byte, integer, long_integer; currency in 1/10,000
    std::int64_t integer = 0;
    double real = 0.0;  // single_float, double_float, date_time
    std::string bytes;  // text and memo as UTF-8; binary, ole, replication_id raw

    // The value as a cell, valid while the property lives: the form that
    // jet::format_value and the tool's writers take.
    value_view value() const;
    // Whether a Boolean (or numeric) property is set.
    bool is_true() const { return integer != 0; }
};

// The properties of a table (database::table_properties): its own, and
// those of each of its columns, each in the order the file keeps them.
struct table_properties {
    std::vector<property> table;
    std::vector<std::vector<property>> columns;  // in table_columns' order

    // By name, case-insensitively; null when the file has none.
    const property* find(std::string_view name) const;
    const property* find(std::size_t column, std::string_view name) const;
};

} // namespace jet
