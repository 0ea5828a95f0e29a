#include "jet/database.h"

#include "catalog/properties.h"
#include "names.h"
#include "reader_cursor.h"
#include "reader_indexes.h"
#include "reader_scan.h"
#include "reader_text.h"

#include <algorithm>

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
        return load_table_definition(*src, t.tdef_page, t.name, !t.system);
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
    auto def = load_table_definition(src, catalog_tdef_page, "MSysObjects");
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
}

} // namespace

std::string database_impl::properties(const catalog_entry& t) const
{
    auto def = load_table_definition(*src, catalog_tdef_page, "MSysObjects");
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

database database::open(const std::filesystem::path& path, const open_options& options)
{
    auto impl = std::make_shared<detail::database_impl>();
    impl->src = std::make_shared<detail::reading::page_source>(path, options);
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

table_properties database::table_properties(std::string_view table) const
{
    const auto& entry = impl_->find(table);
    auto def = impl_->definition(entry);
    const std::string props = impl_->properties(entry);
    const auto* b = reinterpret_cast<const std::uint8_t*>(props.data());
    return detail::reading::read_properties(*impl_->src, {b, props.size()}, *def);
}

std::vector<bool> database::required_columns(std::string_view table) const
{
    const jet::table_properties props = table_properties(table);
    std::vector<bool> required(props.columns.size(), false);
    for (std::size_t c = 0; c < required.size(); ++c)
        if (const property* p = props.find(c, "Required"))
            required[c] = p->is_true();
    return required;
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

} // namespace jet
