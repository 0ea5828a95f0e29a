/*
 * Turns the stored definition of a table into the columns and cell layouts that its rows are read
 * by, and finds the pages and rows themselves. load_table_definition parses the bytes that
 * read_definition_bytes joins from the chained pages; use_result_types can then retype calculated
 * columns from the table's properties. usage_map_walk yields the marked pages one by one, and
 * page_row_count followed by page_row turns a page into row extents. Damage is reported through
 * page_source::damaged with a page and an offset, and the code after each such call relies on its
 * not returning.
 */
#include "catalog/definition.h"

#include "values/stored_text.h"

#include <algorithm>

namespace jet::detail::reading {
namespace {

// A stored code as it applies to one column: how the cell is decoded, the type shown to callers
// and the length of its bytes.
struct kind_info {
    cell_kind kind;
    column_type type;
    std::uint16_t length;  // fixed bytes; 0 for variable or boolean
};

// The row of a stored code: a code of no known type is read as its bytes.
const column_kind& row_of_code(std::uint8_t type)
{
    const column_kind* k = find_column_kind(type);
    return k ? *k : kind_of(column_type::unknown);
}

// A type with a fixed size keeps it whatever the column declares: a 4-byte type with a col_len of
// 10 stays at 4. A text with a col_len of 100 gets 100.
kind_info kind_of_code(const column_kind& k, std::uint16_t col_len)
{
    // A Text or Binary is as long as its column says.
    const bool sized_by_column = k.fixed_size == 0 && !k.long_value && k.cell != cell_kind::boolean;
    return {k.cell, k.type, sized_by_column ? col_len : k.fixed_size};
}

// A calculated column of result type k: its value wrapped among the
// variable-length columns, read as the row says for a calculated one.
void make_calculated(column& col, column_layout& cl, const column_kind& k)
{
    col.type = k.type;
    col.calculated = true;
    cl.type = k.type;
    cl.kind = k.calculated;
    cl.calculated = true;
    cl.place = cell_place::variable;
    // The type's size holds only where the calculated value is decoded by the same cell kind as a
    // plain one and is no long value. Otherwise the length is 0, meaning none is fixed.
    cl.length = k.calculated == k.cell && !k.long_value ? k.fixed_size : 0;
    if (k.calculated == cell_kind::calc_decimal) {
        // Each value carries its scale; Access keeps no precision.
        col.precision = 28;
        col.scale = 0;
        cl.scale = 0;
    }
}

// Where a column of kind k sits when its fixed flag is as given, and the
// length its bytes must have there.
cell_place place_of(const kind_info& k, bool fixed_flag, std::uint16_t& length)
{
    // A Boolean has no bytes of its own in the row, so neither the fixed flag nor the length
    // matters.
    if (k.kind == cell_kind::boolean)
        return cell_place::mask;
    // A long value goes among the variable-length columns even when its flag says fixed.
    if (fixed_flag && !kind_of(k.type).long_value)
        return cell_place::fixed;
    // Among the variable-length columns a binary or a text has the length
    // it has; a number has its type's.
    length = kind_of(k.type).fixed_size;
    return cell_place::variable;
}

} // namespace

// Joins the chain of definition pages into one buffer. The first page is kept whole, so offsets
// from its start hold in the buffer; later pages lose their header, so a field split between two
// pages reads as one run of bytes. The buffer ends with the last page, not with the last byte in
// use.
std::vector<std::uint8_t> read_definition_bytes(page_source& src, std::uint32_t tdef_page, const std::string& who)
{
    bytes p = src.page(tdef_page, tdef_page);
    if (p[0] != page_tdef)
        src.damaged(tdef_page, 0, "the definition of " + who + " should start here, but this page is of type "
                                      + hex(p[0]));
    std::vector<std::uint8_t> def(p.begin(), p.end());
    std::unordered_set<std::uint32_t> seen{tdef_page};
    std::uint32_t at = tdef_page;
    std::uint32_t next = u32(p, tdef_next_page_offset);
    while (next != 0) {
        // Without the set of pages seen, a chain that leads back into itself would grow the buffer
        // without end.
        if (!seen.insert(next).second)
            src.damaged(at, tdef_next_page_offset, "the definition of " + who + " loops back to page "
                                                       + std::to_string(next));
        bytes q = src.page(next, at);
        if (q[0] != page_tdef)
            src.damaged(at, tdef_next_page_offset, "the definition of " + who + " continues on page "
                                                       + std::to_string(next) + ", which is of type " + hex(q[0]));
        def.insert(def.end(), q.begin() + tdef_header_size, q.end());
        at = next;
        next = u32(q, tdef_next_page_offset);
    }
    return def;
}

// Parses the buffer in its stored order: the header fields, the index entries, one block per
// column, then the names. Each count is checked against the bytes left before it is used to step
// forward. In the result columns[i] and layouts[i] describe the same column, in ascending order of
// column number.
std::shared_ptr<const table_definition> load_table_definition(page_source& src, std::uint32_t tdef_page,
                                                              const std::string& name, row_count_rule rule)
{
    const tdef_layout& lay = src.layout();
    const std::size_t ps = lay.page_size;
    const std::string who = "table \"" + name + "\"";

    const std::vector<std::uint8_t> def = read_definition_bytes(src, tdef_page, who);
    const bytes d(def);
    auto bad = [&](std::size_t offset, const std::string& what) {
        // Offsets past the first page belong to a continuation page; name
        // the first page, which is where a reader starts looking.
        src.damaged(tdef_page, offset, "the definition of " + who + " " + what);
    };
    // The header fields are read below without checks of their own, so the buffer must reach at
    // least to the first index entry.
    if (d.size() < lay.first_real_index)
        bad(0, "is too short");

    auto t = std::make_shared<table_definition>();
    t->name = name;
    t->tdef_page = tdef_page;
    t->column_count = u16(d, lay.num_cols);
    t->var_column_count = u16(d, lay.var_cols);
    // The columns ever numbered, deleted ones too: numbers run below it.
    const std::uint16_t numbered = u16(d, lay.max_cols);
    t->usage_map = u32(d, lay.used_pages);
    t->row_count = u32(d, lay.row_count);
    // Under the at_least rule check_row_count accepts more rows than the stored count, but still
    // not fewer.
    t->count_may_lag = rule == row_count_rule::at_least;
    const std::uint32_t real_indexes = u32(d, lay.num_real_idx);

    std::size_t pos = lay.first_real_index;
    // Dividing the space left, rather than multiplying the count, cannot overflow however large
    // the stored count is. With 100 bytes left and 12-byte entries, 8 indexes pass and 9 do not.
    if (real_indexes > (d.size() - pos) / lay.real_index_size)
        bad(lay.num_real_idx, "counts " + std::to_string(real_indexes) + " indexes, more than it has room for");
    pos += real_indexes * lay.real_index_size;
    if (t->column_count > (d.size() - pos) / lay.column_size)
        bad(lay.num_cols, "counts " + std::to_string(t->column_count) + " columns, more than it has room for");
    const std::size_t blocks = pos;
    // The check above keeps this start within the buffer; from here on each name's length and
    // bytes are checked as they are reached.
    std::size_t names = pos + t->column_count * lay.column_size;

    // Keeps a column and its layout together until the sort by number is done.
    struct pending {
        column col;
        column_layout layout;
    };
    std::vector<pending> cols(t->column_count);
    const std::size_t rcs = lay.row_count_size;
    // Blocks and names run in the same order, so each turn must step over exactly one name, or all
    // the later columns get wrong names.
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const std::size_t b = blocks + i * lay.column_size;
        const std::uint8_t type = d[b + lay.col_type];
        const std::uint8_t flags = d[b + lay.col_flags];
        const std::uint16_t col_len = u16(d, b + lay.col_length);
        auto& [col, cl] = cols[i];
        cl.number = u16(d, b + lay.col_num);
        cl.var_index = u16(d, b + lay.col_var_offset);
        cl.fixed_offset = u16(d, b + lay.col_fixed_offset);

        // The name block follows all column blocks.
        std::size_t name_len;
        if (lay.name_length_size == 1) {
            if (!fits(names, 1, d.size()))
                bad(names, "ends inside its column names");
            name_len = d[names];
        } else {
            if (!fits(names, 2, d.size()))
                bad(names, "ends inside its column names");
            name_len = u16(d, names);
        }
        names += lay.name_length_size;
        if (!fits(names, name_len, d.size()))
            bad(names, "has a column name of " + std::to_string(name_len) + " bytes running past its end");
        // Only Jet 3 names need the code page, which the page source must know before such a
        // definition is loaded.
        if (!is_jet3(src.format()))
            append_jet4_text(d.subspan(names, name_len), col.name);
        else
            append_code_page_text(d.subspan(names, name_len), *src.text_code_page(), col.name);
        names += name_len;

        const column_kind& row = row_of_code(type);
        const kind_info k = kind_of_code(row, col_len);
        col.type_code = type;
        cl.kind = k.kind;
        cl.type = k.type;
        cl.length = k.length;
        // place_of may replace the length, so cl.length must already hold the one from
        // kind_of_code.
        cl.place = place_of(k, flags & column_fixed, cl.length);
        // The extended flags are looked at only in ACE files; in other formats the byte is not
        // taken as flags.
        const bool calculated = is_ace(src.format()) && (d[b + jet4_col_ext_flags] & column_calculated) != 0;
        // Beyond these, every row would seem to lack the column.
        if (cl.number >= numbered)
            bad(b + lay.col_num, "gives column \"" + col.name + "\" the number " + std::to_string(cl.number)
                                     + ", but numbers its columns below " + std::to_string(numbered));
        if (cl.place == cell_place::variable && cl.var_index >= t->var_column_count)
            bad(b + lay.col_var_offset, "gives column \"" + col.name + "\" the variable-length slot "
                                            + std::to_string(cl.var_index) + ", but has "
                                            + std::to_string(t->var_column_count) + " variable-length columns");
        col.type = k.type;
        col.size = col_len;
        col.auto_number = (flags & column_auto_long) != 0;
        if (calculated) {
            // Until its ResultType says otherwise (use_result_types), the
            // result is of the stored type; the length counts the wrapping.
            make_calculated(col, cl, row);
            // The test keeps the 16-bit size from wrapping: one byte less than the overhead would
            // otherwise become 65,535.
            if (col.size >= calculated_overhead)
                col.size = static_cast<std::uint16_t>(col.size - calculated_overhead);
        }
        // The bytes at col_misc depend on the type: a 32-bit id for a complex column, the
        // precision and then the scale, one byte each, for a decimal.
        if (k.type == column_type::complex)
            col.complex_id = static_cast<std::int32_t>(u32(d, b + lay.col_misc));
        if (k.type == column_type::decimal) {
            col.precision = d[b + lay.col_misc];
            col.scale = d[b + lay.col_misc + 1];
            cl.scale = col.scale;
        }
        const bool fixed = cl.place == cell_place::fixed && cl.length > 0;
        // Fixed offsets count from after the rcs bytes that open a row, so those are added before
        // comparing with the page size.
        if (fixed && rcs + cl.fixed_offset + cl.length > ps)
            bad(b, "places column \"" + col.name + "\" beyond the end of any row");
        // The end of the furthest fixed column. With rcs 2, a 4-byte column at offset 4 ends at
        // 10.
        if (fixed)
            t->fixed_end = std::max<std::size_t>(t->fixed_end, rcs + cl.fixed_offset + cl.length);
        t->highest_number = std::max(t->highest_number, cl.number);
    }
    // Without fixed columns, the fixed part is just the rcs bytes at the start of the row.
    if (t->fixed_end == 0)
        t->fixed_end = rcs;
    // Blocks need not be stored in order of number. The sort is stable, so columns that share a
    // number keep their stored order.
    std::stable_sort(cols.begin(), cols.end(),
                     [](const pending& a, const pending& b) { return a.layout.number < b.layout.number; });
    for (auto& [col, cl] : cols) {
        t->columns.push_back(std::move(col));
        t->layouts.push_back(cl);
    }
    return t;
}

