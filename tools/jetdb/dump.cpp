/*
 * Turns a database into one SQL script, in three stages. First the schema and the saved queries
 * are read and their statements built, with nothing written yet. Then the head goes out with the
 * CREATE TABLEs, followed by each table's rows, streamed through a batch_export. The constraints,
 * the views and the COMMIT form the tail, written last, so an exception at an earlier point leaves
 * a script that never commits.
 */
#include "dump.h"

#include "batch_export.h"
#include "schema_sql.h"
#include "sql_rows.h"
#include "view_sql.h"

#include "jet/database.h"
#include "jet/queries.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jetdb {
namespace {

// Reads a table whole and keeps nothing: to find damage before any output.
class row_check final : public jet::batch_consumer {
public:
    void done(jet::row_batch&, std::size_t) override {}
};

void write(byte_sink& out, const std::string& text)
{
    out.write(text.data(), text.size());
}

std::string statements(const std::vector<std::string>& list)
{
    std::string out;
    for (const auto& s : list)
        out += s + ";\n";
    return out;
}

} // namespace

dump_made write_dump(const std::filesystem::path& file, jet::open_options&& options, const dump_request& request,
                     byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    const bool pg = request.dialect == sql_dialect::postgres;
    const database_schema schema = read_schema(db);
    schema_options so;
    so.dialect = request.dialect;
    schema_sql sql = make_schema_sql(schema, so);
    dump_made made;
    {
        // The plan has one entry per query, and an empty create marks one that does not become a
        // view: five entries, two of them empty, give queries = 5 and views = 3.
        const std::vector<view_entry> plan =
            plan_views(jet::read_queries(db), pg ? postgres_views() : mysql_views());
        made.queries = plan.size();
        made.views = static_cast<std::size_t>(
            std::count_if(plan.begin(), plan.end(), [](const view_entry& e) { return !e.create.empty(); }));
        sql.views = guarded_views(plan, request.dialect);
    }
    jet::scan_options scan;
    scan.threads = request.threads;

    // This has to come before the first write to out. The price is that each table is scanned
    // twice, here and again for its rows.
    if (!pg) {
        row_check check;
        for (const table_schema& t : schema.tables)
            t.source->scan(check, scan);
    }

    std::string head = "-- The tables of " + comment_text(file.filename().string()) + ", dumped by jetdb.\n";
    for (const auto& n : sql.notes)
        head += "-- " + comment_text(n) + "\n";
    head += "\n";
    if (pg)
        head += "\\set ON_ERROR_STOP on\n"
                "SET client_encoding = 'UTF8';\n"
                "SET standard_conforming_strings = on;\n"
                "BEGIN;\n\n";
    else
        head += mysql_session_sql();
    for (const auto& s : sql.tables)
        head += s + ";\n\n";
    // Opened only after the CREATE TABLEs, since each of those would implicitly commit a
    // transaction already open. PostgreSQL can roll them back, so its BEGIN stands before them.
    if (!pg)
        head += "START TRANSACTION;\n\n";
    write(out, head);

    for (const table_schema& t : schema.tables) {
        // The complex columns' items, as JSON arrays in their cells.
        complex_sources sources(t.columns.size(), nullptr);
        // The column member is an index into t.columns. The pointers lead into schema, which
        // outlives the writers.
        for (const complex_table& c : t.complex)
            sources[c.column] = &c.values;
        if (pg) {
            std::string copy = "COPY " + quote_name(t.name) + " (";
            for (std::size_t i = 0; i < t.columns.size(); ++i)
                copy += (i ? ", " : "") + quote_name(t.columns[i].name);
            write(out, copy + ") FROM stdin;\n");
            batch_export<copy_writer> e(out, [&](byte_sink& sink, std::size_t block) {
                return std::make_unique<copy_writer>(sink, &sources, block);
            });
            scan_into(*t.source, e, request.threads);
            // psql takes what follows the COPY line as data up to this marker, so the rows must
            // all be out before it is written.
            write(out, "\\.\n\n");
        } else {
            batch_export<insert_writer> e(out, [&](byte_sink& sink, std::size_t block) {
                return std::make_unique<insert_writer>(sink, t.name, &sources, block);
            });
            scan_into(*t.source, e, request.threads);
        }
    }

    // MySQL commits the rows before its ALTER TABLEs, which would commit
    // them anyway.
    std::string tail = pg ? "" : "COMMIT;\n\n";
    tail += statements(sql.constraints);
    // Views come last: they may use every table, key and check above.
    if (!sql.views.empty())
        tail += "\n";
    for (const auto& v : sql.views)
        tail += v + "\n";
    // Keeps one blank line before COMMIT. An empty tail follows text that already ended in one; a
    // tail ending in a single line break, as after the constraints, gets another.
    if (pg)
        tail += tail.empty() || tail.ends_with("\n\n") ? "COMMIT;\n" : "\nCOMMIT;\n";
    write(out, tail);
    return made;
}

} // namespace jetdb
