#pragma once

#include "jet/complex.h"
#include "jet/options.h"
#include "jet/properties.h"
#include "jet/row_batch.h"
#include "jet/row_cursor.h"
#include "jet/schema.h"
#include "jet/table_data.h"
#include "jet/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

namespace detail {
struct table_impl;
}

// One table of an open database, found by database::table: its name is
// looked up and its definition read once, there; its indexes, required
// columns and complex columns' values are read the first time they are
// asked for and then kept.
//
// Copies share what has been read. Like the database, a table and its
// copies are used by one thread at a time, and share the open file with the
// database, which they keep alive.
class table {
public:
    // As the catalog spells it.
    const std::string& name() const;
    // A system table (MSys..., or flagged so).
    bool system() const;

    const std::vector<column>& columns() const;
    // The column of that name, case aside; -1 if none.
    std::ptrdiff_t find_column(std::string_view name) const;

    // The number of rows the definition records, which Access keeps up to
    // date; for progress, not for trust.
    std::uint64_t stored_row_count() const;
    // The indexes, in the order of the definition.
    const std::vector<index_def>& indexes() const;
    // What Access keeps of the table and its columns beyond the definition
    // (MSysObjects.LvProp): descriptions, captions, defaults, validation
    // rules, formats, input masks, lookups, a calculated column's expression
    // and result type (see jet/properties.h). Throws jet::error (damaged)
    // for a blob that is damaged or of an unknown form.
    const table_properties& properties() const;
    // Per column: whether Access requires a value (the Required property).
    // Columns of a primary key, and Boolean columns, which cannot hold NULL,
    // are not marked here.
    const std::vector<bool>& required_columns() const;
    // The values of a complex column (ACE). Throws jet::error for a column
    // that is missing or not complex, and (kind damaged) for damage in the
    // system tables, the hidden table or an attachment's data.
    complex_values complex_column(std::string_view column) const;

    // The rows one at a time (see row_cursor).
    row_cursor open() const;
    // Every row in batches decoded on worker threads (see
    // database::scan_table).
    void scan(batch_consumer& consumer, const scan_options& options = {}) const;
    // Every row, read through scan.
    table_data read(const scan_options& options = {}) const;

    explicit table(std::shared_ptr<detail::table_impl> impl);

private:
    std::shared_ptr<detail::table_impl> impl_;
};

} // namespace jet
