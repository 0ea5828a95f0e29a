/*
 * Runs jetdb's commands on a database file: six open it and read, and make_demo has one written.
 * The listings and print_schema build their whole text in a string and hand it to the sink in a
 * single write, so an exception while the file is read leaves the output empty. export_table
 * streams instead: it does the lookups that can fail first, then scan_into feeds the rows to a
 * batch_export, which is given a factory for writers of the chosen format. The commands share no
 * state.
 */
#include "commands.h"

#include "batch_export.h"
#include "output.h"
#include "schema_sql.h"

#include "jet/demo.h"
#include "jet/writer.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace jetdb {

void list_tables(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out,
                 bool include_system)
{
    const jet::database db = jet::database::open(file, std::move(options));
    std::string text;
    for (const std::string& name : db.table_names(include_system)) {
        text += name;
        text += '\n';
    }
    out.write(text.data(), text.size());
}

void list_linked_tables(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    std::string text;
    for (const jet::linked_table& l : db.linked_tables())
        text += l.name + '\t' + jet::linked_kind(l) + '\t' + jet::linked_location(l) + '\t' + l.foreign_name + '\n';
    out.write(text.data(), text.size());
}

void export_table(const std::filesystem::path& file, std::string_view table, jet::open_options&& options,
                  byte_sink& out, unsigned threads, export_format format)
{
    const jet::database db = jet::database::open(file, std::move(options));
    const jet::table source = db.table(table);
    const std::vector<jet::column>& columns = source.columns();
    note_unknown_types(table, columns);

    // Every complex column's values, read before the first row goes out so
    // that damage in them leaves the output empty.
    std::vector<std::optional<jet::complex_values>> complex(columns.size());
    // One slot per column, null where the column is not complex. The pointers lead into the vector
    // above, which has its full size from the start; growing it later would leave them dangling
    // during the scan.
    complex_sources sources(columns.size(), nullptr);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type == jet::column_type::complex) {
            complex[c].emplace(source.complex_column(columns[c].name));
            sources[c] = &*complex[c];
        }
    }

    // JSON lines get no header row, so this branch goes straight to the scan.
    if (format == export_format::jsonl) {
        batch_export<jsonl_writer> e(out, [&](byte_sink& sink, std::size_t block) {
            return std::make_unique<jsonl_writer>(sink, columns, &sources, block);
        });
        scan_into(source, e, threads);
        return;
    }
    // The constructor of csv_writer does not take the complex values, so each writer gets them
    // here before it is handed over. Without use_complex a complex cell would come out as its bare
    // key and not as the JSON array of its items.
    batch_export<csv_writer> e(out, [&](byte_sink& sink, std::size_t block) {
        auto w = std::make_unique<csv_writer>(sink, block);
        w->use_complex(&sources);
        return w;
    });
    // The header must be written before scan_into starts, or rows could precede it. The names go
    // through text() and are quoted like any field: columns id and a,b give the line id,"a,b".
    for (const jet::column& c : columns)
        e.front().text(c.name);
    e.front().end_row();
    scan_into(source, e, threads);
}

void list_indexes(const std::filesystem::path& file, std::string_view table, jet::open_options&& options,
                  byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    std::string text;
    // A unique index ix on a ascending and b descending gives "ix", "a, b DESC" and "unique", with
    // tabs between them. Ascending order is left unsaid.
    for (const jet::index_def& x : db.table_indexes(table)) {
        text += x.name;
        text += '\t';
        for (std::size_t k = 0; k < x.columns.size(); ++k) {
            if (k)
                text += ", ";
            text += x.columns[k].name;
            if (!x.columns[k].ascending)
                text += " DESC";
        }
        text += '\t';
        std::string flags;
        // Puts a space before every word but the first. An index with no flag set leaves the
        // string empty, so its line ends in a tab and still has three fields.
        const auto flag = [&](bool on, const char* word) {
            if (!on)
                return;
            if (!flags.empty())
                flags += ' ';
            flags += word;
        };
        flag(x.primary_key, "primary-key");
        flag(x.unique, "unique");
        flag(x.required, "required");
        flag(x.ignore_nulls, "ignore-nulls");
        flag(x.foreign_key, "foreign-key");
        flag(x.shared, "shared");
        text += flags;
        text += '\n';
    }
    out.write(text.data(), text.size());
}

void list_relations(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    std::string text;
    // Appends one end of a relationship to text, as in "Orders(CustomerID, Region)"; called once
    // for each end, with the tab between them added by the loop.
    const auto side = [&](const std::string& table, const std::vector<std::string>& columns) {
        text += table;
        text += '(';
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (k)
                text += ", ";
            text += columns[k];
        }
        text += ')';
    };
    for (const jet::relationship& r : db.relationships()) {
        text += r.name;
        text += '\t';
        side(r.table, r.columns);
        text += '\t';
        side(r.referenced_table, r.referenced_columns);
        text += '\t';
        // One of these two words is written for every relationship, so the optional ones after it
        // can each bring their own leading space.
        text += r.enforced ? "enforced" : "not-enforced";
        if (r.one_to_one)
            text += " one-to-one";
        if (r.cascade_updates)
            text += " cascade-updates";
        if (r.cascade_deletes)
            text += " cascade-deletes";
        if (r.cascade_null)
            text += " cascade-null";
        text += '\n';
    }
    out.write(text.data(), text.size());
}

void print_schema(const std::filesystem::path& file, jet::open_options&& options, const schema_request& request,
                  byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    schema_options so;
    so.dialect = request.dialect;
    // Set for PostgreSQL only; write_dump leaves this option at its default, so the two commands
    // can differ here.
    so.binary_as_hex = request.dialect == sql_dialect::postgres;
    const schema_sql sql = make_schema_sql(read_schema(db), so);
    const std::string text = schema_script(sql, request.dialect, request.tables, request.constraints);
    out.write(text.data(), text.size());
}

void make_demo(const std::filesystem::path& file, demo_request&& request)
{
    // What is not a regular file the writer refuses, --force or not, and
    // says why.
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link to a regular file is not taken for
    // one and goes on to the writer. With ec passed, a missing file is reported as a type other
    // than regular and not as an exception, which lets a new file through.
    if (!request.force && std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::regular)
        throw std::runtime_error(file.string() + ": file exists (use --force to replace it)");

    jet::create_options options;
    options.password = std::move(request.password);
    options.overwrite = request.force;
    jet::write_demo_database(file, request.rows, request.seed, options);
}

} // namespace jetdb
