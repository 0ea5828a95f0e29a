#include "jet/database.h"

#include "catalog/indexes.h"
#include "catalog/names.h"
#include "read/complex.h"
#include "read/cursor.h"
#include "read/scan.h"
#include "values/stored_text.h"

#include <algorithm>
#include <optional>

namespace jet {
namespace detail {

using namespace reading;

struct catalog_entry {
    std::string name;
    std::uint32_t tdef_page = 0;
    std::uint32_t catalog_page = 0;  // where the entry itself is
    bool system = false;
};

struct database_impl {
    std::shared_ptr<page_source> src;
    std::vector<catalog_entry> tables;

    const catalog_entry& find(std::string_view name) const
    {
        for (const auto& t : tables)
            if (names_equal(t.name, name))
                return t;
        src->fail(error_kind::no_such_table, "has no table named \"" + std::string(name) + "\"", std::string(name));
    }

    std::shared_ptr<const table_definition> definition(const catalog_entry& t) const
    {
        if (t.tdef_page < catalog_tdef_page || t.tdef_page >= src->page_count())
            src->damaged(t.catalog_page, 0, "the catalog places table \"" + t.name + "\" on page "
                                                + std::to_string(t.tdef_page) + ", outside the file ("
                                                + std::to_string(src->page_count()) + " pages)");
        return load_table_definition(*src, t.tdef_page, t.name,
                                     t.system ? row_count_rule::at_least : row_count_rule::exact);
    }

