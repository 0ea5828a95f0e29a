#include "commands.h"

#include "output.h"

#include "jet/demo.h"
#include "jet/writer.h"

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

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

namespace {

// Appends to a string.
class string_sink : public byte_sink {
public:
    explicit string_sink(std::string& into) : into_(into) {}
    void write(const char* data, std::size_t size) override { into_.append(data, size); }

private:
    std::string& into_;
};

// Each batch is formatted on the worker that decoded it, into its slot's
// text; the texts go out in the table's order.
class csv_export final : public jet::batch_consumer {
public:
    explicit csv_export(byte_sink& out) : out_(out), csv_(out) {}

    csv_writer& header() { return csv_; }
    std::size_t rows() const { return rows_; }

    void begin(std::size_t slot_count) override
    {
        for (std::size_t i = slots_.size(); i < slot_count; ++i)
            slots_.push_back(std::make_unique<slot>());
    }
    void work(jet::row_batch& rows, std::size_t index) override
    {
        slot& s = *slots_[index];
        s.text.clear();
        const std::size_t columns = rows.column_count();
        for (std::size_t r = 0; r < rows.row_count(); ++r) {
            for (std::size_t c = 0; c < columns; ++c)
                s.csv.value(rows.value(r, c));
            s.csv.end_row();
        }
        s.csv.flush();
    }
    void done(jet::row_batch& rows, std::size_t index) override
    {
        const std::string& text = slots_[index]->text;
        if (text.empty())
            return;
        csv_.flush();  // the header, before the first rows
        out_.write(text.data(), text.size());
        rows_ += rows.row_count();
    }

private:
    struct slot {
        std::string text;
        string_sink sink{text};
        csv_writer csv{sink, std::size_t{1} << 18};
    };
    byte_sink& out_;
    csv_writer csv_;
    std::vector<std::unique_ptr<slot>> slots_;
    std::size_t rows_ = 0;
};

} // namespace

void export_table(const std::filesystem::path& file, std::string_view table,
                  const jet::open_options& options, byte_sink& out, unsigned threads)
{
    const jet::database db = jet::database::open(file, options);
    const std::vector<jet::column> columns = db.table_columns(table);

    csv_export csv(out);
    for (const jet::column& c : columns)
        csv.header().text(c.name);
    csv.header().end_row();

    jet::scan_options scan;
    scan.threads = threads;
    try {
        db.scan_table(table, csv, scan);
    } catch (const jet::error&) {
        // What went out is the rows read whole, a valid CSV prefix of the
        // table; the error still fails the run.
        if (csv.rows() == 0)
            csv.header().discard();
        throw;
    }
    csv.header().flush();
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
