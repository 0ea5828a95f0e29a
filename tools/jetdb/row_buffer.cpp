/*
 * Holds rows until a block of them is complete. The buffer is split at committed_: bytes before it
 * belong to finished rows and may go to the sink, bytes after it are the row being built and stay.
 */
#include "row_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace jetdb {

row_buffer::row_buffer(byte_sink& sink, std::size_t block_size)
    : sink_(sink), block_size_(block_size), buffer_(new char[block_size + 4096]), capacity_(block_size + 4096)
{
}

void row_buffer::grow(std::size_t n)
{
    if (n > std::numeric_limits<std::size_t>::max() / 2 - size_)
        throw std::bad_alloc();
    // Doubling keeps copies rare; the second term serves a large request: capacity 100, size 90
    // and n 300 give 390, not 200.
    const std::size_t capacity = std::max(capacity_ * 2, size_ + n);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
}

void row_buffer::flush()
{
    if (committed_ == 0)
        return;
    sink_.write(buffer_.get(), committed_);
    // The unfinished row moves to the front; the ranges may overlap, hence memmove.
    std::memmove(buffer_.get(), buffer_.get() + committed_, size_ - committed_);
    size_ -= committed_;
    committed_ = 0;
    if (capacity_ > 2 * (block_size_ + 4096) && size_ <= block_size_) {
        // A huge row has gone out; give its memory back.
        std::unique_ptr<char[]> smaller(new char[block_size_ + 4096]);
        std::memcpy(smaller.get(), buffer_.get(), size_);
        buffer_ = std::move(smaller);
        capacity_ = block_size_ + 4096;
    }
}

void row_buffer::drop_unfinished_row()
{
    size_ = committed_;
    row_started_ = false;
}

void row_buffer::discard()
{
    size_ = 0;
    committed_ = 0;
    row_started_ = false;
}

} // namespace jetdb