// To be called after load_table_definition, with properties whose columns run in the same order as
// def.columns, since one index serves both. A calculated column without a usable ResultType keeps
// its stored type.
void use_result_types(table_definition& def, const table_properties& props)
{
    for (std::size_t i = 0; i < def.columns.size() && i < props.columns.size(); ++i) {
        if (!def.layouts[i].calculated)
            continue;
        const property* p = props.find(i, "ResultType");
        // Only a property of narrow storage is read through its integer; with any other the stored
        // type stands.
        if (!p || storage_of(p->type) != column_storage::narrow)
            continue;
        const std::uint16_t size = def.columns[i].size;
        // The property holds a type code as the file numbers them: 7 makes the result a
        // double_float, and a code of no known type makes it raw bytes.
        make_calculated(def.columns[i], def.layouts[i], row_of_code(static_cast<std::uint8_t>(p->integer)));
        def.columns[i].size = size;
    }
}

// rows must be the full count over the table's pages. Against a stored count of 10, 10 rows pass,
// 12 pass only if the count may lag, and 9 are damage in either case.
void check_row_count(const page_source& src, const table_definition& def, std::uint64_t rows)
{
    if (def.row_count == rows || (def.count_may_lag && def.row_count < rows))
        return;
    src.damaged(def.tdef_page, src.layout().row_count,
                "the definition of table \"" + def.name + "\" counts " + std::to_string(def.row_count)
                    + " rows, but its pages hold " + std::to_string(rows));
}

