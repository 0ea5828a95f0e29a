/*
 * Reads the rows that tie complex columns to their hidden tables into a list, and searches that
 * list. read_complex_columns finds the five columns it needs by name once, then drains the row
 * source into one entry per row. find_complex_column scans the entries in order and returns the
 * first that fits; the table ids were masked on reading, so the id it is given must be masked as
 * well.
 */
#include "catalog/complex_columns.h"

#include "catalog/names.h"
#include "file/format.h"
#include "jet/error.h"

namespace jet::detail {

std::vector<complex_column_entry> read_complex_columns(const std::string& path, const reading::table_definition& def,
                                                       row_source& rows)
{
    // Gives the index that rows.value takes, or throws, so the callers below need no test for a
    // missing column.
    const auto needed = [&](std::string_view name) {
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (names_equal(def.columns[i].name, name))
                return i;
        const std::string what = "the system table MSysComplexColumns has no column \"" + std::string(name) + "\"";
        throw error(path + ": the database is damaged: " + what, {error_kind::damaged, path, {}, {}, what});
    };
    const std::size_t c_name = needed("ColumnName"), c_type = needed("ComplexTypeObjectID"),
                      c_flat = needed("FlatTableID"), c_table = needed("ConceptualTableID"), c_id = needed("ComplexID");
    const auto integer_or = [&](std::size_t c, std::int64_t fallback) {
        const value_view v = rows.value(c);
        return v.null ? fallback : v.integer;
    };
    std::vector<complex_column_entry> out;
    while (rows.next()) {
        complex_column_entry e;
        // A null table id becomes -1, which masks to all the mask's bits rather than to 0.
        e.table_id = static_cast<std::uint32_t>(integer_or(c_table, -1)) & object_id_page_mask;
        const value_view id = rows.value(c_id);
        if (!id.null)
            e.complex_id = static_cast<std::int32_t>(id.integer);
        const value_view name = rows.value(c_name);
        // The bytes are only a view into the reader's storage, so they are copied before the next
        // row is read.
        if (!name.null)
            e.column_name = std::string(name.bytes);
        e.flat_id = static_cast<std::uint32_t>(integer_or(c_flat, 0)) & object_id_page_mask;
        e.type_id = static_cast<std::uint32_t>(integer_or(c_type, 0)) & object_id_page_mask;
        out.push_back(std::move(e));
    }
    return out;
}

const complex_column_entry* find_complex_column(const std::vector<complex_column_entry>& entries,
                                                std::uint32_t table_id, const column& c)
{
    for (const complex_column_entry& e : entries) {
        if (e.table_id != table_id)
            continue;
        // An id of 0 counts as none. An entry whose name was null cannot match by name.
        const bool same = c.complex_id != 0 ? e.complex_id.value_or(-1) == c.complex_id
                                            : e.column_name && names_equal(*e.column_name, c.name);
        if (same)
            return &e;
    }
    return nullptr;
}

} // namespace jet::detail
