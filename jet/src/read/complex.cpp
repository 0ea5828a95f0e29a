// Complex columns of ACE files. A table's complex column holds in each row a
// 32-bit key. MSysComplexColumns names, for each such column (by the table's
// object id and the column's complex id), the hidden "flat" table that holds
// the items, one row each with the key among its columns, and the template
// table (MSysComplexType_*) whose columns say what an item is.

#include "read/complex.h"

#include "jet/error.h"

#include "catalog/names.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace jet {

complex_values::complex_values(std::shared_ptr<const detail::complex_values_impl> impl) : impl_(std::move(impl)) {}

complex_kind complex_values::kind() const
{
    return impl_->kind;
}

const std::vector<column>& complex_values::fields() const
{
    return impl_->fields;
}

// Finds the key by binary search, which works because index_complex_values leaves keys sorted by
// signed key with one range per key. The span looks straight into the index's order array, so it
// must not outlive the index. A key that no item carries gives an empty span, not an error.
std::span<const std::uint32_t> complex_values::items(std::int32_t key) const
{
    const auto& keys = impl_->keys;
    const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                     [](const detail::complex_values_impl::key_range& r, std::int32_t k) { return r.key < k; });
    if (it == keys.end() || it->key != key)
        return {};
    // begin and end are positions in order, end exclusive: a range of 1 to 3 yields order[1] and
    // order[2], which are row numbers of the hidden table.
    return std::span<const std::uint32_t>(impl_->order).subspan(it->begin, it->end - it->begin);
}

// Counts the hidden table's rows, including those without a key, so it can exceed the sum of what
// items() returns over the keys.
std::size_t complex_values::item_count() const
{
    return impl_->flat.row_count();
}

// item is a row number of the hidden table, as items() hands out, not a position within one cell.
// field indexes fields(), and field_columns translates it to the hidden table's own column.
value_view complex_values::field(std::uint32_t item, std::size_t field) const
{
    const detail::complex_values_impl& d = *impl_;
    // An attachment's data must be caught before the general path: the hidden table's column still
    // holds the stored form with its flag, lengths and header, while files holds the decoded
    // bytes. The returned view points into files. An item whose stored data is null has an empty
    // entry there and so reads as zero bytes, not as null.
    if (d.kind == complex_kind::attachment && field == static_cast<std::size_t>(attachment_field::data)) {
        if (item >= d.files.size())
            throw std::out_of_range("complex_values::field: no item " + std::to_string(item));
        value_view v;
        v.type = column_type::binary;
        v.null = false;
        v.bytes = d.files[item];
        return v;
    }
    if (field >= d.field_columns.size())
        throw std::out_of_range("complex_values::field: no field " + std::to_string(field));
    // There is no column to ask, so the item number is checked here; otherwise a number out of
    // range would pass for an item with a null part.
    if (d.field_columns[field] == detail::flat_layout::no_column) {
        if (item >= d.flat.row_count())
            throw std::out_of_range("complex_values::field: no item " + std::to_string(item));
        value_view v;
        v.type = d.fields[field].type;
        return v;  // a part this hidden table does not have: NULL
    }
    value_view v = d.flat.value(item, d.field_columns[field]);
    v.type = d.fields[field].type;
    return v;
}

// Adds up capacities, not sizes, since reserved room takes memory too. The string objects in
// files, the field descriptions and field_columns are not counted.
std::size_t complex_values::memory_bytes() const
{
    std::size_t n = impl_->flat.memory_bytes() + impl_->order.capacity() * sizeof(std::uint32_t)
                    + impl_->keys.capacity() * sizeof(detail::complex_values_impl::key_range);
    for (const std::string& f : impl_->files)
        n += f.capacity();
    return n;
}

