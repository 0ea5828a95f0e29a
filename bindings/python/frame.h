#pragma once

#include "jet/complex.h"
#include "jet/table.h"

#include <pybind11/pybind11.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jetdb_python {

// Every row of a table as a pandas DataFrame, column by column from the
// scan's batches: numbers into numpy arrays of their width (a column with
// NULLs into pandas' nullable array of that width, or NaN for floats),
// Currency into float64, Date/Time and Date/Time Extended into
// datetime64[ns] (a column with a value outside what that holds into
// datetime objects), the rest into object arrays of the values to_python
// gives. The engine decodes on `threads` threads (0: one per processor)
// without the GIL, which the calling thread takes only to make the
// batches' Python objects. Called with the GIL held; lock (which guards
// the table's database) is taken without it.
pybind11::object read_frame(const jet::table& table, std::mutex& lock,
                            const std::vector<std::optional<jet::complex_values>>& items, unsigned threads);

} // namespace jetdb_python
