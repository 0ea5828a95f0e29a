#include "commands.h"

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
// Writer is csv_writer or jsonl_writer; make(sink, block size) makes one.
template <typename Writer>
class batch_export final : public jet::batch_consumer {
public:
    using factory = std::function<std::unique_ptr<Writer>(byte_sink&, std::size_t)>;
    batch_export(byte_sink& out, factory make) : out_(out), make_(std::move(make)), front_(make_(out, std::size_t{1} << 20))
    {
    }

    // Writes straight to the output, before the first batch: the CSV header.
    Writer& front() { return *front_; }
    std::size_t rows() const { return rows_; }

    void begin(std::size_t slot_count) override
    {
        for (std::size_t i = slots_.size(); i < slot_count; ++i) {
            auto s = std::make_unique<slot>();
            s->writer = make_(s->sink, std::size_t{1} << 18);
            slots_.push_back(std::move(s));
        }
    }
    void work(jet::row_batch& rows, std::size_t index) override
    {
        slot& s = *slots_[index];
        s.sink.spill.clear();
        s.writer->discard();
        s.writer->rows(rows);
    }
    void done(jet::row_batch& rows, std::size_t index) override
    {
        if (rows.row_count() == 0)
            return;
        front_->flush();  // the header, before the first rows
        slot& s = *slots_[index];
        if (!s.sink.spill.empty())
            out_.write(s.sink.spill.data(), s.sink.spill.size());
        s.sink.out = &out_;
        try {
            s.writer->flush();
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
        std::unique_ptr<Writer> writer;
    };
    byte_sink& out_;
    factory make_;
    std::unique_ptr<Writer> front_;
    std::vector<std::unique_ptr<slot>> slots_;
    std::size_t rows_ = 0;
};

template <typename Writer>
void scan_into(const jet::database& db, std::string_view table, batch_export<Writer>& e, unsigned threads)
{
    jet::scan_options scan;
    scan.threads = threads;
    try {
        db.scan_table(table, e, scan);
    } catch (const jet::error&) {
        // What went out is the rows read whole, a valid prefix of the
        // output; the error still fails the run.
        if (e.rows() == 0)
            e.front().discard();
        throw;
    }
    e.front().flush();
}

} // namespace

void export_table(const std::filesystem::path& file, std::string_view table, jet::open_options&& options,
                  byte_sink& out, unsigned threads, export_format format)
{
    const jet::database db = jet::database::open(file, std::move(options));
    const std::vector<jet::column> columns = db.table_columns(table);

    // Every complex column's values, read before the first row goes out so
    // that damage in them leaves the output empty.
    std::vector<std::optional<jet::complex_values>> complex(columns.size());
    complex_sources sources(columns.size(), nullptr);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type == jet::column_type::complex) {
            complex[c].emplace(db.complex_column(table, columns[c].name));
            sources[c] = &*complex[c];
        }
    }

    if (format == export_format::jsonl) {
        batch_export<jsonl_writer> e(out, [&](byte_sink& sink, std::size_t block) {
            return std::make_unique<jsonl_writer>(sink, columns, &sources, block);
        });
        scan_into(db, table, e, threads);
        return;
    }
    batch_export<csv_writer> e(out, [&](byte_sink& sink, std::size_t block) {
        auto w = std::make_unique<csv_writer>(sink, block);
        w->use_complex(&sources);
        return w;
    });
    for (const jet::column& c : columns)
        e.front().text(c.name);
    e.front().end_row();
    scan_into(db, table, e, threads);
}

void list_indexes(const std::filesystem::path& file, std::string_view table, jet::open_options&& options,
                  byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    std::string text;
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
    const schema_sql sql =
        make_schema_sql(read_schema(db), request.postgres ? sql_dialect::postgres : sql_dialect::sqlite);
    const std::string text = schema_script(sql, request.tables, request.constraints);
    out.write(text.data(), text.size());
}

void make_demo(const std::filesystem::path& file, demo_request&& request)
{
    // What is not a regular file the writer refuses, --force or not, and
    // says why.
    std::error_code ec;
    if (!request.force && std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::regular)
        throw std::runtime_error(file.string() + ": file exists (use --force to replace it)");

    jet::create_options options;
    options.password = std::move(request.password);
    options.overwrite = request.force;
    jet::write_demo_database(file, request.rows, request.seed, options);
}

} // namespace jetdb