namespace detail {

namespace {

// An attachment's parts, in the order of attachment_field: the column of
// the hidden table, the field, its type, and whether a hidden table must
// have it.
struct attachment_part {
    attachment_field id;
    std::string_view column, field;
    column_type type;
    bool required;
};
constexpr attachment_part attachment_parts[] = {
    {attachment_field::name, "FileName", "name", column_type::text, true},
    {attachment_field::type, "FileType", "type", column_type::text, true},
    {attachment_field::data, "FileData", "data", column_type::binary, true},
    {attachment_field::url, "FileURL", "url", column_type::memo, false},
    {attachment_field::timestamp, "FileTimeStamp", "timestamp", column_type::date_time, false},
    {attachment_field::flags, "FileFlags", "flags", column_type::long_integer, false},
};
// Compile-time check that each entry sits at the index of its own enumerator. Code here uses
// enumerators as indexes into field_columns, which layout_of_flat_table fills in table order, so a
// reordered entry would silently read another part's column.
constexpr bool parts_in_order()
{
    for (std::size_t i = 0; i < std::size(attachment_parts); ++i)
        if (static_cast<std::size_t>(attachment_parts[i].id) != i)
            return false;
    return true;
}
static_assert(parts_in_order(), "attachment_parts follows attachment_field");

constexpr std::size_t data_field = static_cast<std::size_t>(attachment_field::data);

// Index of the first column whose name matches under names_equal, or -1. The result is signed for
// that reason, so callers test it before casting it to an index.
std::ptrdiff_t find(const std::vector<column>& columns, std::string_view name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (names_equal(columns[i].name, name))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Builds the number from the highest byte down: 2C 01 00 00 gives 300. The cast to unsigned char
// keeps bytes of 80 hex and above from being sign-extended into the upper bits. There is no bounds
// check, so the caller must make sure that four bytes follow at.
std::uint32_t le32(std::string_view s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

} // namespace

void complex_damaged(const std::string& path, const std::string& what)
{
    throw error(path + ": the database is damaged: " + what, {error_kind::damaged, path, {}, {}, what});
}

// Attachments are known by two column names, the other kinds only by the number and types of their
// columns. A single column of whatever type makes a multi-value, while two columns count only as
// one memo and one date, in either order.
std::optional<complex_kind> kind_of_template(const std::vector<column>& t)
{
    if (find(t, "FileData") >= 0 && find(t, "FileName") >= 0)
        return complex_kind::attachment;
    if (t.size() == 2) {
        const bool memo_and_date = (t[0].type == column_type::memo && t[1].type == column_type::date_time)
                                   || (t[1].type == column_type::memo && t[0].type == column_type::date_time);
        if (memo_and_date)
            return complex_kind::version_history;
    }
    if (t.size() == 1)
        return complex_kind::multi_value;
    return std::nullopt;
}

// tmpl must be the template from which kind_of_template derived kind: the version history case
// reads its two columns without checking the count. A problem comes back as a phrase without a
// subject ("has no column ..."), for the caller to put the table's name in front.
std::variant<flat_layout, std::string> layout_of_flat_table(complex_kind kind, const std::vector<column>& tmpl,
                                                            const std::vector<column>& flat,
                                                            const std::vector<bool>& auto_number)
{
    flat_layout out;
    // Looks up one part and appends it to fields and field_columns together, so the two stay
    // parallel. An optional part that is absent still takes its place, marked no_column, which
    // keeps later parts at their expected index. An empty string means success.
    const auto take = [&](std::string_view column_name, std::string field, column_type type,
                          bool required = true) -> std::string {
        const std::ptrdiff_t i = find(flat, column_name);
        if (i < 0 && required)
            return "has no column \"" + std::string(column_name) + "\"";
        column f;
        f.name = std::move(field);
        f.type = type;
        // Size, precision and scale come from the hidden table, which holds the values, not from
        // the template.
        if (i >= 0) {
            f.size = flat[static_cast<std::size_t>(i)].size;
            f.precision = flat[static_cast<std::size_t>(i)].precision;
            f.scale = flat[static_cast<std::size_t>(i)].scale;
        }
        out.fields.push_back(std::move(f));
        out.field_columns.push_back(i >= 0 ? static_cast<std::size_t>(i) : flat_layout::no_column);
        return {};
    };
    std::string problem;
    switch (kind) {
    case complex_kind::attachment:
        for (const attachment_part& a : attachment_parts) {
            // Once a part is missing the rest are skipped, so the first problem is the one
            // reported.
            if (problem.empty())
                problem = take(a.column, std::string(a.field), a.type, a.required);
        }
        break;
    case complex_kind::multi_value:
        problem = take(tmpl.at(0).name, "value", tmpl.at(0).type);
        break;
    case complex_kind::version_history: {
        // kind_of_template accepts the two columns in either order, so they are told apart by type
        // here; the fields come out as value, then modified, either way.
        const column& memo = tmpl[0].type == column_type::memo ? tmpl[0] : tmpl[1];
        const column& date = tmpl[0].type == column_type::memo ? tmpl[1] : tmpl[0];
        problem = take(memo.name, "value", column_type::memo);
        if (problem.empty())
            problem = take(date.name, "modified", column_type::date_time);
        break;
    }
    }
    if (!problem.empty())
        return problem;
    // Each part found must have the expected type. The one exception is an attachment's data,
    // which may be stored as an OLE column: its bytes are decoded into files and handed out as
    // binary anyway.
    for (std::size_t f = 0; f < out.fields.size(); ++f)
        if (out.field_columns[f] != flat_layout::no_column && flat[out.field_columns[f]].type != out.fields[f].type
            && !(kind == complex_kind::attachment && f == data_field && flat[out.field_columns[f]].type == column_type::ole))
            return "has column \"" + flat[out.field_columns[f]].name + "\" of type "
                   + std::string(type_name(flat[out.field_columns[f]].type)) + ", not "
                   + std::string(type_name(out.fields[f].type));

    // The key is the one 32-bit column that is neither a part of the
    // template nor the item's own number.
    std::vector<std::size_t> keys;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // Leaving out the template's columns by name matters for a multi-value of 32-bit numbers,
        // whose value column would otherwise look like a second key.
        if (flat[i].type != column_type::long_integer || find(tmpl, flat[i].name) >= 0)
            continue;
        // auto_number may be shorter than flat; columns beyond its end count as not numbering
        // themselves.
        if (i < auto_number.size() && auto_number[i])
            continue;
        keys.push_back(i);
    }
    // With several candidates the table is refused: a wrong pick would attach items to the wrong
    // cells without any error.
    if (keys.size() != 1)
        return keys.empty() ? std::string("has no column for the key of its items")
                            : std::string("has more than one column that could hold the key of its items");
    out.key_column = keys[0];
    return out;
}

// An attachment's stored data: a 32-bit flag, 0 when the content is stored
// as it is and 1 when it is deflated (a zlib stream), the 32-bit length of
// the content, then the content. The content is a header, whose first 32
// bits are its own length (Access puts the file's extension in it), and then
// the file's bytes.
std::optional<std::string> decode_attachment_data(std::string_view stored, std::string& file)
{
    // On failure file may be left with part of the content, so it is meaningful only when nothing
    // is returned.
    file.clear();
    if (stored.size() < 8)
        return "the attachment's data is " + std::to_string(stored.size()) + " bytes, too short for its header";
    const std::uint32_t flag = le32(stored, 0);
    const std::uint32_t length = le32(stored, 4);
    const std::string_view body = stored.substr(8);
    if (flag == 0) {
        if (length > body.size())
            return "the attachment declares " + std::to_string(length) + " bytes but holds "
                   + std::to_string(body.size());
        // Bytes stored after the declared length are ignored.
        file.assign(body.substr(0, length));
    } else if (flag == 1) {
        // Deflate packs at most 1032 bytes into one, so a declared length
        // beyond that is damage, found before inflating anything.
        if (length / 1032 > body.size())
            return "the attachment declares " + std::to_string(length) + " bytes, more than its "
                   + std::to_string(body.size()) + " compressed bytes can hold";
        // zlib counts its input in a uInt and the whole body is handed over in one piece, so a
        // larger body would be cut short by the cast below.
        if (body.size() > std::numeric_limits<uInt>::max())
            return std::string("the attachment's compressed data is too large");
        // The content grows as it inflates: a declared length that the data
        // never reaches costs no memory.
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return std::string("zlib could not be initialised");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = static_cast<uInt>(body.size());
        std::array<unsigned char, 16384> chunk;
        int rc = Z_OK;
        // Z_OK means that inflate made progress and can go on. When the input runs out before the
        // stream's end, the next call can do nothing and returns Z_BUF_ERROR, so the loop ends on
        // truncated data too.
        while (rc == Z_OK) {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t n = chunk.size() - z.avail_out;
            // Checked before appending, so file never grows past length and the subtraction cannot
            // wrap. With a declared 20000, a first full chunk of 16384 leaves room for 3616; a
            // second chunk of 3617 bytes is refused.
            if (n > length - file.size()) {
                inflateEnd(&z);
                return "the attachment inflates to more than its declared " + std::to_string(length) + " bytes";
            }
            file.append(reinterpret_cast<const char*>(chunk.data()), n);
        }
        // zlib leaves msg null when it has nothing to say, and a string cannot be built from a
        // null pointer.
        const std::string msg = z.msg ? z.msg : "";
        inflateEnd(&z);
        if (rc == Z_BUF_ERROR)  // no more input, and the stream goes on
            return "the attachment's compressed data ends early, after " + std::to_string(file.size()) + " of "
                   + std::to_string(length) + " bytes";
        if (rc != Z_STREAM_END)
            return "the attachment's compressed data is damaged" + (msg.empty() ? "" : " (zlib: " + msg + ")");
        if (file.size() != length)
            return "the attachment inflates to " + std::to_string(file.size()) + " bytes, not its declared "
                   + std::to_string(length);
    } else {
        return "the attachment's data has the unknown flag " + std::to_string(flag);
    }
    // From here both storage forms are alike: file holds the content, header included.
    if (file.size() < 4)
        return "the attachment's content is " + std::to_string(file.size()) + " bytes, too short for its header";
    const std::uint32_t header = le32(file, 0);
    // The header's length counts its own four bytes, hence the minimum of 4. Content of 112 bytes
    // with a header of 12 leaves a file of 100; a header as long as the content leaves an empty
    // file.
    if (header < 4 || header > file.size())
        return "the attachment's content header declares " + std::to_string(header) + " bytes of "
               + std::to_string(file.size());
    file.erase(0, header);
    return std::nullopt;
}

// layout must have been made for this very table, as its column numbers are used on flat
// unchecked. Attachments are all decoded here, so one damaged item makes the whole call throw and
// no partial index gets out.
std::shared_ptr<const complex_values_impl> index_complex_values(complex_kind kind, flat_layout layout, table_data flat,
                                                                const std::string& path, const std::string& where)
{
    auto d = std::make_shared<complex_values_impl>();
    d->kind = kind;
    d->fields = std::move(layout.fields);
    d->field_columns = std::move(layout.field_columns);
    d->flat = std::move(flat);
    const std::size_t rows = d->flat.row_count();
    // order and the key ranges store row numbers in 32 bits, so the casts below rely on this
    // limit.
    if (rows > std::numeric_limits<std::uint32_t>::max())
        complex_damaged(path, where + " has more items than a table can hold");

    // Rows without a key belong to no cell; they are left out of the index.
    std::vector<std::pair<std::int32_t, std::uint32_t>> by_key;
    by_key.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const value_view k = d->flat.value(r, layout.key_column);
        if (!k.null)
            by_key.emplace_back(static_cast<std::int32_t>(k.integer), static_cast<std::uint32_t>(r));
    }
    // Sorting brings equal keys together, and a stable sort keeps the items of one key in the
    // hidden table's row order.
    std::stable_sort(by_key.begin(), by_key.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    d->order.reserve(by_key.size());
    // For rows with the keys 7, 3, 7 and null, by_key is now (3, row 1), (7, row 0), (7, row 2).
    // That gives order 1, 0, 2 and the ranges 3: 0 to 1 and 7: 1 to 3.
    for (std::size_t i = 0; i < by_key.size(); ++i) {
        // A new key opens an empty range at i, and each of its rows, this one included, then moves
        // end on by one.
        if (i == 0 || by_key[i].first != by_key[i - 1].first)
            d->keys.push_back({by_key[i].first, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
        d->order.push_back(by_key[i].second);
        ++d->keys.back().end;
    }

    if (kind == complex_kind::attachment) {
        // Sized by the table's rows, not by the rows with a key, because complex_values::field
        // indexes it by row number. Items without a key are therefore decoded as well, and damage
        // in one of them also throws.
        d->files.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            // The data and name columns are required parts, so for an attachment layout neither
            // index here can be no_column.
            const value_view stored = d->flat.value(r, d->field_columns[data_field]);
            if (stored.null)
                continue;
            if (auto problem = decode_attachment_data(stored.bytes, d->files[r])) {
                // The name is read only to help identify the damaged item in the message, where
                // rows count from 1.
                const value_view name = d->flat.value(r, d->field_columns[static_cast<std::size_t>(attachment_field::name)]);
                complex_damaged(path, where + ", row " + std::to_string(r + 1) + " of its items"
                                          + (name.null ? std::string() : " (\"" + std::string(name.bytes) + "\")")
                                          + ": " + *problem);
            }
        }
    }
    return d;
}

} // namespace detail
} // namespace jet
