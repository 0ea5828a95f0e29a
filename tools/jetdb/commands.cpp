#include "commands.h"

#include "output.h"

#include "jet/demo.h"
#include "jet/writer.h"

#include <stdexcept>
#include <system_error>

namespace jetdb {

void list_tables(const std::filesystem::path& file, const jet::open_options& options, byte_sink& out)
{
    const jet::database db = jet::database::open(file, options);
    std::string text;
    for (const std::string& name : db.table_names()) {
        text += name;
        text += '\n';
    }
    out.write(text.data(), text.size());
}

void export_table(const std::filesystem::path& file, std::string_view table,
                  const jet::open_options& options, byte_sink& out)
{
    const jet::database db = jet::database::open(file, options);
    jet::row_cursor cursor = db.open_table(table);
    const std::size_t columns = cursor.columns().size();

    csv_writer csv(out);
    for (const jet::column& c : cursor.columns())
        csv.text(c.name);
    csv.end_row();

    std::size_t rows = 0;
    try {
        while (cursor.next()) {
            for (std::size_t c = 0; c < columns; ++c)
                csv.value(cursor.value(c));
            csv.end_row();
            ++rows;
        }
    } catch (const jet::error&) {
        // Keep the rows that were read whole, so that what went out is a
        // valid CSV prefix of the table; the error still fails the run.
        if (rows == 0) {
            csv.discard();
        } else {
            csv.drop_unfinished_row();
            try {
                csv.flush();
            } catch (const output_error&) {
                // The read error is the one to report.
            }
        }
        throw;
    }
    csv.flush();
}

void make_demo(const std::filesystem::path& file, const demo_request& request)
{
    std::error_code ec;
    // symlink_status: a dangling link still stands where the file would go.
    if (!request.force && std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
        throw std::runtime_error(file.string() + ": file exists (use --force to replace it)");

    jet::create_options options;
    options.password = request.password;
    options.overwrite = request.force;
    jet::write_demo_database(file, request.rows, request.seed, options);
}

} // namespace jetdb
