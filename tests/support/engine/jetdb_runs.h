#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace test_support {

// What jetdb itself says of a file, for tests that load it elsewhere: each
// table that `jetdb tables` lists, with the rows that `jetdb export` writes
// of it (the header not counted), or -1 where that CSV does not parse or
// lacks its header.
std::vector<std::pair<QString, qlonglong>> exported_row_counts(const QString& jetdb, const QString& file);

// A name in SQL's double quotes, inner ones doubled: written here, not
// taken from jetdb, so that a test checks jetdb's quoting against it.
QString sql_name(const QString& name);

} // namespace test_support
