/*
 * Maps a column type to its display name. The views point at string literals, so they stay valid
 * for the whole run of the program.
 */
#include "jet/types.h"

namespace jet {

std::string_view type_name(column_type t)
{
    switch (t) {
    case column_type::boolean: return "Boolean";
    case column_type::byte: return "Byte";
    case column_type::integer: return "Integer";
    case column_type::long_integer: return "Long Integer";
    case column_type::currency: return "Currency";
    case column_type::single_float: return "Single";
    case column_type::double_float: return "Double";
    case column_type::date_time: return "Date/Time";
    case column_type::binary: return "Binary";
    case column_type::text: return "Text";
    case column_type::ole: return "OLE Object";
    case column_type::memo: return "Memo";
    case column_type::replication_id: return "Replication ID";
    case column_type::decimal: return "Decimal";
    case column_type::complex: return "Complex";
    }
    // A value that matches no case ends here, so a caller can put any type into a message without
    // checking it first.
    return "unknown";
}

} // namespace jet
