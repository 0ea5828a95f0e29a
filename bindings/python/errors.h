#pragma once

#include <pybind11/pybind11.h>

namespace jetdb_python {

// Makes the module's exception classes and has every jet::error that
// reaches Python raised as the one for its kind.
void add_errors(pybind11::module_& m);

} // namespace jetdb_python
