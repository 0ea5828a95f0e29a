#include "jet/table_data.h"

#include "jet/database.h"
#include "reader_text.h"

#include <stdexcept>

namespace jet {
namespace {

enum class storage { integer, real, bytes };

storage storage_of(column_type t)
{
    switch (t) {
    case column_type::boolean:
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    case column_type::currency: return storage::integer;
    case column_type::single_float:
    case column_type::double_float:
    case column_type::date_time: return storage::real;
    default: return storage::bytes;
    }
}

} // namespace

table_data table_data::load(row_cursor& cursor)
{
    table_data t;
    t.columns_ = cursor.columns();
    const std::size_t n = t.columns_.size();
    t.stores_.resize(n);
    std::vector<storage> kinds(n);
    for (std::size_t c = 0; c < n; ++c) {
        kinds[c] = storage_of(t.columns_[c].type);
        if (kinds[c] == storage::bytes)
            t.stores_[c].offsets.push_back(0);
    }
    while (cursor.next()) {
        const std::size_t row = t.rows_;
        for (std::size_t c = 0; c < n; ++c) {
            const value_view v = cursor.value(c);
            column_store& s = t.stores_[c];
            if (row % 64 == 0)
                s.present.push_back(0);
            if (!v.null)
                s.present.back() |= std::uint64_t{1} << (row % 64);
            switch (kinds[c]) {
            case storage::integer: s.integers.push_back(v.null ? 0 : v.integer); break;
            case storage::real: s.reals.push_back(v.null ? 0.0 : v.real); break;
            case storage::bytes:
                if (!v.null)
                    s.arena.append(v.bytes);
                s.offsets.push_back(s.arena.size());
                break;
            }
        }
        ++t.rows_;
    }
    for (auto& s : t.stores_) {
        s.present.shrink_to_fit();
        s.integers.shrink_to_fit();
        s.reals.shrink_to_fit();
        s.offsets.shrink_to_fit();
        s.arena.shrink_to_fit();
    }
    return t;
}

std::ptrdiff_t table_data::find_column(std::string_view name) const
{
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (detail::reading::names_equal(columns_[c].name, name))
            return static_cast<std::ptrdiff_t>(c);
    return -1;
}

value_view table_data::value(std::size_t row, std::size_t col) const
{
    if (row >= rows_ || col >= columns_.size())
        throw std::out_of_range("table_data::value: row " + std::to_string(row) + ", column " + std::to_string(col)
                                + " is outside the table");
    const column_store& s = stores_[col];
    value_view v;
    v.type = columns_[col].type;
    v.null = !((s.present[row / 64] >> (row % 64)) & 1);
    if (v.null)
        return v;
    switch (storage_of(v.type)) {
    case storage::integer: v.integer = s.integers[row]; break;
    case storage::real: v.real = s.reals[row]; break;
    case storage::bytes:
        v.bytes = std::string_view(s.arena).substr(s.offsets[row], s.offsets[row + 1] - s.offsets[row]);
        break;
    }
    return v;
}

std::size_t table_data::memory_bytes() const
{
    std::size_t total = columns_.capacity() * sizeof(column) + stores_.capacity() * sizeof(column_store);
    for (const auto& c : columns_)
        total += c.name.capacity() > 15 ? c.name.capacity() : 0;
    for (const auto& s : stores_)
        total += s.present.capacity() * sizeof(std::uint64_t) + s.integers.capacity() * sizeof(std::int64_t)
            + s.reals.capacity() * sizeof(double) + s.offsets.capacity() * sizeof(std::uint64_t)
            + (s.arena.capacity() > 15 ? s.arena.capacity() : 0);
    return total;
}

} // namespace jet
