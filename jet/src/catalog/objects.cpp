/*
 * Loads the catalog rows into memory once and answers lookups by name or id from them. Other
 * columns are read on demand in a further pass over the same table, matched to the objects by row
 * order and cached by column number. That pass must therefore yield the rows in the order the
 * first one did.
 */
#include "catalog/objects.h"

#include "catalog/names.h"
#include "jet/value_text.h"

#include <algorithm>

namespace jet::detail {

bool catalog_object::is_system_table() const
{
    return (flags & object_flags_system) != 0
        || (name && name->size() >= 4 && names_equal(std::string_view(*name).substr(0, 4), "MSys"));
}

std::optional<std::size_t> catalog::column(std::string_view name) const
{
    for (std::size_t i = 0; i < def_->columns.size(); ++i)
        if (names_equal(def_->columns[i].name, name))
            return i;
    return std::nullopt;
}

// The definition is stored before anything else because column() looks names up in it. A missing
// ParentId column is accepted and leaves every parent_id empty; the four others are required.
catalog catalog::read(const reading::page_source& src, std::shared_ptr<const reading::table_definition> def,
                      row_source& rows)
{
    catalog c;
    c.def_ = std::move(def);
    const auto needed = [&](std::string_view name) {
        const auto i = c.column(name);
        if (!i)
            src.damaged(catalog_tdef_page, 0, "the catalog has no column \"" + std::string(name) + "\"");
        return *i;
    };
    const std::size_t id = needed("Id"), name = needed("Name"), type = needed("Type"), flags = needed("Flags");
    const std::optional<std::size_t> parent = c.column("ParentId");
    const auto integer = [&](std::size_t col) -> std::optional<std::int32_t> {
        const value_view v = rows.value(col);
        return v.null ? std::nullopt : std::optional<std::int32_t>(static_cast<std::int32_t>(v.integer));
    };
    // Copies the bytes, since the view lasts only until the next call of rows.next().
    const auto text = [&](std::size_t col) -> std::optional<std::string> {
        const value_view v = rows.value(col);
        return v.null ? std::nullopt : std::optional<std::string>(std::string(v.bytes));
    };
    while (rows.next()) {
        catalog_object o;
        o.id = integer(id);
        o.name = text(name);
        o.type = integer(type);
        o.flags = static_cast<std::uint32_t>(integer(flags).value_or(0));
        if (parent)
            o.parent_id = integer(*parent);
        o.row_page = rows.row_page();
        c.objects_.push_back(std::move(o));
    }
    return c;
}

// The reference stays good when other columns are cached later, as std::map does not move its
// elements.
const catalog::column_values& catalog::values_of(std::size_t column, row_source& rows) const
{
    read_values({&column, 1}, rows);
    return values_.at(column);
}

// Drops columns already cached and repeats: asked for {3, 3, 5} with 5 cached, it reads only 3. If
// nothing is left, rows is not touched; otherwise it must stand before the first row.
void catalog::read_values(std::span<const std::size_t> columns, row_source& rows) const
{
    std::vector<std::size_t> wanted;
    for (const std::size_t c : columns)
        if (!values_.contains(c) && std::find(wanted.begin(), wanted.end(), c) == wanted.end())
            wanted.push_back(c);
    if (wanted.empty())
        return;
    std::vector<column_values> out(wanted.size());
    for (column_values& o : out)
        o.reserve(objects_.size());
    for (std::size_t row = 0; rows.next() && row < objects_.size(); ++row)
        for (std::size_t j = 0; j < wanted.size(); ++j) {
            const value_view v = rows.value(wanted[j]);
            if (v.null)
                out[j].emplace_back();
            else if (kind_of(v.type).storage == column_storage::bytes)
                out[j].emplace_back(std::string(v.bytes));
            else
                append_text(out[j].emplace_back().emplace(), v);
        }
    // Pads a short pass with nullopt so that each cached column has one value per object. Caching
    // waits until the pass is over, so an exception during it leaves no partly read column behind.
    for (std::size_t j = 0; j < wanted.size(); ++j) {
        out[j].resize(objects_.size());
        values_.emplace(wanted[j], std::move(out[j]));
    }
}

const catalog_object* catalog::find_table(std::string_view name) const
{
    for (const catalog_object& o : objects_)
        if (o.is_table() && names_equal(*o.name, name))
            return &o;
    return nullptr;
}

// The id must come without its high byte, as it is compared with masked_id(). is_table() keeps out
// rows with no id, whose masked id reads as 0.
const catalog_object* catalog::table_by_id(std::uint32_t id) const
{
    for (const catalog_object& o : objects_)
        if (o.is_table() && o.masked_id() == id)
            return &o;
    return nullptr;
}

} // namespace jet::detail
