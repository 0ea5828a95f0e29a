#pragma once

#include <jet/types.h>

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <vector>

namespace jet {
class table_data;
}

namespace platform {

// What an open query shows: an immutable snapshot of the table and the
// columns the statement selected, in its order. The query makes it, the
// data source passes it on and the grid shows it. Cheap to copy.
struct dataset_snapshot {
    bool active = false;
    std::shared_ptr<const jet::table_data> data;
    std::vector<std::size_t> fields;  // column indexes into data
    jet::file_format format = jet::file_format::jet4;  // how data's column sizes count

    std::size_t row_count() const;
    QStringList field_names() const;
    // The column of data holding the selected field of that name (compared
    // as the engine compares names), or -1 when the query has no such field.
    std::ptrdiff_t field_column(const QString& name) const;
};

} // namespace platform
