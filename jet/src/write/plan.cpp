/*
 * Turns a table definition into a checked column layout, and that layout into the bytes of the
 * table's definition pages. plan_table validates names, types and sizes and gives columns their
 * numbers, fixed offsets and variable indexes. The row encoder and table_definition both read this
 * plan, so they agree on where a value lies. table_definition also takes the row count and usage
 * map pointers from the plan, so those have to be filled in before the final call. tdef_page_count
 * then converts the size of its result into pages.
 */
#include "write/plan.h"

#include "file/format.h"
#include "catalog/names.h"
#include "write/encode.h"

#include <stdexcept>
#include <string>

namespace jet::detail {

namespace {

constexpr std::uint32_t structure_tag = 0x0659;  // heads Jet 4 definition and column blocks
constexpr std::size_t max_name_length = 64;

// Decodes utf8 into units, which the caller keeps as name16, and throws if the name breaks a rule.
// The UTF-8 test comes first so that the later messages can quote the name. Length counts UTF-16
// units, so a character that needs a surrogate pair uses two of the 64.
void check_name(const std::string& utf8, std::u16string& units, const char* what, bool jet3)
{
    if (!decode_utf8(utf8, units))
        throw std::invalid_argument(std::string(what) + " name is not valid UTF-8");
    const std::string quoted = std::string(what) + " name \"" + utf8 + "\"";
    if (units.empty())
        throw std::invalid_argument(std::string(what) + " name is empty");
    if (units.size() > max_name_length)
        throw std::invalid_argument(quoted + " is longer than 64 characters");
    if (units.front() == u' ')
        throw std::invalid_argument(quoted + " begins with a space");
    for (const char16_t c : units)
        if (c < 0x20 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
            throw std::invalid_argument(quoted + " contains a character Jet does not allow in names");
    // The converted bytes are thrown away; the call just tests that the name converts, which lets
    // table_definition ignore the result of the same call later.
    byte_buffer ignored;
    if (jet3 && !append_cp1252(units, ignored))
        throw std::invalid_argument(quoted + " has characters outside the Jet 3 code page");
}

} // namespace

std::string describe(const column_def& c)
{
    std::string s = c.name + " (" + std::string(type_name(c.type));
    if (c.type == column_type::text || c.type == column_type::binary)
        s += " " + std::to_string(c.length);
    if (c.type == column_type::decimal)
        s += " " + std::to_string(c.precision) + "," + std::to_string(c.scale);
    return s + ")";
}

table_plan plan_table(const table_def& def, const write_format& fmt, bool system)
{
    table_plan t;
    t.name = def.name;
    t.system = system;
    check_name(def.name, t.name16, "table", fmt.jet3);
    const std::string where = "table " + def.name + ": ";
    if (def.columns.empty())
        throw std::invalid_argument(where + "a table needs at least one column");
    // A Jet 3 row stores its column count in one byte. The limit also keeps column numbers clear
    // of the 0xFFFF that ends the definition.
    if (def.columns.size() > 255)
        throw std::invalid_argument(where + std::to_string(def.columns.size())
                                    + " columns; a table holds at most 255");
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const column_def& d = def.columns[i];
        column_plan c;
        c.def = d;
        check_name(d.name, c.name16, "column", fmt.jet3);
        for (const auto& other : t.columns)
            if (names_equal(other.def.name, d.name))
                throw std::invalid_argument(where + "two columns are named " + d.name);
        c.number = static_cast<std::uint16_t>(i);
        if (!is_column_type(d.type))
            throw std::invalid_argument(where + "column " + d.name + ": unknown column type "
                                        + std::to_string(static_cast<int>(d.type)));
        if (d.auto_number && d.type != column_type::long_integer)
            throw std::invalid_argument(where + "column " + describe(d) + ": only a Long Integer can be an AutoNumber");
        switch (d.type) {
        case column_type::text:
        case column_type::binary:
            if (d.length < 1 || d.length > 255)
                throw std::invalid_argument(where + "column " + describe(d)
                                            + ": the length must be 1 to 255");
            // The length is in characters, the size in bytes: Text 50 gives 100 in Jet 4, at two
            // bytes a character, and 50 in Jet 3. A Binary length is already in bytes.
            c.size = static_cast<std::uint16_t>(d.type == column_type::text && !fmt.jet3 ? 2 * d.length
                                                                                        : d.length);
            break;
        case column_type::memo:
        case column_type::ole:
            c.long_value = true;
            break;
        case column_type::decimal:
            if (fmt.jet3)
                throw std::invalid_argument(where + "column " + d.name + ": Jet 3 has no Decimal columns");
            // 28 digits stay below 2^96, so the four 32-bit words the row encoder builds cannot
            // overflow.
            if (d.precision < 1 || d.precision > 28 || d.scale > d.precision)
                throw std::invalid_argument(where + "column " + d.name + ": a Decimal needs a precision of 1 to 28"
                                            " and a scale of 0 to the precision");
            c.fixed = true;
            c.size = static_cast<std::uint16_t>(decimal_size);
            break;
        case column_type::big_int:
            if (fmt.version < version_ace12)
                throw std::invalid_argument(where + "column " + d.name + ": Large Number columns need an ACE file");
            c.fixed = true;
            c.size = kind_of(d.type).fixed_size;
            break;
        case column_type::boolean:
        case column_type::byte:
        case column_type::integer:
        case column_type::long_integer:
        case column_type::currency:
        case column_type::single_float:
        case column_type::double_float:
        case column_type::date_time:
        case column_type::replication_id:
            c.fixed = true;
            c.size = kind_of(d.type).fixed_size;
            break;
        case column_type::complex:
        case column_type::date_time_ext:
        case column_type::unknown:
            throw std::invalid_argument(where + "column " + d.name + ": unknown column type "
                                        + std::to_string(static_cast<int>(d.type)));
        }
        // Fixed columns get a byte offset within the fixed area, the others an index into the
        // row's offset table. Long, Text, Long, Memo gives the Longs offsets 0 and 4, Text and
        // Memo indexes 0 and 1, and a fixed_size of 8.
        if (c.fixed) {
            c.fixed_offset = t.fixed_size;
            t.fixed_size = static_cast<std::uint16_t>(t.fixed_size + c.size);
        } else {
            c.var_index = t.var_count++;
        }
        t.columns.push_back(std::move(c));
    }
    return t;
}
// Appends the parts in file order and patches known positions through the layout's offsets. The
// size depends on the columns and their names, not on the row count or the pointers, so a call
// made before those are known already yields the final size.
std::vector<std::uint8_t> table_definition(const table_plan& t, const write_format& fmt)
{
    const tdef_layout& L = *fmt.layout;
    byte_buffer b;
    b.u8(page_tdef);
    b.u8(0x01);
    if (fmt.jet3) {
        b.u8('V');
        b.u8('C');
    } else {
        b.u16(0);  // free space, per page, set when the pages are cut
    }
    b.u32(0);  // next page, likewise
    // Zeroes the rest of the header part, so that the set calls below write into bytes that exist
    // and the column entries start at first_real_index.
    b.zeros(L.first_real_index - b.size());
    b.set_u32(L.row_count, t.rows);
    if (!fmt.jet3)
        b.set_u32(12, structure_tag);
    b[L.table_type] = t.system ? table_type_system : table_type_user;
    const auto ncols = static_cast<std::uint16_t>(t.columns.size());
    b.set_u16(L.max_cols, ncols);
    b.set_u16(L.var_cols, t.var_count);
    b.set_u16(L.num_cols, ncols);
    b.set_u32(L.num_idx, 0);
    b.set_u32(L.num_real_idx, 0);
    b.set_u32(L.used_pages, t.used.pointer);
    b.set_u32(L.free_pages, t.free.pointer);

    for (const column_plan& c : t.columns) {
        const std::size_t at = b.size();
        b.zeros(L.column_size);
        const bool textual = c.def.type == column_type::text || c.def.type == column_type::memo;
        b[at + L.col_type] = static_cast<std::uint8_t>(c.def.type);
        b.set_u16(at + L.col_num, c.number);
        b.set_u16(at + L.col_var_offset, c.fixed ? 0 : c.var_index);
        b.set_u16(at + L.col_id, c.number);
        if (fmt.jet3) {
            if (textual) {
                b.set_u16(at + 9, sort_order_general);
                b.set_u16(at + L.col_misc, code_page_windows_1252);
            }
        } else {
            b.set_u32(at + 1, structure_tag);
            if (textual) {
                // col_misc has two uses: sort order for Text and Memo here, precision and scale
                // for Decimal below. A column is one or the other, so the writes do not collide.
                b.set_u16(at + L.col_misc, sort_order_general);
                b[at + jet4_col_ext_flags] = column_compressed_unicode;
            }
            if (c.def.type == column_type::decimal) {
                b[at + L.col_misc] = c.def.precision;
                b[at + L.col_misc + 1] = c.def.scale;
            }
        }
        b[at + L.col_flags] = static_cast<std::uint8_t>((c.fixed ? (column_fixed | column_updatable) : column_updatable)
                                                        | (c.def.auto_number ? column_auto_long : 0));
        b.set_u16(at + L.col_fixed_offset, c.fixed ? c.fixed_offset : 0);
        b.set_u16(at + L.col_length, c.size);
    }
    for (const column_plan& c : t.columns) {
        // Names follow in the same order as the column entries, which is what pairs them up. With
        // at most 64 units, a name's length fits the one-byte prefix of Jet 3 and reaches 128
        // bytes at most in Jet 4.
        if (fmt.jet3) {
            byte_buffer name;
            append_cp1252(c.name16, name);
            b.u8(static_cast<std::uint8_t>(name.size()));
            b.append(name.view());
        } else {
            b.u16(static_cast<std::uint16_t>(2 * c.name16.size()));
            for (const char16_t u : c.name16)
                b.u16(static_cast<std::uint16_t>(u));
        }
    }
    // The long value columns' own usage maps, then the end marker.
    for (const column_plan& c : t.columns) {
        if (!c.long_value)
            continue;
        b.u16(c.number);
        b.u32(c.lval_used.pointer);
        b.u32(c.lval_free.pointer);
    }
    b.u16(0xFFFF);
    // The definition's length, counted from the start of the first page
    // without the headers of continuation pages.
    b.set_u32(8, static_cast<std::uint32_t>(b.size()));
    return b.take();
}

// Rounds up over the bytes left in a page after its header. With 4096-byte pages and an 8-byte
// header the body is 4088, so 4096 bytes fill one page and 4097 need two. stream_size must be at
// least the header size, or the subtraction wraps.
std::size_t tdef_page_count(std::size_t stream_size, const write_format& fmt)
{
    const std::size_t body = fmt.page_size - tdef_header_size;
    return (stream_size - tdef_header_size + body - 1) / body;
}

} // namespace jet::detail