    // The table's property blob from its catalog row; empty if it has none.
    std::string properties(const catalog_entry& t) const;
};

namespace {

bool is_system_name(std::string_view name)
{
    return name.size() >= 4 && names_equal(name.substr(0, 4), "MSys");
}

std::size_t catalog_column(const page_source& src, const table_definition& def, std::string_view name)
{
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (names_equal(def.columns[i].name, name))
            return i;
    src.damaged(catalog_tdef_page, 0, "the catalog has no column \"" + std::string(name) + "\"");
}

void read_catalog(database_impl& db)
{
    page_source& src = *db.src;
    auto def = load_table_definition(src, catalog_tdef_page, "MSysObjects", row_count_rule::at_least);
    const std::size_t id = catalog_column(src, *def, "Id");
    const std::size_t name = catalog_column(src, *def, "Name");
    const std::size_t type = catalog_column(src, *def, "Type");
    const std::size_t flags = catalog_column(src, *def, "Flags");
    cursor_impl rows(db.src, src, def);
    while (rows.next()) {
        const value_view t = rows.value(type);
        if (t.null || (t.integer & 0x7F) != object_type_table)
            continue;
        const value_view n = rows.value(name);
        const value_view i = rows.value(id);
        if (n.null || i.null)
            continue;
        catalog_entry e;
        e.name = std::string(n.bytes);
        e.tdef_page = static_cast<std::uint32_t>(i.integer) & object_id_page_mask;
        e.catalog_page = rows.row_page();
        const value_view f = rows.value(flags);
        const auto flag_bits = f.null ? 0u : static_cast<std::uint32_t>(f.integer);
        e.system = (flag_bits & object_flags_system) != 0 || is_system_name(e.name);
        db.tables.push_back(std::move(e));
    }
    rows.check_row_count();
}

} // namespace

std::string database_impl::properties(const catalog_entry& t) const
{
    auto def = load_table_definition(*src, catalog_tdef_page, "MSysObjects", row_count_rule::at_least);
    const std::size_t id = catalog_column(*src, *def, "Id");
    const std::size_t type = catalog_column(*src, *def, "Type");
    std::ptrdiff_t props = -1;
    for (std::size_t i = 0; i < def->columns.size(); ++i)
        if (names_equal(def->columns[i].name, "LvProp"))
            props = static_cast<std::ptrdiff_t>(i);
    if (props < 0)
        return {};
    cursor_impl rows(src, *src, def);
    while (rows.next()) {
        const value_view ty = rows.value(type);
        const value_view i = rows.value(id);
        if (ty.null || i.null || (ty.integer & 0x7F) != object_type_table
            || (static_cast<std::uint32_t>(i.integer) & object_id_page_mask) != t.tdef_page)
            continue;
        const value_view p = rows.value(static_cast<std::size_t>(props));
        return p.null ? std::string() : std::string(p.bytes);
    }
    return {};
}

} // namespace detail

database::database(std::shared_ptr<detail::database_impl> impl) : impl_(std::move(impl)) {}
database::database(database&&) noexcept = default;
database& database::operator=(database&&) noexcept = default;
database::~database() = default;

database database::open(const std::filesystem::path& path, open_options&& options)
{
    // Moved out first, so that the caller's copy is empty however this ends;
    // this one is cleansed when it goes out of scope.
    const open_options consumed = std::move(options);
    auto impl = std::make_shared<detail::database_impl>();
    impl->src = std::make_shared<detail::reading::page_source>(path, consumed);
    detail::read_catalog(*impl);
    return database(std::move(impl));
}

const std::filesystem::path& database::path() const
{
    return impl_->src->path();
}

file_format database::format() const
{
    return impl_->src->format();
}

std::vector<std::string> database::table_names(bool include_system) const
{
    std::vector<std::string> out;
    for (const auto& t : impl_->tables)
        if (include_system || !t.system)
            out.push_back(t.name);
    return out;
}

std::vector<column> database::table_columns(std::string_view table) const
{
    return impl_->definition(impl_->find(table))->columns;
}

std::vector<index_def> database::table_indexes(std::string_view table) const
{
    auto def = impl_->definition(impl_->find(table));
    return detail::reading::read_indexes(*impl_->src, *def);
}

std::uint64_t database::stored_row_count(std::string_view table) const
{
    const auto& entry = impl_->find(table);
    const auto def = detail::reading::read_definition_bytes(*impl_->src, impl_->definition(entry)->tdef_page,
                                                            "table \"" + entry.name + "\"");
    const std::size_t at = impl_->src->layout().row_count;
    return def.size() >= at + 4 ? detail::reading::u32(def, at) : 0;
}

std::vector<bool> database::required_columns(std::string_view table) const
{
    const auto& entry = impl_->find(table);
    auto def = impl_->definition(entry);
    const std::string props = impl_->properties(entry);
    const auto* b = reinterpret_cast<const std::uint8_t*>(props.data());
    return detail::reading::required_columns(*impl_->src, {b, props.size()}, *def);
}

std::vector<relationship> database::relationships() const
{
    std::vector<relationship> out;
    const detail::catalog_entry* entry = nullptr;
    for (const auto& t : impl_->tables)
        if (detail::names_equal(t.name, "MSysRelationships"))
            entry = &t;
    if (!entry)
        return out;
    auto def = impl_->definition(*entry);
    auto col = [&](std::string_view name) {
        for (std::size_t i = 0; i < def->columns.size(); ++i)
            if (detail::names_equal(def->columns[i].name, name))
                return i;
        impl_->src->damaged(entry->tdef_page, 0, "MSysRelationships has no column \"" + std::string(name) + "\"");
    };
    const std::size_t c_name = col("szRelationship"), c_bits = col("grbit"), c_index = col("icolumn"),
                      c_table = col("szObject"), c_column = col("szColumn"), c_ref = col("szReferencedObject"),
                      c_ref_column = col("szReferencedColumn");
    struct pair_row {
        std::int64_t index;
        std::string column, referenced;
    };
    std::vector<std::vector<pair_row>> pairs;
    detail::cursor_impl rows(impl_, *impl_->src, def);
    auto text = [&](std::size_t c) {
        const value_view v = rows.value(c);
        return v.null ? std::string() : std::string(v.bytes);
    };
    while (rows.next()) {
        const std::string name = text(c_name);
        std::size_t k = 0;
        while (k < out.size() && !(out[k].name == name && detail::names_equal(out[k].table, text(c_table))))
            ++k;
        if (k == out.size()) {
            relationship r;
            r.name = name;
            r.table = text(c_table);
            r.referenced_table = text(c_ref);
            const value_view b = rows.value(c_bits);
            const auto bits = b.null ? 0u : static_cast<std::uint32_t>(b.integer);
            r.enforced = !(bits & detail::relation_not_enforced);
            r.one_to_one = bits & detail::relation_one_to_one;
            r.cascade_updates = bits & detail::relation_cascade_updates;
            r.cascade_deletes = bits & detail::relation_cascade_deletes;
            r.cascade_null = bits & detail::relation_cascade_null;
            out.push_back(std::move(r));
            pairs.emplace_back();
        }
        const value_view i = rows.value(c_index);
        pairs[k].push_back({i.null ? 0 : i.integer, text(c_column), text(c_ref_column)});
    }
    rows.check_row_count();
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::stable_sort(pairs[k].begin(), pairs[k].end(),
                         [](const pair_row& a, const pair_row& b) { return a.index < b.index; });
        for (auto& p : pairs[k]) {
            out[k].columns.push_back(std::move(p.column));
            out[k].referenced_columns.push_back(std::move(p.referenced));
        }
    }
    return out;
}

row_cursor database::open_table(std::string_view table) const
{
    auto def = impl_->definition(impl_->find(table));
    return row_cursor(std::make_unique<detail::cursor_impl>(impl_, *impl_->src, std::move(def)));
}

void database::scan_table(std::string_view table, batch_consumer& consumer, const scan_options& options) const
{
    auto def = impl_->definition(impl_->find(table));
    detail::scan_table(impl_, *impl_->src, def, consumer, options);
}

table_data database::read_table(std::string_view table, const scan_options& options) const
{
    table_data t;
    auto def = impl_->definition(impl_->find(table));
    table_data::builder b(t, def->columns);
    detail::scan_table(impl_, *impl_->src, def, b, options);
    return t;
}


namespace {

// The ids and names of the tables in MSysObjects.
struct object_names {
    std::vector<std::pair<std::uint32_t, std::string>> tables;

