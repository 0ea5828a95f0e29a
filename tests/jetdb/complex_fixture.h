#pragma once

// A complex column's values as the engine indexes those of a real file,
// made from a hidden table of items that our writer writes.

#include "jet/complex.h"
#include "jet/table_def.h"
#include "jet/table_data.h"

#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace test_support {

struct complex_fixture {
    QTemporaryDir dir;
    std::optional<jet::complex_values> values;

    // item_columns are the parts; each row ends with its key.
    complex_fixture(jet::complex_kind kind, const std::vector<jet::column_def>& item_columns,
                    const std::vector<std::vector<jet::cell>>& rows);
};

} // namespace test_support
