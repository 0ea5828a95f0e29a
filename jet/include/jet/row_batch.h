#pragma once

#include "jet/column_kinds.h"
#include "jet/types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace jet {

// Bytes of many values one after another. Unlike std::string it grows
// without filling what it is about to overwrite.
class byte_arena {
public:
    byte_arena() = default;
    byte_arena(byte_arena&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }
    byte_arena& operator=(byte_arena&& other) noexcept
    {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    const char* data() const { return data_.get(); }
    std::string_view view(std::size_t start, std::size_t end) const { return {data_.get() + start, end - start}; }

    // Room for n more bytes at end(); commit(k) then keeps k of them.
    char* room(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return data_.get() + size_;
    }
    void commit(std::size_t k) { size_ += k; }
    void append(std::string_view s)
    {
        if (!s.empty()) {
            std::memcpy(room(s.size()), s.data(), s.size());
            size_ += s.size();
        }
    }
    void truncate(std::size_t n)
    {
        if (n < size_)
            size_ = n;
    }
    void clear() { size_ = 0; }
    void shrink_to_fit();

private:
    void grow(std::size_t n);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One column's values for a run of rows: a bit per row that is set when the
// value is not null, and one typed array (or the bytes and where each row's
// end) with an entry for every row, null or not.
struct column_values {
    column_storage kind = column_storage::bytes;
    std::vector<std::uint64_t> present;
    std::vector<std::int32_t> narrow;
    std::vector<std::int64_t> wide;
    std::vector<double> reals;
    std::vector<std::uint32_t> ends;
    byte_arena arena;

    bool is_present(std::size_t row) const { return (present[row / 64] >> (row % 64)) & 1; }

    value_view value(std::size_t row, column_type type) const
    {
        value_view v;
        v.type = type;
        v.null = !is_present(row);
        if (v.null)
            return v;
        switch (kind) {
        case column_storage::narrow: v.integer = narrow[row]; break;
        case column_storage::wide: v.integer = wide[row]; break;
        case column_storage::real: v.real = reals[row]; break;
        case column_storage::bytes: v.bytes = arena.view(row == 0 ? 0 : ends[row - 1], ends[row]); break;
        }
        return v;
    }

    // Drops every row from row on.
    void truncate(std::size_t rows);
    void clear() { truncate(0); }
    void shrink_to_fit();
    std::size_t memory_bytes() const;
};

// Consecutive rows of one table, decoded column by column. A batch is filled
// by one thread and then read by one at a time.
class row_batch {
public:
    const std::vector<column>& columns() const { return *columns_; }
    std::size_t column_count() const { return values_.size(); }
    std::size_t row_count() const { return rows_; }

    // Views stay valid until the batch is changed.
    value_view value(std::size_t row, std::size_t col) const
    {
        return values_[col].value(row, (*columns_)[col].type);
    }
    const column_values& values(std::size_t col) const { return values_[col]; }
    column_values& values(std::size_t col) { return values_[col]; }
    // Every column's arrays, in column order; none for a table without columns.
    column_values* all_values() { return values_.data(); }

    // Gives the arrays back their slack, for a batch that is kept.
    void shrink_to_fit();

    // Used by the reader that fills the batch.
    void reset(const std::vector<column>* columns);
    void truncate(std::size_t rows);
    void set_row_count(std::size_t rows) { rows_ = rows; }

private:
    const std::vector<column>* columns_ = nullptr;
    std::vector<column_values> values_;
    std::size_t rows_ = 0;
};

// How a table is read in batches (database::scan_table).
struct scan_options {
    // Worker threads decoding at once; 0: as many as available_processors(). With
    // 1 everything runs on the calling thread.
    unsigned threads = 0;
    // Data pages per batch; 0: up to 32, fewer for a small table so that
    // every thread has some. What is handed over is the same for any split.
    std::size_t pages_per_batch = 0;
};

// What a table scan hands its rows to.
class batch_consumer {
public:
    // Before the first batch: how many batches may be on the way at once.
    // work() and done() name one of these slots by its index.
    virtual void begin(std::size_t /*slot_count*/) {}
    // On a worker thread, for the batches in any order and several at once:
    // work that belongs to the batch alone (formatting it, say).
    virtual void work(row_batch& /*rows*/, std::size_t /*slot*/) {}
    // On the calling thread, one batch after the other, in the table's
    // order. The batch may be emptied or its arrays taken; the slot is
    // reused once this returns.
    virtual void done(row_batch& rows, std::size_t slot) = 0;

protected:
    ~batch_consumer() = default;
};

} // namespace jet
