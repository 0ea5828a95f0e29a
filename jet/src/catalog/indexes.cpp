/*
 * Rebuilds the list of a table's indexes from the raw bytes of its definition, which it reads
 * again. The parts lie one after another and names vary in length, so one position walks past the
 * column names to the index entries, then the logical indexes, then their names. Each logical
 * index points to an entry, which supplies its columns and flags. The layout gives sizes and
 * offsets, and a count or length that does not fit is reported as damage.
 */
#include "catalog/indexes.h"

#include "catalog/names.h"
#include "values/stored_text.h"

#include <algorithm>

namespace jet::detail::reading {
std::vector<index_def> read_indexes(page_source& src, const table_definition& def)
{
    const tdef_layout& lay = src.layout();
    const std::string who = "table \"" + def.name + "\"";
    const std::vector<std::uint8_t> raw = read_definition_bytes(src, def.tdef_page, who);
    const bytes d(raw);
    auto bad = [&](std::size_t offset, const std::string& what) {
        src.damaged(def.tdef_page, offset, "the definition of " + who + " " + what);
    };
    if (d.size() < lay.first_real_index)
        bad(0, "is too short");
    const std::uint32_t logical_count = u32(d, lay.num_idx);
    const std::uint32_t entry_count = u32(d, lay.num_real_idx);
    const std::uint16_t column_count = u16(d, lay.num_cols);

    // The column names were checked when the definition was loaded; walk
    // past them to the index part.
    std::size_t pos = lay.first_real_index + static_cast<std::size_t>(entry_count) * lay.real_index_size
        + static_cast<std::size_t>(column_count) * lay.column_size;
    for (std::uint16_t i = 0; i < column_count; ++i) {
        // Only the length field is checked here; a last name that runs past the end is caught by
        // the comparison of pos after the loop.
        if (!fits(pos, lay.name_length_size, d.size()))
            bad(pos, "ends inside its column names");
        const std::size_t len = lay.name_length_size == 1 ? d[pos] : u16(d, pos);
        pos += lay.name_length_size + len;
    }
    // pos is compared first because the unsigned subtraction would wrap if it lay past the end.
    // Dividing the room left avoids multiplying an untrusted count: with 100 bytes left and
    // entries of 30, 3 fit and a count of 4 is refused.
    if (pos > d.size() || entry_count > (d.size() - pos) / lay.index_entry_size)
        bad(lay.num_real_idx, "counts " + std::to_string(entry_count) + " index entries, more than it has room for");
    const std::size_t entries = pos;
    pos += static_cast<std::size_t>(entry_count) * lay.index_entry_size;
    if (logical_count > (d.size() - pos) / lay.logical_index_size)
        bad(lay.num_idx, "counts " + std::to_string(logical_count) + " indexes, more than it has room for");
    const std::size_t logicals = pos;
    pos += static_cast<std::size_t>(logical_count) * lay.logical_index_size;

    // Matches the stored column number, which need not be the column's position; layouts and
    // columns run in parallel, so c serves for both.
    auto column_name = [&](std::uint16_t number, std::size_t at) -> const std::string& {
        for (std::size_t c = 0; c < def.layouts.size(); ++c)
            if (def.layouts[c].number == number)
                return def.columns[c].name;
        src.damaged(def.tdef_page, at, "the definition of " + who + " has an index over column number "
                                           + std::to_string(number) + ", which it does not define");
    };

    std::vector<index_def> out(logical_count);
    std::vector<std::uint32_t> uses(logical_count);
    // From here pos moves only through the index names, which follow the order of the logical
    // indexes, so each pass must consume exactly one name.
    for (std::uint32_t i = 0; i < logical_count; ++i) {
        const std::size_t l = logicals + i * lay.logical_index_size + lay.logical_index_fields;
        const std::uint32_t entry = u32(d, l + logical_index_entry);
        if (entry >= entry_count)
            bad(l + logical_index_entry, "has an index on entry " + std::to_string(entry) + " of "
                                             + std::to_string(entry_count));
        uses[i] = entry;
        index_def& x = out[i];
        const std::uint8_t type = d[l + logical_index_type];
        x.primary_key = type == index_type_primary;
        x.foreign_key = type == index_type_foreign;

        const std::size_t e = entries + entry * lay.index_entry_size;
        for (std::size_t k = 0; k < index_max_columns; ++k) {
            const std::size_t c = e + lay.index_columns + k * index_column_size;
            const std::uint16_t number = u16(d, c);
            // Skips an empty slot without ending the search, so columns in later slots still
            // count, in slot order.
            if (number == index_no_column)
                continue;
            x.columns.push_back({column_name(number, c), d[c + 2] == index_order_ascending});
        }
        const std::uint8_t flags = d[e + lay.index_flags];
        x.unique = (flags & index_flag_unique) != 0;
        x.ignore_nulls = (flags & index_flag_ignore_nulls) != 0;
        x.required = (flags & index_flag_required) != 0;

        if (!fits(pos, lay.name_length_size, d.size()))
            bad(pos, "ends inside its index names");
        const std::size_t len = lay.name_length_size == 1 ? d[pos] : u16(d, pos);
        pos += lay.name_length_size;
        if (!fits(pos, len, d.size()))
            bad(pos, "has an index name of " + std::to_string(len) + " bytes running past its end");
        x.name = read_name(src, d.subspan(pos, len));
        pos += len;
    }
    // Indexes are shared when they name the same entry: uses of {0, 1, 0} marks the first and
    // third. This needs the whole of uses, hence a second loop.
    for (std::uint32_t i = 0; i < logical_count; ++i)
        out[i].shared = std::count(uses.begin(), uses.end(), uses[i]) > 1;
    return out;
}

} // namespace jet::detail::reading
