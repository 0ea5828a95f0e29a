#pragma once

#include <cstddef>
#include <memory>

namespace jetdb {

// Where finished output goes.
class byte_sink {
public:
    virtual ~byte_sink() = default;
    virtual void write(const char* data, std::size_t size) = 0;
};

// The output buffer of a row writer (CSV, JSON Lines).
//
// Rows are built in one buffer and handed to the sink in blocks that end at
// a row end, so a reader of the output never sees half a row, and an error
// before the first block leaves the output empty. The buffer grows only to
// hold the largest row, never with the number of rows.
class row_buffer {
public:
    row_buffer(const row_buffer&) = delete;
    row_buffer& operator=(const row_buffer&) = delete;

    // Hands every completed row to the sink.
    void flush();
    // Forgets the row being built.
    void drop_unfinished_row();
    // Forgets the row being built and every completed row not yet flushed.
    void discard();

protected:
    row_buffer(byte_sink& sink, std::size_t block_size);
    ~row_buffer() = default;

    char* reserve(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return buffer_.get() + size_;
    }
    void put(char c)
    {
        *reserve(1) = c;
        ++size_;
    }
    // Ends the row whose last byte is in the buffer.
    void commit_row()
    {
        committed_ = size_;
        row_started_ = false;
        if (committed_ >= block_size_)
            flush();
    }

    std::size_t size_ = 0;  // bytes in the buffer
    bool row_started_ = false;

private:
    void grow(std::size_t n);

    byte_sink& sink_;
    std::size_t block_size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t committed_ = 0;  // bytes up to the end of the last completed row
};

} // namespace jetdb
