#include "catalog/indexes.h"

#include "catalog/names.h"
#include "values/stored_text.h"

#include <algorithm>

namespace jet::detail::reading {
namespace {

std::string read_name(const page_source& src, bytes text)
{
    std::string out;
    if (src.format() == file_format::jet3)
        append_code_page_text(text, src.code_page(), out);
    else
        append_ucs2_text(text, out);
    return out;
}

} // namespace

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
        if (!fits(pos, lay.name_length_size, d.size()))
            bad(pos, "ends inside its column names");
        const std::size_t len = lay.name_length_size == 1 ? d[pos] : u16(d, pos);
        pos += lay.name_length_size + len;
    }
    if (pos > d.size() || entry_count > (d.size() - pos) / lay.index_entry_size)
        bad(lay.num_real_idx, "counts " + std::to_string(entry_count) + " index entries, more than it has room for");
    const std::size_t entries = pos;
    pos += static_cast<std::size_t>(entry_count) * lay.index_entry_size;
    if (logical_count > (d.size() - pos) / lay.logical_index_size)
        bad(lay.num_idx, "counts " + std::to_string(logical_count) + " indexes, more than it has room for");
    const std::size_t logicals = pos;
    pos += static_cast<std::size_t>(logical_count) * lay.logical_index_size;

    auto column_name = [&](std::uint16_t number, std::size_t at) -> const std::string& {
        for (std::size_t c = 0; c < def.layouts.size(); ++c)
            if (def.layouts[c].number == number)
                return def.columns[c].name;
        src.damaged(def.tdef_page, at, "the definition of " + who + " has an index over column number "
                                           + std::to_string(number) + ", which it does not define");
    };

    std::vector<index_def> out(logical_count);
    std::vector<std::uint32_t> uses(logical_count);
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
    for (std::uint32_t i = 0; i < logical_count; ++i)
        out[i].shared = std::count(uses.begin(), uses.end(), uses[i]) > 1;
    return out;
}

std::vector<bool> required_columns(const page_source& src, bytes props, const table_definition& def)
{
    std::vector<bool> required(def.columns.size(), false);
    if (props.empty())
        return required;
    auto bad = [&](std::size_t offset, const std::string& what) {
        src.fail(error_kind::damaged, "the properties of table \"" + def.name + "\" " + what + " (at byte "
                                          + std::to_string(offset) + ")");
    };
    const auto& magic = src.format() == file_format::jet3 ? properties_jet3 : properties_jet4;
    if (props.size() < magic.size() || !std::equal(magic.begin(), magic.end(), props.begin()))
        bad(0, "are of an unknown form");

    std::vector<std::string> names;
    std::size_t pos = magic.size();
    while (pos < props.size()) {
        if (!fits(pos, property_block_header, props.size()))
            bad(pos, "end inside a block header");
        const std::uint32_t length = u32(props, pos);
        const std::uint16_t kind = u16(props, pos + 4);
        if (length < property_block_header || !fits(pos, length, props.size()))
            bad(pos, "have a block of " + std::to_string(length) + " bytes running past their end");
        const bytes block = props.subspan(pos + property_block_header, length - property_block_header);
        const std::size_t base = pos + property_block_header;
        pos += length;
        if (kind == properties_names_block) {
            for (std::size_t at = 0; at < block.size();) {
                if (!fits(at, 2, block.size()) || !fits(at + 2, u16(block, at), block.size()))
                    bad(base + at, "have a property name running past its block");
                names.push_back(read_name(src, block.subspan(at + 2, u16(block, at))));
                at += 2 + u16(block, at);
            }
            continue;
        }
        // An object's (or column's) properties: the name first.
        if (block.size() < 6)
            bad(base, "have a block too short for its name");
        const std::uint32_t head = u32(block, 0);
        const std::uint16_t name_len = u16(block, 4);
        if (head < 6u + name_len || head > block.size())
            bad(base, "have a block whose name runs past it");
        const std::string owner = read_name(src, block.subspan(6, name_len));
        std::ptrdiff_t column = -1;
        for (std::size_t c = 0; c < def.columns.size(); ++c)
            if (names_equal(def.columns[c].name, owner))
                column = static_cast<std::ptrdiff_t>(c);
        for (std::size_t at = head; at < block.size();) {
            if (!fits(at, property_header, block.size()))
                bad(base + at, "end inside a property");
            const std::uint16_t plen = u16(block, at);
            const std::uint16_t name = u16(block, at + 4);
            const std::uint16_t vlen = u16(block, at + 6);
            if (plen < property_header + vlen || !fits(at, plen, block.size()))
                bad(base + at, "have a property running past its block");
            if (name >= names.size())
                bad(base + at, "name property number " + std::to_string(name) + " of " + std::to_string(names.size()));
            if (column >= 0 && names_equal(names[name], "Required")) {
                const bytes v = block.subspan(at + property_header, vlen);
                required[static_cast<std::size_t>(column)] = std::any_of(v.begin(), v.end(), [](std::uint8_t b) { return b != 0; });
            }
            at += plen;
        }
    }
    return required;
}

} // namespace jet::detail::reading
