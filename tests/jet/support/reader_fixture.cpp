/*
 * Helpers for reader tests: they compare what a database gives back with what was written, edit
 * raw bytes of a file and make repeatable sample text. compare_table() reads a table twice, by
 * cursor and as a snapshot, and hands each value to mismatch(), which describes a difference
 * through show(). In both comparisons an empty string means that all is equal, so any other result
 * can serve as the failure message. The get and put functions work on the byte vector that
 * read_bytes() returns and write_bytes() stores.
 */
#include "reader_fixture.h"

#include "jet/error.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace test_support {

namespace {

// For messages only. A string of 100 bytes appears as its first 60 followed by "...(100 bytes)";
// the cut counts bytes and may fall inside a UTF-8 character.
std::string show(const jet::cell& c)
{
    if (std::holds_alternative<std::monostate>(c))
        return "NULL";
    if (const auto* i = std::get_if<std::int64_t>(&c))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&c)) {
        char buf[64];
        // 17 significant digits tell any two different doubles apart, so a reported difference is
        // visible in the text.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        return buf;
    }
    const auto& s = std::get<std::string>(c);
    return "\"" + (s.size() > 60 ? s.substr(0, 60) + "...(" + std::to_string(s.size()) + " bytes)" : s) + "\"";
}

// Wraps the value in a cell where it can, so that both sides of a message are written the same
// way. The default branch prints the integer member, which also serves booleans.
std::string show(const jet::value_view& v)
{
    if (v.null)
        return "NULL";
    switch (v.type) {
    case jet::column_type::single_float:
    case jet::column_type::double_float:
    case jet::column_type::date_time: return show(jet::cell{v.real});
    case jet::column_type::text:
    case jet::column_type::memo:
    case jet::column_type::binary:
    case jet::column_type::ole:
    case jet::column_type::replication_id:
    case jet::column_type::decimal: return show(jet::cell{std::string(v.bytes)});
    default: return std::to_string(v.integer);
    }
}

} // namespace

// The type is checked first, then NULL; after that the kind of the written cell decides which
// member of the view is compared.
std::string mismatch(const jet::column_def& def, const jet::cell& written, const jet::value_view& read)
{
    const auto differ = [&] { return "column " + def.name + ": wrote " + show(written) + ", read " + show(read); };
    if (read.type != def.type)
        return "column " + def.name + ": type " + std::string(jet::type_name(read.type)) + " instead of "
            + std::string(jet::type_name(def.type));
    if (std::holds_alternative<std::monostate>(written)) {
        // A boolean column does not give back NULL: a NULL written to it must read as 0.
        if (def.type == jet::column_type::boolean)
            return !read.null && read.integer == 0 ? "" : differ();
        return read.null ? "" : differ();
    }
    if (read.null)
        return differ();
    if (const auto* i = std::get_if<std::int64_t>(&written))
        return read.integer == *i ? "" : differ();
    if (const auto* d = std::get_if<double>(&written)) {
        // A single column keeps only float precision. A written 0.1 comes back as about
        // 0.100000001490116, so the expected value is narrowed in the same way.
        const double expected = def.type == jet::column_type::single_float ? static_cast<double>(static_cast<float>(*d))
                                                                            : *d;
        // NaN is unequal even to itself, so two NaNs need a case of their own.
        const bool same = (std::isnan(expected) && std::isnan(read.real)) || read.real == expected;
        return same ? "" : differ();
    }
    return read.bytes == std::get<std::string>(written) ? "" : differ();
}

