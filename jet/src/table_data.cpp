#include "jet/table_data.h"

#include "jet/error.h"
#include "jet/row_cursor.h"
#include "names.h"

#include <limits>
#include <stdexcept>

namespace jet {

table_data::storage table_data::storage_of(column_type t)
{
    switch (t) {
    case column_type::boolean:
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer: return storage::narrow;
    case column_type::currency: return storage::wide;
    case column_type::single_float:
    case column_type::double_float:
    case column_type::date_time: return storage::real;
    default: return storage::bytes;
    }
}

table_data table_data::load(row_cursor& cursor)
{
    table_data t;
    t.columns_ = cursor.columns();
    const std::size_t n = t.columns_.size();
    t.stores_.resize(n);
    for (std::size_t c = 0; c < n; ++c)
        t.stores_[c].kind = storage_of(t.columns_[c].type);

    // Each block's arena starts at the size the previous one reached, which
    // for tables of similar rows means it is allocated once.
    std::vector<std::size_t> arena_guess(n, 0);

    while (cursor.next()) {
        const std::size_t i = t.rows_ % block_rows;
        for (std::size_t c = 0; c < n; ++c) {
            column_store& s = t.stores_[c];
            if (i == 0) {
                if (!s.blocks.empty() && s.kind == storage::bytes)
                    arena_guess[c] = s.blocks.back().arena.size() + s.blocks.back().arena.size() / 16;
                block& b = s.blocks.emplace_back();
                b.present.resize(block_rows / 64);
                switch (s.kind) {
                case storage::narrow: b.narrow.reserve(block_rows); break;
                case storage::wide: b.wide.reserve(block_rows); break;
                case storage::real: b.reals.reserve(block_rows); break;
                case storage::bytes:
                    b.ends.reserve(block_rows);
                    b.arena.reserve(arena_guess[c]);
                    break;
                }
            }
            block& b = s.blocks.back();
            const value_view v = cursor.value(c);
            if (!v.null)
                b.present[i / 64] |= std::uint64_t{1} << (i % 64);
            switch (s.kind) {
            case storage::narrow: b.narrow.push_back(v.null ? 0 : static_cast<std::int32_t>(v.integer)); break;
            case storage::wide: b.wide.push_back(v.null ? 0 : v.integer); break;
            case storage::real: b.reals.push_back(v.null ? 0.0 : v.real); break;
            case storage::bytes:
                if (!v.null) {
                    // A block holds at most block_rows values; only values of
                    // gigabytes each could pass 4 GiB, and the file could not
                    // hold those.
                    if (v.bytes.size() > std::numeric_limits<std::uint32_t>::max() - b.arena.size())
                        throw error("table_data: the values of column " + t.columns_[c].name
                                        + " are too large to hold in memory",
                                    {error_kind::out_of_memory, {}, {}, {}, t.columns_[c].name});
                    b.arena.append(v.bytes);
                }
                b.ends.push_back(static_cast<std::uint32_t>(b.arena.size()));
                break;
            }
        }
        ++t.rows_;
    }
    // Only an arena whose guess was far off is worth the copy.
    for (auto& s : t.stores_)
        for (auto& b : s.blocks)
            if (b.arena.capacity() - b.arena.size() > b.arena.size() / 8)
                b.arena.shrink_to_fit();
    return t;
}

std::ptrdiff_t table_data::find_column(std::string_view name) const
{
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (detail::names_equal(columns_[c].name, name))
            return static_cast<std::ptrdiff_t>(c);
    return -1;
}

value_view table_data::value(std::size_t row, std::size_t col) const
{
    if (row >= rows_ || col >= columns_.size())
        throw std::out_of_range("table_data::value: row " + std::to_string(row) + ", column " + std::to_string(col)
                                + " is outside the table");
    const column_store& s = stores_[col];
    const block& b = s.blocks[row / block_rows];
    const std::size_t i = row % block_rows;
    value_view v;
    v.type = columns_[col].type;
    v.null = !((b.present[i / 64] >> (i % 64)) & 1);
    if (v.null)
        return v;
    switch (s.kind) {
    case storage::narrow: v.integer = b.narrow[i]; break;
    case storage::wide: v.integer = b.wide[i]; break;
    case storage::real: v.real = b.reals[i]; break;
    case storage::bytes: {
        const std::uint32_t start = i == 0 ? 0 : b.ends[i - 1];
        v.bytes = std::string_view(b.arena).substr(start, b.ends[i] - start);
        break;
    }
    }
    return v;
}

std::size_t table_data::memory_bytes() const
{
    std::size_t total = columns_.capacity() * sizeof(column) + stores_.capacity() * sizeof(column_store);
    for (const auto& c : columns_)
        total += c.name.capacity() > 15 ? c.name.capacity() : 0;
    for (const auto& s : stores_) {
        total += s.blocks.capacity() * sizeof(block);
        for (const auto& b : s.blocks)
            total += b.present.capacity() * sizeof(std::uint64_t) + b.narrow.capacity() * sizeof(std::int32_t)
                + b.wide.capacity() * sizeof(std::int64_t) + b.reals.capacity() * sizeof(double)
                + b.ends.capacity() * sizeof(std::uint32_t) + (b.arena.capacity() > 15 ? b.arena.capacity() : 0);
    }
    return total;
}

} // namespace jet
