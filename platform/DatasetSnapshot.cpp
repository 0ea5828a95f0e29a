/*
 * Answers come from walking fields, whose entries index the columns of data; without data they are
 * 0, an empty list and -1.
 */
#include "DatasetSnapshot.h"

#include <jet/names.h>
#include <jet/table_data.h>

#include <string>

namespace platform {

std::size_t dataset_snapshot::row_count() const
{
    return active && data ? data->row_count() : 0;
}

QStringList dataset_snapshot::field_names() const
{
    QStringList names;
    if (data)
        for (auto f : fields)
            names << QString::fromStdString(data->columns()[f].name);
    return names;
}

std::ptrdiff_t dataset_snapshot::field_column(const QString& name) const
{
    if (!active || !data)
        return -1;
    const std::string key = name.toStdString();
    // With fields {4, 2}, a match on the second returns 2, the column in data, not its position 1.
    for (auto f : fields)
        if (jet::names_equal(data->columns()[f].name, key))
            return static_cast<std::ptrdiff_t>(f);
    return -1;
}

} // namespace platform