// Returns the first difference found and expects the rows in the order in which they were written.
std::string compare_table(const jet::database& db, const test_support::table_rows& table)
{
    const auto& def = table.def;
    auto cursor = db.open_table(def.name);
    // The counts must agree before the loops below use one column index for both lists.
    if (cursor.columns().size() != def.columns.size())
        return "cursor has " + std::to_string(cursor.columns().size()) + " columns, not "
            + std::to_string(def.columns.size());
    for (std::size_t c = 0; c < def.columns.size(); ++c)
        if (cursor.columns()[c].name != def.columns[c].name || cursor.columns()[c].type != def.columns[c].type)
            return "column " + std::to_string(c) + " is " + cursor.columns()[c].name + " ("
                + std::string(jet::type_name(cursor.columns()[c].type)) + "), not " + def.columns[c].name;
    std::size_t r = 0;
    while (cursor.next()) {
        // Tested before table.rows[r] is used, since the cursor may deliver more rows than were
        // written.
        if (r >= table.rows.size())
            return "more rows than the " + std::to_string(table.rows.size()) + " written";
        for (std::size_t c = 0; c < def.columns.size(); ++c) {
            const std::string m = mismatch(def.columns[c], table.rows[r][c], cursor.value(c));
            if (!m.empty())
                return "cursor, row " + std::to_string(r) + ": " + m;
        }
        ++r;
    }
    // Too many rows have already returned above, so this catches a cursor that ended early.
    if (r != table.rows.size())
        return "cursor read " + std::to_string(r) + " rows, not " + std::to_string(table.rows.size());

    // The snapshot is a second way to read the same table and must agree value by value too.
    const jet::table_data all = db.read_table(def.name);
    if (all.row_count() != table.rows.size() || all.column_count() != def.columns.size())
        return "snapshot has " + std::to_string(all.row_count()) + " rows of " + std::to_string(all.column_count())
            + " columns";
    for (r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < def.columns.size(); ++c) {
            const std::string m = mismatch(def.columns[c], table.rows[r][c], all.value(r, c));
            if (!m.empty())
                return "snapshot, row " + std::to_string(r) + ": " + m;
        }
    return "";
}

// Looks the table up by name in the catalog and keeps the low 24 bits of its Id as the page
// number. An Id of -2147483606 is 0x8000002A as unsigned and gives page 42.
std::uint32_t definition_page(const jet::database& db, const std::string& table)
{
    auto catalog = db.open_table("MSysObjects");
    std::size_t id = 0, name = 0;
    for (std::size_t c = 0; c < catalog.columns().size(); ++c) {
        if (catalog.columns()[c].name == "Id")
            id = c;
        if (catalog.columns()[c].name == "Name")
            name = c;
    }
    while (catalog.next())
        if (catalog.value(name).bytes == table)
            return static_cast<std::uint32_t>(catalog.value(id).integer) & 0x00FFFFFFu;
    throw std::runtime_error("no catalog entry for " + table);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // istreambuf_iterator takes the bytes unformatted; istream_iterator would skip those that look
    // like white space.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one test covers opening as well
    // as writing.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Little-endian: the bytes 34 12 give 0x1234. The index is not checked, so the caller makes sure
// that at + 1 lies inside the vector.
std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The low half comes first: 78 56 34 12 gives 0x12345678.
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return get16(b, at) | (static_cast<std::uint32_t>(get16(b, at + 2)) << 16);
}

// Overwrites in place and does not grow the vector, so both bytes must already exist.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The same arguments give the same text on each run. characters counts characters, not bytes: a
// piece takes one to three bytes in UTF-8.
std::string sample_text(std::size_t characters, std::uint64_t seed, bool cjk)
{
    static const char* const pieces[] = {"a", "b", "Z", " ", "7", ",", "\"", "\xC3\xA9", "\xC3\x9F", "\xE6\x95\xB0",
                                         "\xE6\x8D\xAE", "\xE5\xBA\x93", "\xE2\x82\xAC"};
    // The first nine pieces take one or two bytes; the four after them take three and are used
    // only with cjk.
    const std::size_t choices = cjk ? std::size(pieces) : 9;
    std::string out;
    // The xorshift steps below would never leave a state of 0. Adding 1 lets seed 0 start from 1.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < characters; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out += pieces[x % choices];
    }
    return out;
}

// Returns the message of a jet::error, or an empty string if f() ends normally. Exceptions of
// other types pass through to the caller.
std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const jet::error& e) {
        return e.what();
    }
    return {};
}

} // namespace test_support
