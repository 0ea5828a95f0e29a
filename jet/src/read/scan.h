#pragma once

#include "jet/row_batch.h"
#include "catalog/definition.h"

#include <memory>

namespace jet::detail {

// Reads every row of a table in batches of consecutive data pages, decoded
// on worker threads that each read the file through a page source of their
// own, and hands the batches to the consumer in the table's order. A damaged
// row, whichever worker meets it, ends the scan once every row before it has
// been handed over: its error is then thrown on the calling thread as it was
// thrown.
void scan_table(const std::shared_ptr<void>& keep_alive, reading::page_source& src,
                const std::shared_ptr<const reading::table_definition>& def, batch_consumer& consumer,
                const scan_options& options);

} // namespace jet::detail
