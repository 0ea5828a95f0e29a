#pragma once

// MSysObjects, the catalog of every object a file holds (tables, queries,
// linked tables, forms, the containers), read once at open and kept whole.

#include "catalog/definition.h"
#include "file/format.h"
#include "jet/types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail {

// The rows of one table, one at a time, as the catalog reads its system
// tables: the reader's cursor stands behind it.
class row_source {
public:
    virtual ~row_source() = default;
    // Moves to the next row; false at the end.
    virtual bool next() = 0;
    // A cell of the current row, valid until the next call of next().
    virtual value_view value(std::size_t column) = 0;
    // The page that holds the current row.
    virtual std::uint32_t row_page() const = 0;
};

// One row of MSysObjects, with the columns that name and place an object;
// the rest of the row (properties, a linked table's connection) is read
// when asked for, through catalog::values_of.
struct catalog_object {
    std::optional<std::int32_t> id;
    std::optional<std::int32_t> parent_id;
    std::optional<std::string> name;
    std::optional<std::int32_t> type;  // as stored; the low 7 bits are the object's kind
    std::uint32_t flags = 0;
    std::uint32_t row_page = 0;  // the page that holds the row

    // The id without its high byte: for a table, the page its definition starts on.
    std::uint32_t masked_id() const { return id ? static_cast<std::uint32_t>(*id) & object_id_page_mask : 0; }
    std::int32_t kind() const { return type ? *type & 0x7F : -1; }
    // A local table with a name and an id.
    bool is_table() const { return kind() == object_type_table && name && id; }
    // A table of the engine's own: flagged so, or named MSys...
    bool is_system_table() const;
};

// MSysObjects' rows in the order of the table, and its definition, for
// those who read more of a row than catalog_object keeps.
class catalog {
public:
    // Reads every row; throws (damaged) when a column the catalog needs is
    // missing.
    static catalog read(const reading::page_source& src, std::shared_ptr<const reading::table_definition> def,
                        row_source& rows);

    const std::vector<catalog_object>& objects() const { return objects_; }
    const reading::table_definition& definition() const { return *def_; }
    const std::shared_ptr<const reading::table_definition>& shared_definition() const { return def_; }
    // The column of MSysObjects of that name, if it has one.
    std::optional<std::size_t> column(std::string_view name) const;

    // One column of MSysObjects for every object, in objects()' order: the
    // bytes of a text, memo, binary or OLE value, the text of any other
    // (format_value's), nullopt for NULL. Read through rows, a fresh pass
    // over MSysObjects, the first time the column is asked for, and kept:
    // open reads none of the long values (LvProp, Connect...), so that
    // their damage stays with those who read them.
    using column_values = std::vector<std::optional<std::string>>;
    const column_values& values_of(std::size_t column, row_source& rows) const;
    // Reads those of the columns not read yet, in one pass through rows.
    void read_values(std::span<const std::size_t> columns, row_source& rows) const;

    // The first table of that name, case aside; nullptr if none.
    const catalog_object* find_table(std::string_view name) const;
    // The first table whose masked id is id; nullptr if none.
    const catalog_object* table_by_id(std::uint32_t id) const;

private:
    std::shared_ptr<const reading::table_definition> def_;
    std::vector<catalog_object> objects_;
    mutable std::map<std::size_t, column_values> values_;
};

} // namespace jet::detail
