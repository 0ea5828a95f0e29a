/*
 * Manages the memory of rows stored by column. Each column has a bitmap of present rows and values
 * in the array its kind selects; byte values lie back to back in an arena, with their end offsets
 * beside it. A batch is tied to its columns by reset, which also empties it, and can then be cut
 * or trimmed to size.
 */
#include "jet/row_batch.h"

#include <algorithm>
#include <new>

namespace jet {

void byte_arena::grow(std::size_t n)
{
    // Keeps size_ + n within a quarter of the size_t range, so that the sum below cannot wrap.
    if (n > static_cast<std::size_t>(-1) / 4 - size_)
        throw std::bad_alloc();
    const std::size_t capacity = std::max({capacity_ + capacity_ / 2, size_ + n, std::size_t{256}});
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0)
        std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
}

void byte_arena::shrink_to_fit()
{
    if (capacity_ == size_)
        return;
    // Stays null for an empty arena, so its buffer is freed and the capacity becomes 0.
    std::unique_ptr<char[]> exact;
    if (size_ > 0) {
        exact = std::make_unique_for_overwrite<char[]>(size_);
        std::memcpy(exact.get(), data_.get(), size_);
    }
    data_ = std::move(exact);
    capacity_ = size_;
}

void column_values::truncate(std::size_t rows)
{
    present.resize((rows + 63) / 64);
    // Clears the bits of dropped rows in the last word: 70 rows keep two words, and 70 % 64 = 6
    // keeps the low six bits of the second.
    if (rows % 64)
        present.back() &= (std::uint64_t{1} << (rows % 64)) - 1;
    switch (kind) {
    case column_storage::narrow: narrow.resize(std::min(narrow.size(), rows)); break;
    case column_storage::wide: wide.resize(std::min(wide.size(), rows)); break;
    case column_storage::real: reals.resize(std::min(reals.size(), rows)); break;
    case column_storage::bytes:
        if (ends.size() > rows)
            ends.resize(rows);
        // The last remaining end is the arena's new size: ends 2, 5, 9 cut to two rows leave 5
        // bytes.
        arena.truncate(ends.empty() ? 0 : ends.back());
        break;
    }
}

void column_values::shrink_to_fit()
{
    present.shrink_to_fit();
    narrow.shrink_to_fit();
    wide.shrink_to_fit();
    reals.shrink_to_fit();
    ends.shrink_to_fit();
    arena.shrink_to_fit();
}

std::size_t column_values::memory_bytes() const
{
    return present.capacity() * sizeof(std::uint64_t) + narrow.capacity() * sizeof(std::int32_t)
        + wide.capacity() * sizeof(std::int64_t) + reals.capacity() * sizeof(double)
        + ends.capacity() * sizeof(std::uint32_t) + arena.capacity();
}

void row_batch::reset(const std::vector<column>* columns)
{
    // Only the pointer is kept, so the vector must outlive its use here.
    columns_ = columns;
    values_.resize(columns->size());
    for (std::size_t c = 0; c < values_.size(); ++c) {
        values_[c].kind = storage_of((*columns)[c].type);
        values_[c].clear();
    }
    rows_ = 0;
}

void row_batch::truncate(std::size_t rows)
{
    for (auto& v : values_)
        v.truncate(rows);
    rows_ = std::min(rows_, rows);
}

void row_batch::shrink_to_fit()
{
    for (auto& v : values_)
        v.shrink_to_fit();
}

} // namespace jet
