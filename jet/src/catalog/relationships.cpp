/*
 * Gathers the rows of the relationships system table into one entry per relationship. The table
 * has a row for each pair of columns, so rows of the same relationship are merged, with the flags
 * and the referenced table taken from the first one seen. The pairs are kept aside until all rows
 * are read and only then sorted into the two column lists, where equal positions belong together.
 */
#include "catalog/relationships.h"

#include "catalog/names.h"
#include "file/format.h"

#include <algorithm>
#include <string>

namespace jet::detail {

std::vector<relationship> read_relationships(const reading::page_source& src, const reading::table_definition& def,
                                             row_source& rows)
{
    std::vector<relationship> out;
    // Every column asked for is required. The lambda has no value to return after the failure
    // call, so that call must not come back.
    auto col = [&](std::string_view name) {
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (names_equal(def.columns[i].name, name))
                return i;
        src.damaged(def.tdef_page, 0, "MSysRelationships has no column \"" + std::string(name) + "\"");
    };
    const std::size_t c_name = col("szRelationship"), c_bits = col("grbit"), c_index = col("icolumn"),
                      c_table = col("szObject"), c_column = col("szColumn"), c_ref = col("szReferencedObject"),
                      c_ref_column = col("szReferencedColumn");
    struct pair_row {
        std::int64_t index;
        std::string column, referenced;
    };
    // Runs parallel to out: pairs[k] belongs to out[k], so both grow in the same step.
    std::vector<std::vector<pair_row>> pairs;
    auto text = [&](std::size_t c) {
        const value_view v = rows.value(c);
        return v.null ? std::string() : std::string(v.bytes);
    };
    while (rows.next()) {
        const std::string name = text(c_name);
        std::size_t k = 0;
        // A relationship is known by its exact name together with its table, the latter compared
        // by names_equal. The linear search ends at out.size() for a new one.
        while (k < out.size() && !(out[k].name == name && names_equal(out[k].table, text(c_table))))
            ++k;
        if (k == out.size()) {
            relationship r;
            r.name = name;
            r.table = text(c_table);
            r.referenced_table = text(c_ref);
            const value_view b = rows.value(c_bits);
            // Null flags count as 0, which means enforced, as that bit is stored in the negative,
            // and without cascades.
            const auto bits = b.null ? 0u : static_cast<std::uint32_t>(b.integer);
            r.enforced = !(bits & relation_not_enforced);
            r.one_to_one = bits & relation_one_to_one;
            r.cascade_updates = bits & relation_cascade_updates;
            r.cascade_deletes = bits & relation_cascade_deletes;
            r.cascade_null = bits & relation_cascade_null;
            out.push_back(std::move(r));
            pairs.emplace_back();
        }
        const value_view i = rows.value(c_index);
        pairs[k].push_back({i.null ? 0 : i.integer, text(c_column), text(c_ref_column)});
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        // The stored index gives the order, not the row order: rows with index 1 and 0 are
        // swapped. A stable sort keeps rows with equal or null (0) indexes as they were read.
        std::stable_sort(pairs[k].begin(), pairs[k].end(),
                         [](const pair_row& a, const pair_row& b) { return a.index < b.index; });
        for (auto& p : pairs[k]) {
            out[k].columns.push_back(std::move(p.column));
            out[k].referenced_columns.push_back(std::move(p.referenced));
        }
    }
    return out;
}

} // namespace jet::detail
