/*
 * Gives callers a view of one table: its columns, indexes, properties and rows. The facts that
 * need extra reading (indexes, properties, required columns, complex columns) are worked out on
 * the first request and kept in the shared impl_, so copies of a table that share it share those
 * results too. Rows go by three routes: a cursor from open(), batches handed to a consumer by
 * scan(), or a whole snapshot from read(), which is a scan into a table_data builder. Complex
 * columns need a second table, which read_complex finds through the catalog and loads whole.
 */
#include "jet/table.h"

#include "catalog/indexes.h"
#include "catalog/names.h"
#include "catalog/properties.h"
#include "open_database.h"
#include "jet/error.h"
#include "read/complex.h"
#include "read/scan.h"

#include <optional>
#include <utility>

namespace jet {
namespace detail {

namespace {

// A whole table, read through the scan.
table_data read_whole(const std::shared_ptr<database_impl>& db,
                      const std::shared_ptr<const reading::table_definition>& def, const scan_options& options)
{
    table_data t;
    // The builder holds a reference to t and fills it during the scan, so t has to be declared
    // before it and outlive it.
    table_data::builder b(t, def->columns);
    scan_table(db, *db->src, def, b, options);
    return t;
}

} // namespace

// Goes from the column to its catalog entry, and from the entry to two tables: the flat table that
// holds the items and the type table whose columns serve as a template. A broken link on the way
// is reported through complex_damaged with the path and the column in the message.
complex_values table_impl::read_complex(std::size_t c) const
{
    const std::string path = db->src->path().string();
    const column& col = def->columns[c];
    const std::string where = "the complex column \"" + col.name + "\" of table \"" + name + "\"";
    const complex_column_entry* entry = find_complex_column(db->complex_columns(), object->masked_id(), col);
    if (!entry)
        complex_damaged(path, "MSysComplexColumns has no entry for " + where);
    const catalog_object* flat = db->objects.table_by_id(entry->flat_id);
    const catalog_object* type = db->objects.table_by_id(entry->type_id);
    if (!flat || !type)
        complex_damaged(path, "MSysComplexColumns names table " + std::to_string(flat ? entry->type_id : entry->flat_id)
                                  + " for " + where + ", which is not in MSysObjects");

    const auto type_def = db->definition(*type);
    const std::vector<column>& tmpl = type_def->columns;
    // The kind is judged from the template's columns; the type table's name serves only for the
    // message.
    const std::optional<complex_kind> kind = kind_of_template(tmpl);
    if (!kind)
        complex_damaged(path, where + " is of a kind this reader does not know (" + *type->name + ")");
    const auto flat_def = db->definition(*flat);
    std::vector<bool> auto_number;
    for (const column& f : flat_def->columns)
        auto_number.push_back(f.auto_number);
    // The result holds either a flat_layout or a string saying what is wrong, so the string has to
    // be ruled out before std::get takes the layout below.
    auto layout = layout_of_flat_table(*kind, tmpl, flat_def->columns, auto_number);
    if (auto* problem = std::get_if<std::string>(&layout))
        complex_damaged(path, "the table " + *flat->name + " that holds the items of " + where + " " + *problem);
    return complex_values(index_complex_values(*kind, std::get<flat_layout>(std::move(layout)),
                                               read_whole(db, flat_def, {}), path, where));
}

} // namespace detail

table::table(std::shared_ptr<detail::table_impl> impl) : impl_(std::move(impl)) {}

const std::string& table::name() const
{
    return impl_->name;
}

bool table::system() const
{
    return impl_->object->is_system_table();
}

const std::vector<column>& table::columns() const
{
    return impl_->def->columns;
}

// Searches in column order and returns the first match under names_equal, or -1, which callers
// must test before casting to an unsigned index.
std::ptrdiff_t table::find_column(std::string_view name) const
{
    const auto& columns = impl_->def->columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (detail::names_equal(columns[i].name, name))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::uint64_t table::stored_row_count() const
{
    return impl_->def->row_count;
}

const std::vector<index_def>& table::indexes() const
{
    if (!impl_->indexes)
        impl_->indexes = detail::reading::read_indexes(*impl_->db->src, *impl_->def);
    return *impl_->indexes;
}

const table_properties& table::properties() const
{
    if (!impl_->properties) {
        const std::string_view props = impl_->db->properties(*impl_->object);
        // The property block arrives as characters, while the parser takes unsigned bytes; the
        // cast changes the view and copies nothing.
        const auto* b = reinterpret_cast<const std::uint8_t*>(props.data());
        impl_->properties = detail::reading::read_properties(*impl_->db->src, {b, props.size()}, *impl_->def);
    }
    return *impl_->properties;
}

const std::vector<bool>& table::required_columns() const
{
    if (!impl_->required) {
        const table_properties& props = properties();
        // A column without a "Required" property stays false. The list is filled as a local and
        // stored only when complete, so an exception on the way leaves the cache empty and the
        // next call starts again.
        std::vector<bool> required(props.columns.size(), false);
        for (std::size_t c = 0; c < required.size(); ++c)
            if (const property* p = props.find(c, "Required"))
                required[c] = p->is_true();
        impl_->required = std::move(required);
    }
    return *impl_->required;
}

complex_values table::complex_column(std::string_view column_name) const
{
    const std::string path = impl_->db->src->path().string();
    const std::ptrdiff_t found = find_column(column_name);
    if (found < 0)
        throw error(path + ": table \"" + impl_->name + "\" has no column named \"" + std::string(column_name) + "\"",
                    {error_kind::other, path, {}, {}, std::string(column_name)});
    const auto c = static_cast<std::size_t>(found);
    const column& col = impl_->def->columns[c];
    if (col.type != column_type::complex)
        throw error(path + ": column \"" + col.name + "\" of table \"" + impl_->name + "\" is not a complex column",
                    {error_kind::other, path, {}, {}, col.name});
    // One slot for each column, made on the first request, so that c is a valid index below. Each
    // slot is then filled on its own: asking for one complex column does not load the others.
    if (impl_->complex.empty())
        impl_->complex.resize(impl_->def->columns.size());
    if (!impl_->complex[c])
        impl_->complex[c] = impl_->read_complex(c);
    return *impl_->complex[c];
}

row_cursor table::open() const
{
    return row_cursor(std::make_unique<detail::cursor_impl>(impl_->db, *impl_->db->src, impl_->def));
}

void table::scan(batch_consumer& consumer, const scan_options& options) const
{
    detail::scan_table(impl_->db, *impl_->db->src, impl_->def, consumer, options);
}

table_data table::read(const scan_options& options) const
{
    return detail::read_whole(impl_->db, impl_->def, options);
}

} // namespace jet
