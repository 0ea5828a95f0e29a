/*
 * Lists a database's saved queries together with the raw rows that define them. A first pass over
 * the catalog's objects makes one entry per query, with a kind taken from the object's flags. A
 * second pass reads the system table's rows once and hands each to its query by object id. Last,
 * queries whose flags leave the kind open take it from their own kind row, which is why that step
 * has to follow the reading of the rows. Rows keep the order they were read in, and rows_of
 * preserves it.
 */
#include "catalog/queries.h"

#include "file/format.h"
#include "jet/error.h"
#include "jet/names.h"

#include <unordered_map>

namespace jet {

namespace {

constexpr std::int32_t object_type_query = 5;
constexpr std::uint32_t object_kind_mask = 0xF0;

// The kind row's flag, numbered 1 to 9 in the order of query_kind's values.
std::optional<query_kind> kind_of_row_flag(std::int32_t flag)
{
    // A number outside 1 to 9 gives no value, and the caller then keeps the kind it already has.
    switch (flag) {
    case 1: return query_kind::select;
    case 2: return query_kind::make_table;
    case 3: return query_kind::append;
    case 4: return query_kind::update;
    case 5: return query_kind::delete_rows;
    case 6: return query_kind::crosstab;
    case 7: return query_kind::data_definition;
    case 8: return query_kind::pass_through;
    case 9: return query_kind::union_select;
    }
    return std::nullopt;
}

// Bits 4 to 7 alone decide: flags of 0x53 are masked to 0x50, a make_table. Masked values from
// 0x90 up are unknown. A result of select is provisional, as read_queries may still replace it.
query_kind kind_of_object_flags(std::uint32_t flags)
{
    switch (flags & object_kind_mask) {
    case 0x00: return query_kind::select;
    case 0x10: return query_kind::crosstab;
    case 0x20: return query_kind::delete_rows;
    case 0x30: return query_kind::update;
    case 0x40: return query_kind::append;
    case 0x50: return query_kind::make_table;
    case 0x60: return query_kind::data_definition;
    case 0x70: return query_kind::pass_through;
    case 0x80: return query_kind::union_select;
    }
    return query_kind::unknown;
}

// Returns -1 for a missing column, so the caller can treat it as optional; required turns the same
// answer into an error.
std::ptrdiff_t find_column(const detail::reading::table_definition& t, std::string_view name)
{
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (names_equal(t.columns[i].name, name))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::size_t required(const detail::reading::table_definition& t, std::string_view column, const std::string& path,
                     std::string_view table)
{
    const std::ptrdiff_t c = find_column(t, column);
    if (c < 0)
        throw error(path + ": the system table " + std::string(table) + " has no column \"" + std::string(column) + "\"",
                    {error_kind::damaged, path, {}, {}, std::string(table) + "." + std::string(column)});
    return static_cast<std::size_t>(c);
}

// Null and empty text become the same empty string, so later code tests just for empty.
std::string text_of(const value_view& v)
{
    return v.null ? std::string() : std::string(v.bytes);
}

// Unlike text, a null number stays distinct from 0. The value is narrowed to 32 bits.
std::optional<std::int32_t> number_of(const value_view& v)
{
    if (v.null)
        return std::nullopt;
    return static_cast<std::int32_t>(v.integer);
}

// The length test keeps a shorter string from matching; the comparison itself is that of
// names_equal.
bool starts_with_ci(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && names_equal(s.substr(0, prefix.size()), prefix);
}

} // namespace

std::string_view query_kind_name(query_kind k)
{
    switch (k) {
    case query_kind::select: return "select";
    case query_kind::crosstab: return "crosstab";
    case query_kind::delete_rows: return "delete";
    case query_kind::update: return "update";
    case query_kind::append: return "append";
    case query_kind::make_table: return "make-table";
    case query_kind::data_definition: return "data-definition";
    case query_kind::pass_through: return "pass-through";
    case query_kind::union_select: return "union";
    case query_kind::unknown: return "unknown";
    }
    // Serves a value outside the enumerators, since the switch has no default.
    return "unknown";
}

// The pointers lead into rows, so they are valid only until that vector changes or the query goes
// away.
std::vector<const query_row*> saved_query::rows_of(query_attribute a) const
{
    std::vector<const query_row*> out;
    for (const query_row& r : rows)
        if (r.attribute == static_cast<std::uint8_t>(a))
            out.push_back(&r);
    return out;
}

bool saved_query::has_parameters() const
{
    return !rows_of(query_attribute::parameter).empty();
}

namespace detail {

std::vector<saved_query> read_queries(const std::string& path, const catalog& objects,
                                      const reading::table_definition& queries, row_source& rows)
{
    std::vector<saved_query> out;
    for (const catalog_object& o : objects.objects()) {
        // Without an id no rows could be matched to the query, so such an object is passed over,
        // as is one without a name.
        if (o.kind() != object_type_query || !o.id || !o.name)
            continue;
        saved_query q;
        q.name = *o.name;
        q.object_id = *o.id;
        q.object_flags = o.flags;
        q.kind = kind_of_object_flags(q.object_flags);
        // Access gives this prefix to the hidden queries it saves for forms, reports and controls.
        q.system = starts_with_ci(q.name, "~sq_");
        out.push_back(std::move(q));
    }

    // Positions are looked up once, before the rows. A missing column throws even when the catalog
    // lists no query.
    const std::size_t object = required(queries, "ObjectId", path, "MSysQueries");
    const std::size_t attribute = required(queries, "Attribute", path, "MSysQueries");
    const std::size_t name1 = required(queries, "Name1", path, "MSysQueries");
    const std::size_t name2 = required(queries, "Name2", path, "MSysQueries");
    const std::size_t expression = required(queries, "Expression", path, "MSysQueries");
    const std::size_t flag = required(queries, "Flag", path, "MSysQueries");
    // The one column that may be absent; extra is then left unset in the rows.
    const std::ptrdiff_t extra = find_column(queries, "LvExtra");
    std::unordered_map<std::int32_t, std::size_t> by_id;
    // emplace keeps the first entry, so if two objects share an id, the rows go to the earlier
    // one.
    for (std::size_t i = 0; i < out.size(); ++i)
        by_id.emplace(out[i].object_id, i);
    while (rows.next()) {
        const value_view o = rows.value(object);
        const value_view a = rows.value(attribute);
        if (o.null || a.null)
            continue;
        const auto owner = by_id.find(static_cast<std::int32_t>(o.integer));
        // Rows whose object is not among the listed queries are dropped without an error.
        if (owner == by_id.end())
            continue;
        query_row row;
        row.attribute = static_cast<std::uint8_t>(a.integer);
        row.name1 = text_of(rows.value(name1));
        row.name2 = text_of(rows.value(name2));
        row.expression = text_of(rows.value(expression));
        row.flag = number_of(rows.value(flag));
        if (extra >= 0)
            row.extra = number_of(rows.value(static_cast<std::size_t>(extra)));
        out[owner->second].rows.push_back(std::move(row));
    }

    // Flags of 0 may still be another kind: the kind row says which.
    for (saved_query& q : out) {
        // Other flags have settled the kind already. With flags of 0 and a kind row flagged 4,
        // select becomes update; with no kind row, or a number outside 1 to 9, it stays select.
        if ((q.object_flags & object_kind_mask) != 0)
            continue;
        const auto kinds = q.rows_of(query_attribute::kind);
        if (!kinds.empty() && kinds.front()->flag)
            if (const auto k = kind_of_row_flag(*kinds.front()->flag))
                q.kind = *k;
    }
    return out;
}

} // namespace detail
} // namespace jet
