#pragma once

#include "row_buffer.h"

#include "jet/database.h"
#include "jet/table.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Formatting a table on the scan's workers and writing it in the table's
// order, for every command that streams rows: export and dump.

namespace jetdb {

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
inline void scan_into(const jet::table& table, batch_export<Writer>& e, unsigned threads)
{
    jet::scan_options scan;
    scan.threads = threads;
    try {
        table.scan(e, scan);
    } catch (const jet::error&) {
        // What went out is the rows read whole, a valid prefix of the
        // output; the error still fails the run.
        if (e.rows() == 0)
            e.front().discard();
        throw;
    }
    e.front().flush();
}

} // namespace jetdb