// Checks once that the whole offset table lies within the page, so that page_row can read an entry
// unchecked. With the count stored at byte 12, 3 rows need 12 + 2 + 6 = 20 bytes.
std::uint16_t page_row_count(const page_source& src, std::uint32_t page_no, bytes page)
{
    const tdef_layout& lay = src.layout();
    const std::uint16_t count = u16(page, lay.data_row_count);
    if (lay.data_row_count + 2 + 2 * static_cast<std::size_t>(count) > page.size())
        src.damaged(page_no, lay.data_row_count,
                    "the page claims " + std::to_string(count) + " rows, more than its offset table has room for");
    return count;
}

// r must be below count, and count must come from page_row_count. Rows fill a page from its end
// downwards, so a row ends where the one before it starts: on a 4,096-byte page with the offsets
// 4,000 and 3,900, row 0 is bytes 4,000 to 4,095 and row 1 is 3,900 to 3,999.
row_extent page_row(const page_source& src, std::uint32_t page_no, bytes page, std::uint16_t count, std::uint16_t r,
                    bool even_deleted)
{
    const tdef_layout& lay = src.layout();
    const std::size_t entry = lay.data_row_count + 2 + 2 * static_cast<std::size_t>(r);
    const std::uint16_t raw = u16(page, entry);
    row_extent x;
    x.flags = raw & (row_deleted_flag | row_lookup_flag);
    x.start = raw & row_offset_mask;
    // The neighbour's entry can carry flags too, so it is masked like the row's own.
    x.end = r == 0 ? static_cast<std::uint16_t>(page.size()) : (u16(page, entry - 2) & row_offset_mask);
    // This extent has not been checked, so a caller must look at the deleted flag before it uses
    // start and end.
    if ((x.flags & row_deleted_flag) && !even_deleted)
        return x;
    const std::size_t table_end = lay.data_row_count + 2 + 2 * static_cast<std::size_t>(count);
    // A row may not reach into the offset table or past the page, and one of no bytes counts as
    // damage as well.
    if (x.start < table_end || x.start >= x.end || x.end > page.size())
        src.damaged(page_no, entry, "row " + std::to_string(r) + " has the bad offset " + hex(x.start) + " (it ends at "
                                        + hex(x.end) + ")");
    return x;
}

