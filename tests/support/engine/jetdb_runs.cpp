/*
 * Runs the jetdb program and turns its CSV exports into row counts per table; also quotes names
 * for SQL.
 */
#include "jetdb_runs.h"

#include "csv_reader.h"
#include "process_runner.h"

namespace test_support {

std::vector<std::pair<QString, qlonglong>> exported_row_counts(const QString& jetdb, const QString& file)
{
    std::vector<std::pair<QString, qlonglong>> out;
    const auto tables = run_process(jetdb, {"tables", file});
    for (const QString& t : QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts)) {
        const auto exported = run_process(jetdb, {"export", file, t});
        const auto csv = parse_csv(exported.out.toStdString());
        // A header and three rows parse as 4 and count as 3; a header alone counts as 0.
        out.emplace_back(t, csv.error.empty() && !csv.rows.empty() ? static_cast<qlonglong>(csv.rows.size() - 1) : -1);
    }
    return out;
}

QString sql_name(const QString& name)
{
    return "\"" + QString(name).replace("\"", "\"\"") + "\"";
}

} // namespace test_support
