#include "commands.h"

#include "output.h"

#include "jet/demo.h"
#include "jet/writer.h"

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace jetdb {

void list_tables(const std::filesystem::path& file, const jet::open_options& options, byte_sink& out,
                 bool include_system)
{
    const jet::database db = jet::database::open(file, options);
    std::string text;
    for (const std::string& name : db.table_names(include_system)) {
        text += name;
        text += '\n';
    }
    out.write(text.data(), text.size());
}

namespace {

// A slot's rows leave only from the calling thread, when their batch's turn
// comes; what a worker's writer hands over before then, from a batch larger
// than its buffer, is kept here until that turn.
class slot_sink : public byte_sink {
public:
    std::string spill;
    byte_sink* out = nullptr;  // set only while the batch goes out

    void write(const char* data, std::size_t size) override
    {
        if (out)
            out->write(data, size);
        else
            spill.append(data, size);
    }
};

// Each batch is formatted on the worker that decoded it, into its slot's
// writer, whose buffer goes out straight from there, in the table's order.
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
        s.sink.spill.clear();
        s.csv.discard();
        s.csv.rows(rows);
    }
    void done(jet::row_batch& rows, std::size_t index) override
    {
        if (rows.row_count() == 0)
            return;
        csv_.flush();  // the header, before the first rows
        slot& s = *slots_[index];
        if (!s.sink.spill.empty())
            out_.write(s.sink.spill.data(), s.sink.spill.size());
        s.sink.out = &out_;
        try {
            s.csv.flush();
        } catch (...) {
            s.sink.out = nullptr;
            throw;
        }
        s.sink.out = nullptr;
        rows_ += rows.row_count();
    }

private:
    struct slot {
        slot_sink sink;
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
    // What is not a regular file the writer refuses, --force or not, and
    // says why.
    std::error_code ec;
    if (!request.force && std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::regular)
        throw std::runtime_error(file.string() + ": file exists (use --force to replace it)");

    jet::create_options options;
    options.password = request.password;
    options.overwrite = request.force;
    jet::write_demo_database(file, request.rows, request.seed, options);
}

} // namespace jetdb