// Copies the row a pointer names, so that out does not depend on the page's storage. The row's
// flags are returned but not acted on: a row flagged as a lookup is copied as it is, and following
// it is left to the caller. An owner of 0 skips the check of whose rows the page holds.
std::uint16_t copy_pointed_row(page_source& src, std::uint32_t pointer, std::uint32_t from_page,
                               std::vector<std::uint8_t>& out, const char* what, std::uint32_t owner)
{
    const std::uint32_t page_no = pointer_page(pointer);
    const auto r = static_cast<std::uint16_t>(pointer_row(pointer));
    bytes p = src.page(page_no, from_page);
    if (p[0] != page_data)
        src.damaged(from_page, 0, std::string("a pointer to ") + what + " names page " + std::to_string(page_no)
                                      + ", which is not a data page (type " + hex(p[0]) + ")");
    // A row of another table would otherwise be decoded by this table's layout and give plausible
    // but wrong values.
    if (owner != 0 && u32(p, data_tdef_offset) != owner)
        src.damaged(from_page, 0, std::string("a pointer to ") + what + " names page " + std::to_string(page_no)
                                      + ", which holds the rows of the table defined on page "
                                      + std::to_string(u32(p, data_tdef_offset)) + ", not of this one (page "
                                      + std::to_string(owner) + ")");
    const std::uint16_t count = page_row_count(src, page_no, p);
    if (r >= count)
        src.damaged(page_no, src.layout().data_row_count,
                    std::string("a pointer to ") + what + " names row " + std::to_string(r) + ", but the page has "
                        + std::to_string(count) + " rows");
    // Rows moved to an overflow page are marked deleted there, so the
    // extent is checked whatever the flags say.
    const row_extent x = page_row(src, page_no, p, count, r, true);
    out.assign(p.begin() + x.start, p.begin() + x.end);
    return x.flags;
}

