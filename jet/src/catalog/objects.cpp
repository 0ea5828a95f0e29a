#include "catalog/objects.h"

#include "catalog/names.h"
#include "jet/value_text.h"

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

const catalog::column_values& catalog::values_of(std::size_t column, row_source& rows) const
{
    if (const auto it = values_.find(column); it != values_.end())
        return it->second;
    column_values out;
    out.reserve(objects_.size());
    while (rows.next() && out.size() < objects_.size()) {
        const value_view v = rows.value(column);
        if (v.null)
            out.emplace_back();
        else if (kind_of(v.type).storage == column_storage::bytes)
            out.emplace_back(std::string(v.bytes));
        else
            append_text(out.emplace_back().emplace(), v);
    }
    out.resize(objects_.size());
    return values_.emplace(column, std::move(out)).first->second;
}

const catalog_object* catalog::find_table(std::string_view name) const
{
    for (const catalog_object& o : objects_)
        if (o.is_table() && names_equal(*o.name, name))
            return &o;
    return nullptr;
}

const catalog_object* catalog::table_by_id(std::uint32_t id) const
{
    for (const catalog_object& o : objects_)
        if (o.is_table() && o.masked_id() == id)
            return &o;
    return nullptr;
}

} // namespace jet::detail
