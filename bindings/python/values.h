#pragma once

#include "jet/complex.h"
#include "jet/types.h"

#include <pybind11/pybind11.h>

namespace jetdb_python {

// Python's value for a cell: None, bool, int, float, Decimal (Currency and
// Decimal), str (Text, Memo, and a Replication ID as "{GUID}"), bytes
// (Binary, OLE), datetime (Date/Time to the millisecond, Date/Time Extended to
// the microsecond; a value outside the years 1 to 9999 stays a number, as
// export writes it). A complex cell is the list of its items, read from
// items: an attachment a dict of name, type and data, a version a dict of
// value and modified, a multi-valued field's item its value. Needs the GIL.
pybind11::object to_python(const jet::value_view& v, const jet::complex_values* items = nullptr);

// Imports what to_python needs, once, before the first value.
void init_values();

} // namespace jetdb_python
