/*
 * Serializes the properties of a table and its columns into one byte string, which stays empty
 * when there are none. encode_properties first collects the distinct property names and writes
 * them as a list; the blocks that follow refer to a name by its position there. Its lambdas append
 * to one shared buffer, writing a zero length, then the content, then the real length over the
 * zero. put_text and put_value supply the content in Jet 3 or Jet 4 form.
 */
#include "write/properties.h"

#include "catalog/names.h"
#include "file/format.h"
#include "values/byte_buffer.h"
#include "values/utf16.h"
#include "write/encode.h"

#include "jet/column_kinds.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace jet::detail {
namespace {

void put_text(std::string_view utf8, bool jet3, byte_buffer& out)
{
    std::u16string wide;
    if (!decode_utf8(utf8, wide))
        throw std::invalid_argument("property text is not valid UTF-8");
    if (jet3) {
        if (!append_cp1252(wide, out))
            throw std::invalid_argument("property text has characters outside the Jet 3 code page");
        return;
    }
    for (char16_t c : wide)
        out.u16(c);
}

// The kind decides which member is read: integer, real or bytes. Text goes through put_text and so
// changes form with the file format, while the kinds at the end are copied from bytes unchanged.
void put_value(const property& p, bool jet3, byte_buffer& out)
{
    if (!is_column_type(p.type))
        throw std::invalid_argument("property " + p.name + " has no known kind");
    switch (kind_of(p.type).cell) {
    case cell_kind::boolean:
    case cell_kind::int8: out.u8(static_cast<std::uint8_t>(p.integer)); return;
    case cell_kind::int16: out.u16(static_cast<std::uint16_t>(p.integer)); return;
    case cell_kind::int32: out.u32(static_cast<std::uint32_t>(p.integer)); return;
    case cell_kind::int64: put_u64(out.extend(8), static_cast<std::uint64_t>(p.integer)); return;
    case cell_kind::real32: out.u32(std::bit_cast<std::uint32_t>(static_cast<float>(p.real))); return;
    case cell_kind::real64: put_u64(out.extend(8), std::bit_cast<std::uint64_t>(p.real)); return;
    case cell_kind::text:
    case cell_kind::long_text: put_text(p.bytes, jet3, out); return;
    case cell_kind::bytes:
    case cell_kind::long_binary:
    case cell_kind::decimal:
    case cell_kind::date_ext:
    case cell_kind::calc_boolean:  // no row's own kind
    case cell_kind::calc_decimal: out.append(p.bytes); return;
    }
}

} // namespace

std::string encode_properties(const table_def& table, bool jet3)
{
    bool any = !table.properties.empty();
    for (const auto& c : table.columns)
        any = any || !c.properties.empty();
    if (!any)
        return {};

    std::vector<std::string> names;
    // Returns a name's position, adding the name if it is new; names that names_equal matches
    // share the first spelling. All names have to be registered before the names block is written,
    // because one added later would get a number that the block does not hold.
    const auto number = [&](const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names_equal(names[i], name))
                return i;
        names.push_back(name);
        return names.size() - 1;
    };
    for (const auto& p : table.properties)
        number(p.name);
    for (const auto& c : table.columns)
        for (const auto& p : c.properties)
            number(p.name);

    byte_buffer out;
    const auto& magic = jet3 ? properties_jet3 : properties_jet4;
    out.append(std::span<const std::uint8_t>(magic));
    // The length counts its own four bytes and the kind, so an empty body gives 6.
    const auto block = [&](std::uint16_t kind, auto&& fill) {
        const std::size_t start = out.size();
        out.u32(0);
        out.u16(kind);
        fill();
        out.set_u32(start, static_cast<std::uint32_t>(out.size() - start));
    };
    const auto name_text = [&](const std::string& name) {
        const std::size_t at = out.size();
        out.u16(0);
        put_text(name, jet3, out);
        // Unlike a block's length, this one leaves out its own two bytes: a six-letter ASCII name
        // gives 12 in Jet 4 and 6 in Jet 3.
        out.set_u16(at, static_cast<std::uint16_t>(out.size() - at - 2));
    };
    block(properties_names_block, [&] {
        for (const auto& n : names)
            name_text(n);
    });
    const auto values = [&](std::uint16_t kind, const std::string& owner, const std::vector<property>& props) {
        block(kind, [&] {
            const std::size_t head = out.size();
            out.u32(0);
            name_text(owner);
            // Counts itself and the owner's name, which makes 6 for the table's empty name.
            out.set_u32(head, static_cast<std::uint32_t>(out.size() - head));
            for (const auto& p : props) {
                const std::size_t at = out.size();
                out.u16(0);
                out.u8(0);
                out.u8(static_cast<std::uint8_t>(p.type == column_type::replication_id ? column_type::binary : p.type));
                out.u16(static_cast<std::uint16_t>(number(p.name)));
                out.u16(0);
                put_value(p, jet3, out);
                // Includes the eight bytes ahead of the value, so a Long Integer gives 12. The
                // check keeps the 16-bit cast below from cutting the size.
                const std::size_t size = out.size() - at;
                if (size > 0xFFFF)
                    throw std::invalid_argument("property " + p.name + " is too long");
                out.set_u16(at, static_cast<std::uint16_t>(size));
                out.set_u16(at + 6, static_cast<std::uint16_t>(size - property_header));
            }
        });
    };
    values(properties_object_block, std::string(), table.properties);
    for (const auto& c : table.columns)
        if (!c.properties.empty())
            values(properties_column_block, c.name, c.properties);
    const auto b = out.view();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

} // namespace jet::detail
