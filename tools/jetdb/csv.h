#pragma once

#include "jet/row_batch.h"
#include "jet/value_text.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace jetdb {

// Where finished output goes.
class byte_sink {
public:
    virtual ~byte_sink() = default;
    virtual void write(const char* data, std::size_t size) = 0;
};

// Writes CSV as RFC 4180 quotes it, one line per row ending in "\n".
//
// Rows are built in one buffer and handed to the sink in blocks that end at
// a row end, so a reader of the output never sees half a row, and an error
// before the first block leaves the output empty. The buffer grows only to
// hold the largest row, never with the number of rows.
class csv_writer {
public:
    explicit csv_writer(byte_sink& sink, std::size_t block_size = std::size_t{1} << 20);
    csv_writer(const csv_writer&) = delete;
    csv_writer& operator=(const csv_writer&) = delete;

    // A text field, quoted when it holds a comma, a double quote, CR or LF.
    // An empty text is written as "" so that it stays apart from NULL.
    void text(std::string_view utf8);
    // A typed cell as the reader hands it out; NULL is an empty field.
    void value(const jet::value_view& v)
    {
        // Integers and texts, the usual cells, without a call.
        if (!v.null && v.type <= jet::column_type::long_integer) {
            integer(v.integer);
        } else if (!v.null && v.type == jet::column_type::text) {
            text(v.bytes);
        } else {
            other_value(v);
        }
    }
    void end_row();
    // Every row of a batch, as value() and end_row() would write them.
    void rows(const jet::row_batch& batch);

    // Hands every completed row to the sink.
    void flush();
    // Forgets the row being built.
    void drop_unfinished_row();
    // Forgets the row being built and every completed row not yet flushed.
    void discard();

private:
    char* reserve(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return buffer_.get() + size_;
    }
    void grow(std::size_t n);
    void other_value(const jet::value_view& v);
    void integer(std::int64_t v)
    {
        separate();
        char* const start = reserve(jet::max_number_chars);
        size_ += static_cast<std::size_t>(jet::format_integer(start, v) - start);
    }
    void separate()
    {
        if (row_started_) {
            *reserve(1) = ',';
            ++size_;
        }
        row_started_ = true;
    }

    byte_sink& sink_;
    std::size_t block_size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;       // bytes in the buffer
    std::size_t committed_ = 0;  // bytes up to the end of the last completed row
    bool row_started_ = false;
};

} // namespace jetdb
