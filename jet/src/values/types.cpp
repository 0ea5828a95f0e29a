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
    case column_type::big_int: return "Large Number";
    case column_type::date_time_ext: return "Date/Time Extended";
    }
    return "unknown";
}

std::string_view format_name(file_format f)
{
    switch (f) {
    case file_format::jet3: return "Jet 3 (Access 97)";
    case file_format::jet4: return "Jet 4 (Access 2000-2003)";
    case file_format::ace12: return "ACE 12 (Access 2007)";
    case file_format::ace14: return "ACE 14 (Access 2010)";
    case file_format::ace15: return "ACE 15 (Access 2013)";
    case file_format::ace16: return "ACE 16 (Access 2016)";
    case file_format::ace17: return "ACE 17 (Access 2019)";
    }
    return "unknown";
}

} // namespace jet
