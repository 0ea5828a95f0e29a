#pragma once

// What an open database holds: the file's pages and the catalog read at
// open, and what the system tables say that is read once, when first asked
// for. Shared by the database, its tables and their cursors.

#include "catalog/complex_columns.h"
#include "catalog/objects.h"
#include "file/pages.h"
#include "jet/complex.h"
#include "jet/properties.h"
#include "jet/schema.h"
#include "read/cursor.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail {

// A cursor over one table as the catalog reads rows. At the end of the
// table it checks the rows read against the definition's count.
class cursor_rows final : public row_source {
public:
    cursor_rows(std::shared_ptr<void> keep_alive, reading::page_source& src,
                std::shared_ptr<const reading::table_definition> def)
        : cursor_(std::move(keep_alive), src, std::move(def))
    {
    }
    bool next() override
    {
        if (cursor_.next())
            return true;
        cursor_.check_row_count();
        return false;
    }
    value_view value(std::size_t column) override { return cursor_.value(column); }
    std::uint32_t row_page() const override { return cursor_.row_page(); }

private:
    cursor_impl cursor_;
};

struct database_impl {
    std::shared_ptr<reading::page_source> src;
    catalog objects;

    // The table of that name; throws jet::error (no_such_table) if none.
    const catalog_object& find(std::string_view name) const;
    // Its definition, checked to lie inside the file.
    std::shared_ptr<const reading::table_definition> definition(const catalog_object& table) const;
    // The rows of a table, for the catalog's readers.
    cursor_rows rows(std::shared_ptr<const reading::table_definition> def);

    // The property blob (LvProp) of an object of the catalog; empty if none.
    // The bytes stay in the catalog, which keeps what it reads.
    std::string_view properties(const catalog_object& object);
    // The rows of MSysComplexColumns, read on first use.
    const std::vector<complex_column_entry>& complex_columns();
    // The linked tables with their sources, read on first use.
    const std::vector<linked_table>& linked() const;

private:
    std::optional<std::vector<complex_column_entry>> complex_columns_;
    mutable std::optional<std::vector<linked_table>> linked_;
};

// What a jet::table holds.
struct table_impl {
    std::shared_ptr<database_impl> db;
    const catalog_object* object = nullptr;  // in db's catalog
    std::string name;
    std::shared_ptr<const reading::table_definition> def;
    std::optional<std::vector<index_def>> indexes;
    std::optional<table_properties> properties;
    std::optional<std::vector<bool>> required;
    std::vector<std::optional<complex_values>> complex;  // per column, once read

    complex_values read_complex(std::size_t column) const;
};

} // namespace jet::detail