// Judges a page that the usage map of def marks but that is not being read as one of its data
// pages. It returns quietly if the page has a recognised use elsewhere, and reports damage if not.
void check_page_given_up(const page_source& src, std::uint32_t page_no, bytes page, const table_definition& def)
{
    const std::uint8_t type = page[0];
    std::string why;
    if (type == page_data) {
        const std::uint32_t owner = u32(page, data_tdef_offset);
        // A page of long values has a tag where other data pages name their owner, so there the
        // number read as owner means nothing.
        const bool lval = std::equal(lval_tag.begin(), lval_tag.end(), page.begin() + data_tdef_offset);
        if (lval || (owner >= catalog_tdef_page && owner < src.page_count()))
            return;
        why = "it names page " + std::to_string(owner) + ", outside the file, as its table";
    } else if (type == page_tdef || type == page_index_node || type == page_index_leaf || type == page_usage_map) {
        return;
    } else if (std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; })) {
        // Told apart from an unknown type only to give a clearer message.
        why = "it holds only zeros";
    } else {
        why = "its type is " + hex(type);
    }
    src.damaged(page_no, 0, "the usage map of table \"" + def.name + "\" marks this page, but it is not a data page: "
                                + why);
}

// Reads the map's row, whose first byte gives its form. The inline form is a first page number and
// one bitmap; the other is a list of pages that hold bitmaps. For the list, bitmap_ stays empty
// here, so the first call of next loads a map page.
usage_map_walk::usage_map_walk(page_source& src, std::uint32_t map_pointer, std::uint32_t tdef_page)
    : src_(src), tdef_page_(tdef_page)
{
    std::vector<std::uint8_t> row;
    copy_pointed_row(src, map_pointer, tdef_page, row, "a usage map");
    const std::uint32_t map_page = pointer_page(map_pointer);
    if (row.empty())
        src.damaged(map_page, 0, "the usage map of the table defined on page " + std::to_string(tdef_page)
                                     + " is empty");
    type_ = row[0];
    if (type_ == usage_map_inline) {
        // One byte of type and four for the first page number; the bitmap after them may be empty.
        if (row.size() < 5)
            src.damaged(map_page, 0, "the usage map of the table defined on page " + std::to_string(tdef_page)
                                         + " is too short");
        bitmap_first_ = u32(row, 1);
        bitmap_.assign(row.begin() + 5, row.end());
    } else if (type_ == usage_map_pages) {
        // Stops before an incomplete entry: a row of 10 bytes gives the entries at 1 and 5, and
        // byte 9 is ignored.
        for (std::size_t at = 1; at + 4 <= row.size(); at += 4)
            map_pages_.push_back(u32(row, at));
    } else {
        src.damaged(map_page, 0, "the usage map of the table defined on page " + std::to_string(tdef_page)
                                     + " has the unknown type " + hex(type_));
    }
}

