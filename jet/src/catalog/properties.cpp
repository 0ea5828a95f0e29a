/*
 * Decodes the property blob of a table into typed values and looks them up by name. The blob is a
 * signature followed by blocks that carry their own length. Names blocks build one list of
 * property names, and the other blocks refer to it by number, so a names block has to come before
 * the blocks that use it. The table's properties land in one list, and a column's in the list at
 * that column's position in the definition. Sizes are checked against the enclosing block or blob
 * before the bytes are used, and a failure is reported with its offset in the blob.
 */
#include "catalog/properties.h"

#include "catalog/names.h"
#include "file/format.h"
#include "values/stored_text.h"

#include "jet/column_kinds.h"

#include <algorithm>

namespace jet {

// Fills integer, real and bytes alike without looking at type; the reader of the view picks the
// one that suits the type. A stored property is not null, even where its bytes are empty.
value_view property::value() const
{
    value_view v;
    v.type = type;
    v.null = false;
    v.integer = integer;
    v.real = real;
    v.bytes = bytes;
    return v;
}

// The first match in stored order wins, so a repeated name hides the later one. The pointer leads
// into table and lasts only while that vector is unchanged.
const property* table_properties::find(std::string_view name) const
{
    for (const property& p : table)
        if (detail::names_equal(p.name, name))
            return &p;
    return nullptr;
}

// column is a position in the definition's column list. A position past the end gives null, the
// same answer as a column without that property.
const property* table_properties::find(std::size_t column, std::string_view name) const
{
    if (column >= columns.size())
        return nullptr;
    for (const property& p : columns[column])
        if (detail::names_equal(p.name, name))
            return &p;
    return nullptr;
}

namespace detail::reading {
namespace {

// Values are stored as cells, text in the compressed form where Access
// chose it; names (read_name) never are.
std::string read_text(const page_source& src, bytes text)
{
    std::string out;
    // Jet3 text is in the code page that the source names; the other formats share one decoder.
    if (src.format() == file_format::jet3)
        append_code_page_text(text, *src.text_code_page(), out);
    else
        append_jet4_text(text, out);
    return out;
}

} // namespace

table_properties read_properties(const page_source& src, bytes props, const table_definition& def)
{
    table_properties out;
    // Sized before the empty test, so that even a table without a blob has one (empty) list per
    // column.
    out.columns.resize(def.columns.size());
    if (props.empty())
        return out;
    // Throws, and the code relies on that: what follows each check reads the bytes just tested.
    // Offsets count from the start of the blob.
    auto bad = [&](std::size_t offset, const std::string& what) {
        src.fail(error_kind::damaged, "the properties of table \"" + def.name + "\" " + what + " (at byte "
                                          + std::to_string(offset) + ")");
    };
    const auto& magic = src.format() == file_format::jet3 ? properties_jet3 : properties_jet4;
    // The size is tested first because std::equal would otherwise read past a blob shorter than
    // the signature.
    if (props.size() < magic.size() || !std::equal(magic.begin(), magic.end(), props.begin()))
        bad(0, "are of an unknown form");

    // Shared by all blocks: a later names block continues the numbering, it does not restart it.
    std::vector<std::string> names;
    std::size_t pos = magic.size();
    while (pos < props.size()) {
        if (!fits(pos, property_block_header, props.size()))
            bad(pos, "end inside a block header");
        const std::uint32_t length = u32(props, pos);
        const std::uint16_t kind = u16(props, pos + 4);
        // length counts the header too. A smaller value would wrap the subtraction below, and a
        // length of 0 would leave pos where it is and loop forever.
        if (length < property_block_header || !fits(pos, length, props.size()))
            bad(pos, "have a block of " + std::to_string(length) + " bytes running past their end");
        const bytes block = props.subspan(pos + property_block_header, length - property_block_header);
        const std::size_t base = pos + property_block_header;
        // Moved on before the block is decoded, so each continue below goes to the next block.
        // base keeps the old place for messages.
        pos += length;
        if (kind == properties_names_block) {
            for (std::size_t at = 0; at < block.size();) {
                // Each name is a two-byte length and its bytes: a name of 8 bytes at 0 occupies 2
                // to 9, and the next starts at 10.
                if (!fits(at, 2, block.size()) || !fits(at + 2, u16(block, at), block.size()))
                    bad(base + at, "have a property name running past its block");
                names.push_back(read_name(src, block.subspan(at + 2, u16(block, at))));
                at += 2 + u16(block, at);
            }
            continue;
        }
        if (block.empty())
            continue;
        // The owner's name first: the table's block may leave it empty.
        if (block.size() < 4)
            bad(base, "have a block too short for its name");
        // head counts itself, the two-byte name length and the name, so it is also where the
        // properties start: a name of 8 bytes gives 4 + 2 + 8 = 14. A head of 4 or 5 has no room
        // for a name length and leaves owner empty.
        const std::uint32_t head = u32(block, 0);
        if (head < 4 || head > block.size())
            bad(base, "have a block whose name runs past it");
        std::string owner;
        if (head >= 6) {
            const std::uint16_t name_len = u16(block, 4);
            if (6u + name_len > head)
                bad(base, "have a block whose name runs past it");
            owner = read_name(src, block.subspan(6, name_len));
        }
        // Stays null when no column bears the owner's name. The properties are still walked then,
        // so damage in them is reported, but nothing is stored.
        std::vector<property>* into = nullptr;
        if (kind == properties_object_block) {
            into = &out.table;
        } else {
            for (std::size_t c = 0; c < def.columns.size() && !into; ++c)
                if (names_equal(def.columns[c].name, owner))
                    into = &out.columns[c];
        }
        for (std::size_t at = head; at < block.size();) {
            if (!fits(at, property_header, block.size()))
                bad(base + at, "end inside a property");
            const std::uint16_t plen = u16(block, at);
            const std::uint8_t code = block[at + 3];
            const std::uint16_t name = u16(block, at + 4);
            const std::uint16_t vlen = u16(block, at + 6);
            // plen covers the header and the value and may be larger; the surplus is skipped. The
            // lower bound also makes sure that at moves forward.
            if (plen < property_header + vlen || !fits(at, plen, block.size()))
                bad(base + at, "have a property running past its block");
            if (name >= names.size())
                bad(base + at, "name property number " + std::to_string(name) + " of " + std::to_string(names.size()));
            const bytes v = block.subspan(at + property_header, vlen);
            const std::size_t value_at = base + at + property_header;
            at += plen;
            if (!into)
                continue;
            property p;
            p.name = names[name];
            // A value is stored as a cell of its kind; one of a kind not
            // known is kept as its bytes.
            const column_kind* k = find_column_kind(code);
            p.type = k ? k->type : column_type::binary;
            // A minimum only: bytes beyond the size of the type are ignored. It has to run before
            // the fixed-width reads in the switch.
            const auto need = [&](std::size_t size) {
                if (v.size() < size)
                    bad(value_at, "hold " + p.name + " in " + std::to_string(v.size()) + " bytes, but a "
                                      + std::string(type_name(p.type)) + " takes " + std::to_string(size));
            };
            switch (k ? k->cell : cell_kind::bytes) {
            case cell_kind::boolean: need(1); p.integer = v[0] != 0; break;
            case cell_kind::int8: need(1); p.integer = v[0]; break;
            // The cast through the signed type keeps the sign: 0xFFFF becomes -1, not 65535. The
            // one-byte kind above stays unsigned, 0 to 255.
            case cell_kind::int16: need(2); p.integer = static_cast<std::int16_t>(u16(v, 0)); break;
            case cell_kind::int32: need(4); p.integer = static_cast<std::int32_t>(u32(v, 0)); break;
            case cell_kind::int64: need(8); p.integer = static_cast<std::int64_t>(u64(v, 0)); break;
            case cell_kind::real32: need(4); p.real = f32(v, 0); break;
            case cell_kind::real64: need(8); p.real = f64(v, 0); break;
            case cell_kind::text:
            case cell_kind::long_text: p.bytes = read_text(src, v); break;
            case cell_kind::bytes:
            case cell_kind::long_binary:
            case cell_kind::decimal:
            case cell_kind::date_ext:
            case cell_kind::calc_boolean:  // no row's own kind
            case cell_kind::calc_decimal: p.bytes.assign(v.begin(), v.end()); break;
            }
            // Access keeps a GUID as 16 bytes of binary.
            if (p.type == column_type::binary && p.bytes.size() == guid_size && names_equal(p.name, "GUID"))
                p.type = column_type::replication_id;
            into->push_back(std::move(p));
        }
    }
    return out;
}

} // namespace detail::reading
} // namespace jet
