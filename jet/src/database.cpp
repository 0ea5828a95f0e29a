/*
 * Opens a Jet or ACE file and answers questions about its tables, links, relationships and saved
 * queries. Opening sets up the page source, loads the catalog table's definition from its fixed
 * page and reads the catalog through it; later calls work from those two. A table is found by name
 * in the catalog, its definition is loaded from the page its entry gives, and the handle made from
 * both shares ownership of the database state. Linked tables and complex columns are read on first
 * request and then kept.
 */
#include "jet/database.h"

#include "catalog/names.h"
#include "catalog/queries.h"
#include "catalog/relationships.h"
#include "open_database.h"
#include "read/scan.h"

#include <algorithm>


namespace jet {
namespace detail {

using namespace reading;

// The reference points into the catalog's own list, which table() and properties() rely on. There
// is no return after the last call, so fail must not come back. Links are searched only after a
// miss, to give a more telling error.
const catalog_object& database_impl::find(std::string_view name) const
{
    if (const catalog_object* t = objects.find_table(name))
        return *t;
    for (const linked_table& l : linked())
        if (names_equal(l.name, name))
            src->fail(error_kind::linked_table,
                      "\"" + l.name + "\" is a linked table: its rows are in " + linked_source(l), linked_source(l));
    src->fail(error_kind::no_such_table, "has no table named \"" + std::string(name) + "\"", std::string(name));
}

std::shared_ptr<const table_definition> database_impl::definition(const catalog_object& t) const
{
    const std::uint32_t page = t.masked_id();
    // Checked before the page is read: in a file of 10 pages, pages 2 to 9 pass, while 1 and 10
    // are reported as damage at the catalog row's page.
    if (page < catalog_tdef_page || page >= src->page_count())
        src->damaged(t.row_page, 0, "the catalog places table \"" + *t.name + "\" on page " + std::to_string(page)
                                        + ", outside the file (" + std::to_string(src->page_count()) + " pages)");
    return load_table_definition(*src, page, *t.name,
                                 t.is_system_table() ? row_count_rule::at_least : row_count_rule::exact);
}

const std::vector<linked_table>& database_impl::linked() const
{
    // Filled once; later calls return the same list.
    if (linked_)
        return *linked_;
    // Database, Connect and ForeignName are long values, read only now, in
    // one pass.
    const std::optional<std::size_t> columns[] = {objects.column("Database"), objects.column("Connect"),
                                                  objects.column("ForeignName")};
    // An entry stays null when the catalog has no such column, and text_of then gives an empty
    // string.
    const catalog::column_values* values[3] = {};
    auto read_columns = [&] {
        std::vector<std::size_t> present;
        for (const auto& c : columns)
            if (c)
                present.push_back(*c);
        // Built directly, since rows() is not const and this method is.
        cursor_rows all(src, *src, objects.shared_definition());
        objects.read_values(present, all);
        for (std::size_t k = 0; k < 3; ++k)
            if (columns[k])
                values[k] = &objects.values_of(*columns[k], all);
    };
    auto text_of = [&](std::size_t k, std::size_t at) {
        return values[k] && at < values[k]->size() && (*values[k])[at] ? *(*values[k])[at] : std::string();
    };
    std::vector<linked_table> out;
    const std::vector<catalog_object>& all = objects.objects();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const catalog_object& o = all[i];
        // Forms and reports have the top bit set (0x8004 is a report), so
        // the types of links are compared whole.
        if (!o.name || !o.type || (*o.type != object_type_linked_odbc && *o.type != object_type_linked_file))
            continue;
        linked_table l;
        l.name = *o.name;
        l.odbc = *o.type == object_type_linked_odbc;
        // True only at the first link, as out has an entry from then on. With links at positions 3
        // and 7, the columns are read at 3 and reused at 7; a file without links never reads them.
        if (out.empty())
            read_columns();
        // The values are indexed by position in the whole catalog, so i is passed and not the
        // link's place in out.
        l.database = text_of(0, i);
        l.connect = text_of(1, i);
        l.foreign_name = text_of(2, i);
        out.push_back(std::move(l));
    }
    // Stored only when complete: an exception on the way leaves linked_ unset, and the next call
    // starts again.
    return linked_.emplace(std::move(out));
}

cursor_rows database_impl::rows(std::shared_ptr<const table_definition> def)
{
    return cursor_rows(src, *src, std::move(def));
}

// The view points into the column values rather than a copy, so it must not outlive them. It is
// empty when the catalog has no such column or the object has no value there.
std::string_view database_impl::properties(const catalog_object& object)
{
    const std::optional<std::size_t> column = objects.column("LvProp");
    if (!column)
        return {};
    cursor_rows all = rows(objects.shared_definition());
    const catalog::column_values& blobs = objects.values_of(*column, all);
    // The position comes from the address, so object must be an element of the catalog's list and
    // not a copy: the third element gives 2.
    const auto at = static_cast<std::size_t>(&object - objects.objects().data());
    return at < blobs.size() && blobs[at] ? std::string_view(*blobs[at]) : std::string_view();
}

// Read on the first call and then kept. A file without the system table ends in the error that
// find raises.
const std::vector<complex_column_entry>& database_impl::complex_columns()
{
    if (!complex_columns_) {
        const auto def = definition(find("MSysComplexColumns"));
        cursor_rows all = rows(def);
        complex_columns_ = read_complex_columns(src->path().string(), *def, all);
    }
    return *complex_columns_;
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
    // Loaded by its fixed page because there is no catalog yet to look it up in. The page source
    // must already be set, as both this and rows() use it.
    auto def = detail::reading::load_table_definition(*impl->src, detail::catalog_tdef_page, "MSysObjects",
                                                      detail::reading::row_count_rule::at_least);
    // Shares def, which the next line can then give away to the catalog.
    detail::cursor_rows rows = impl->rows(def);
    impl->objects = detail::catalog::read(*impl->src, std::move(def), rows);
    return database(std::move(impl));
}

std::vector<linked_table> database::linked_tables() const
{
    return impl_->linked();
}

const std::filesystem::path& database::path() const
{
    return impl_->src->path();
}

file_format database::format() const
{
    return impl_->src->format();
}

// Names come in catalog order. The name is dereferenced unchecked, so is_table() has to imply that
// there is one.
std::vector<std::string> database::table_names(bool include_system) const
{
    std::vector<std::string> out;
    for (const auto& t : impl_->objects.objects())
        if (t.is_table() && (include_system || !t.is_system_table()))
            out.push_back(*t.name);
    return out;
}

table database::table(std::string_view name) const
{
    auto t = std::make_shared<detail::table_impl>();
    t->db = impl_;
    // A plain pointer into the catalog's list; it stays valid because t->db keeps the database
    // state alive.
    t->object = &impl_->find(name);
    t->name = *t->object->name;
    t->def = impl_->definition(*t->object);
    const auto& layouts = t->def->layouts;
    if (std::any_of(layouts.begin(), layouts.end(), [](const detail::reading::column_layout& l) { return l.calculated; })) {
        // The calculated columns' result types are among the properties,
        // which are matched to the stored definition's columns.
        auto own = std::make_shared<detail::reading::table_definition>(*t->def);
        detail::reading::use_result_types(*own, jet::table(t).properties());
        t->def = std::move(own);
    }
    return jet::table(std::move(t));
}

std::vector<column> database::table_columns(std::string_view name) const
{
    // Each call looks the table up and loads its definition anew, as do the other methods that
    // forward to table(name); for several questions about one table, a single handle saves that
    // work.
    return table(name).columns();
}

std::vector<index_def> database::table_indexes(std::string_view name) const
{
    return table(name).indexes();
}

std::uint64_t database::stored_row_count(std::string_view name) const
{
    return table(name).stored_row_count();
}

std::vector<bool> database::required_columns(std::string_view name) const
{
    return table(name).required_columns();
}

table_properties database::table_properties(std::string_view name) const
{
    return table(name).properties();
}

std::vector<relationship> database::relationships() const
{
    // Searched here rather than with find, which would raise an error: a file without this table
    // simply has no relationships. If several entries match, the last one is used.
    const detail::catalog_object* entry = nullptr;
    for (const auto& t : impl_->objects.objects())
        if (t.is_table() && detail::names_equal(*t.name, "MSysRelationships"))
            entry = &t;
    if (!entry)
        return {};
    const auto def = impl_->definition(*entry);
    detail::cursor_rows rows = impl_->rows(def);
    return detail::read_relationships(*impl_->src, *def, rows);
}

row_cursor database::open_table(std::string_view name) const
{
    // The handle is a temporary that is gone on return, so the cursor has to keep alive whatever
    // it reads from.
    return table(name).open();
}

void database::scan_table(std::string_view name, batch_consumer& consumer, const scan_options& options) const
{
    table(name).scan(consumer, options);
}

table_data database::read_table(std::string_view name, const scan_options& options) const
{
    return table(name).read(options);
}

complex_values database::complex_column(std::string_view name, std::string_view column) const
{
    return table(name).complex_column(column);
}

std::vector<saved_query> read_queries(const database& db)
{
    // The shared pointer does not pass on the constness of db, which is what allows the call of
    // the non-const rows() below.
    detail::database_impl& d = *db.impl_;
    const detail::catalog_object* queries = d.objects.find_table("MSysQueries");
    if (!queries)
        return {};
    const auto def = d.definition(*queries);
    detail::cursor_rows rows = d.rows(def);
    return detail::read_queries(d.src->path().string(), d.objects, *def, rows);
}

} // namespace jet