// Moves on to the next bitmap of a map held in pages; false when none is left.
bool usage_map_walk::load_map_page()
{
    const std::size_t ps = src_.page_size();
    const std::uint64_t per_page = static_cast<std::uint64_t>(ps - usage_map_page_header) * 8;
    while (map_index_ < map_pages_.size()) {
        // The index counts empty entries too, because an entry's position alone decides which
        // pages it covers. An entry of 0 thus skips its whole range.
        const std::size_t index = map_index_++;
        const std::uint32_t page_no = map_pages_[index];
        if (page_no == 0)
            continue;
        // The same bitmap under two positions would mark two different ranges of pages.
        for (std::size_t k = 0; k < index; ++k)
            if (map_pages_[k] == page_no)
                src_.damaged(tdef_page_, 0, "the usage map names page " + std::to_string(page_no) + " twice");
        bytes p = src_.page(page_no, tdef_page_);
        if (p[0] != page_usage_map)
            src_.damaged(page_no, 0, "the usage map of the table defined on page " + std::to_string(tdef_page_)
                                         + " names this page, which is of type " + hex(p[0]));
        // If each map page covers 32,736 pages, the entry at index 2 starts at page 65,472. The
        // product is 64-bit, so it cannot wrap before the comparison with the page count.
        const std::uint64_t first = index * per_page;
        if (first >= src_.page_count())
            return false;  // the ranges only grow
        bitmap_first_ = static_cast<std::uint32_t>(first);
        bitmap_.assign(p.begin() + usage_map_page_header, p.end());
        // bit_ counts within the current bitmap, so it must restart whenever the bitmap is
        // replaced.
        bit_ = 0;
        return true;
    }
    return false;
}

// Gives the marked pages in ascending order, and false once there are no more.
bool usage_map_walk::next(std::uint32_t& page)
{
    for (;;) {
        const std::size_t bits = bitmap_.size() * 8;
        while (bit_ < bits) {
            const std::uint8_t byte = bitmap_[bit_ >> 3];
            // Nothing is left in this byte, so go to the first bit of the next. For the byte 0x05
            // at bit_ 3 the shift leaves 0, and (3 | 7) + 1 is 8.
            if (byte == 0 || (byte >> (bit_ & 7)) == 0) {
                bit_ = (bit_ | 7) + 1;
                continue;
            }
            // Advanced before the test, so that the next call resumes after a page that was
            // returned.
            const std::size_t b = bit_++;
            if (!((byte >> (b & 7)) & 1))
                continue;
            // Added in 64 bits, as a first page near the 32-bit limit would otherwise wrap to a
            // low page number and pass the check. With bitmap_first_ 100, bit 10 is page 110.
            const std::uint64_t p = static_cast<std::uint64_t>(bitmap_first_) + b;
            if (p >= src_.page_count())
                src_.damaged(tdef_page_, 0, "the usage map of the table defined here marks page " + std::to_string(p)
                                                + ", beyond the end of the file (" + std::to_string(src_.page_count())
                                                + " pages)");
            page = static_cast<std::uint32_t>(p);
            return true;
        }
        // An inline map has just its one bitmap. A map in pages goes round again, as the page just
        // loaded may mark nothing.
        if (type_ != usage_map_pages || !load_map_page())
            return false;
    }
}

// Outside Jet 3 the bytes are decoded as plain UCS-2, unlike the column names in a definition,
// which go through append_jet4_text.
std::string read_name(const page_source& src, bytes text)
{
    std::string out;
    if (src.format() == file_format::jet3)
        append_code_page_text(text, *src.text_code_page(), out);
    else
        append_ucs2_text(text, out);
    return out;
}

} // namespace jet::detail::reading