    const std::string* name_of(std::uint32_t id) const
    {
        for (const auto& t : tables)
            if (t.first == id)
                return &t.second;
        return nullptr;
    }
};

constexpr std::uint32_t object_id_mask = 0x00FFFFFF;

std::int64_t integer_or(const value_view& v, std::int64_t fallback)
{
    return v.null ? fallback : v.integer;
}

std::size_t required_column(const table_data& t, std::string_view name, const std::string& path,
                            std::string_view table)
{
    const std::ptrdiff_t c = t.find_column(name);
    if (c < 0)
        detail::complex_damaged(path, "the system table " + std::string(table) + " has no column \"" + std::string(name)
                                          + "\"");
    return static_cast<std::size_t>(c);
}

} // namespace

complex_values database::complex_column(std::string_view table, std::string_view column_name) const
{
    const std::string path = this->path().string();
    const std::vector<column> columns = table_columns(table);
    const column* col = nullptr;
    for (const column& c : columns)
        if (detail::names_equal(c.name, column_name))
            col = &c;
    if (!col)
        throw error(path + ": table \"" + std::string(table) + "\" has no column named \"" + std::string(column_name)
                        + "\"",
                    {error_kind::other, path, {}, {}, std::string(column_name)});
    if (col->type != column_type::complex)
        throw error(path + ": column \"" + col->name + "\" of table \"" + std::string(table)
                        + "\" is not a complex column",
                    {error_kind::other, path, {}, {}, col->name});
    const std::string where = "the complex column \"" + col->name + "\" of table \"" + std::string(table) + "\"";

    const table_data objects = read_table("MSysObjects");
    const std::size_t o_id = required_column(objects, "Id", path, "MSysObjects");
    const std::size_t o_name = required_column(objects, "Name", path, "MSysObjects");
    const std::size_t o_type = required_column(objects, "Type", path, "MSysObjects");
    object_names names;
    std::optional<std::uint32_t> table_id;
    for (std::size_t r = 0; r < objects.row_count(); ++r) {
        const value_view id = objects.value(r, o_id);
        const value_view name = objects.value(r, o_name);
        if (id.null || name.null || (integer_or(objects.value(r, o_type), 0) & 0x7F) != 1)
            continue;
        const auto masked = static_cast<std::uint32_t>(id.integer) & object_id_mask;
        names.tables.emplace_back(masked, std::string(name.bytes));
        if (!table_id && detail::names_equal(name.bytes, table))
            table_id = masked;
    }
    if (!table_id)
        detail::complex_damaged(path, "MSysObjects has no entry for table \"" + std::string(table) + "\"");

    const table_data complex = read_table("MSysComplexColumns");
    const std::size_t c_name = required_column(complex, "ColumnName", path, "MSysComplexColumns");
    const std::size_t c_type = required_column(complex, "ComplexTypeObjectID", path, "MSysComplexColumns");
    const std::size_t c_flat = required_column(complex, "FlatTableID", path, "MSysComplexColumns");
    const std::size_t c_table = required_column(complex, "ConceptualTableID", path, "MSysComplexColumns");
    const std::size_t c_id = required_column(complex, "ComplexID", path, "MSysComplexColumns");
    std::optional<std::size_t> entry;
    for (std::size_t r = 0; r < complex.row_count() && !entry; ++r) {
        if ((static_cast<std::uint32_t>(integer_or(complex.value(r, c_table), -1)) & object_id_mask) != *table_id)
            continue;
        const value_view name = complex.value(r, c_name);
        const bool same = col->complex_id != 0 ? integer_or(complex.value(r, c_id), -1) == col->complex_id
                                               : !name.null && detail::names_equal(name.bytes, col->name);
        if (same)
            entry = r;
    }
    if (!entry)
        detail::complex_damaged(path, "MSysComplexColumns has no entry for " + where);
    const auto flat_id = static_cast<std::uint32_t>(integer_or(complex.value(*entry, c_flat), 0)) & object_id_mask;
    const auto type_id = static_cast<std::uint32_t>(integer_or(complex.value(*entry, c_type), 0)) & object_id_mask;
    const std::string* flat_name = names.name_of(flat_id);
    const std::string* type_name = names.name_of(type_id);
    if (!flat_name || !type_name)
        detail::complex_damaged(path, "MSysComplexColumns names table " + std::to_string(flat_name ? type_id : flat_id)
                                          + " for " + where + ", which is not in MSysObjects");

    const std::vector<column> tmpl = table_columns(*type_name);
    const std::optional<complex_kind> kind = detail::kind_of_template(tmpl);
    if (!kind)
        detail::complex_damaged(path, where + " is of a kind this reader does not know (" + *type_name + ")");
    const std::vector<column> flat_columns = table_columns(*flat_name);
    std::vector<bool> auto_number;
    for (const column& c : flat_columns)
        auto_number.push_back(c.auto_number);
    auto layout = detail::layout_of_flat_table(*kind, tmpl, flat_columns, auto_number);
    if (auto* problem = std::get_if<std::string>(&layout))
        detail::complex_damaged(path, "the table " + *flat_name + " that holds the items of " + where + " " + *problem);
    table_data flat = read_table(*flat_name);
    return complex_values(detail::index_complex_values(*kind, std::get<detail::flat_layout>(std::move(layout)),
                                                       std::move(flat), path, where));
}

} // namespace jet
