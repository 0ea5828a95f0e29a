/*
 * Builds batches of random column values for writer tests and collects the output the writers
 * send. add_random_rows draws a value for each column of each row with random_value and hands it
 * to append_value, which stores it in the array that the column's storage kind selects. The values
 * depend only on the random source and the order of the calls, so rows and columns must be visited
 * in a fixed order to repeat a batch.
 */
#include "batch_support.h"

#include <bit>
#include <iterator>

using jet::column_type;

namespace test_support {

// Joins the pieces in the order they arrived, so a comparison need not depend on how the output
// was split; writes itself keeps the boundaries.
std::string string_sink::all() const
{
    std::string s;
    for (const std::string& w : writes)
        s += w;
    return s;
}

// Adds v as the next row's value of a batch's column, the way the reader
// stores it.
void append_value(jet::column_values& c, std::size_t row, const jet::value_view& v)
{
    // One presence bit per row, 64 to a word. At most one word is added per call, so rows must
    // come in order from 0: row 64 adds word 1 and uses its bit 0.
    if (c.present.size() <= row / 64)
        c.present.push_back(0);
    if (!v.null)
        c.present[row / 64] |= std::uint64_t{1} << (row % 64);
    // A null is stored too, as a placeholder, so that position in the array still equals the row.
    switch (c.kind) {
    case jet::column_storage::narrow: c.narrow.push_back(static_cast<std::int32_t>(v.integer)); break;
    case jet::column_storage::wide: c.wide.push_back(v.integer); break;
    case jet::column_storage::real: c.reals.push_back(v.real); break;
    case jet::column_storage::bytes:
        c.arena.append(v.bytes);
        c.ends.push_back(static_cast<std::uint32_t>(c.arena.size()));
        break;
    }
}

// A random value of type t; texts that need quotes, empty ones and NULLs
// come often.
jet::value_view random_value(column_type t, random_source& random, int null_percent, std::string& bytes)
{
    static const char* const texts[] = {"", "plain", "a,b", "say \"hi\"", "two\nlines", "cr\r", "\xe4\xb8\xad\xe6\x96\x87",
                                        "a much longer text that runs past sixteen bytes, with a comma"};
    jet::value_view v;
    v.type = t;
    // 0 gives no nulls and 100 gives nothing else. The second draw below happens for nulls as
    // well, so each call takes two numbers from the source.
    v.null = static_cast<int>(random.next() % 100) < null_percent;
    const std::uint64_t r = random.next();
    switch (t) {
    case column_type::boolean: v.integer = static_cast<std::int64_t>(r & 1); break;
    case column_type::byte: v.integer = static_cast<std::int64_t>(r % 256); break;
    case column_type::integer: v.integer = static_cast<std::int16_t>(r); break;
    case column_type::long_integer: v.integer = static_cast<std::int32_t>(r >> (r % 32)); break;
    case column_type::currency: v.integer = static_cast<std::int64_t>(r); break;
    case column_type::big_int: v.integer = static_cast<std::int64_t>(r); break;
    case column_type::complex: v.integer = static_cast<std::int32_t>(r); break;
    // Past the last day some of the time: then written as a number.
    case column_type::date_time_ext: v.integer = static_cast<std::int64_t>(r % 3'200'000'000'000'000'000ULL); break;
    // The mask clears the sign and the lowest exponent bit. The exponent can then never be all
    // ones, which rules out infinities and NaN; all bits set gives 7F7FFFFF, the largest finite
    // float.
    case column_type::single_float: v.real = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(r) & 0x7f7fffffu)); break;
    case column_type::double_float: v.real = static_cast<double>(static_cast<std::int64_t>(r)) / 1e6; break;
    // Hundredths of a day from -10000.00 to 19999.99, so days before the zero date occur too.
    case column_type::date_time: v.real = static_cast<double>(r % 3000000) / 100.0 - 10000.0; break;
    case column_type::text:
    case column_type::memo: bytes = texts[r % std::size(texts)]; break;
    case column_type::decimal: bytes = std::to_string(static_cast<std::int32_t>(r)) + ".25"; break;
    case column_type::replication_id: bytes.assign(16, static_cast<char>(r)); break;
    default: bytes.assign(r % 5, static_cast<char>(r >> 8)); break;  // binary and OLE, empty ones too
    }
    // Only the bytes are emptied; a null number keeps its random integer or real, so output that
    // ignores the null flag will differ.
    if (v.null)
        bytes.clear();
    // The view is good only until the next call with the same string, so store the value first.
    v.bytes = bytes;
    return v;
}

// A type added here also needs a case in random_value, or it gets up to four raw bytes from the
// default branch.
std::vector<jet::column> every_type_columns()
{
    std::vector<jet::column> defs;
    for (column_type t : {column_type::long_integer, column_type::text, column_type::boolean, column_type::byte,
                          column_type::integer, column_type::currency, column_type::single_float,
                          column_type::double_float, column_type::date_time, column_type::binary, column_type::ole,
                          column_type::memo, column_type::replication_id, column_type::decimal,
                          column_type::big_int, column_type::date_time_ext, column_type::complex}) {
        jet::column c;
        c.name = std::string(jet::type_name(t));
        c.type = t;
        defs.push_back(c);
    }
    return defs;
}

void add_random_rows(jet::row_batch& batch, const std::vector<jet::column>& defs, std::size_t rows,
                     random_source& random, int null_percent)
{
    std::string bytes;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < defs.size(); ++c)
            append_value(batch.values(c), r, random_value(defs[c].type, random, null_percent, bytes));
    // Set once all columns hold the same number of values.
    batch.set_row_count(rows);
}

} // namespace test_support
