#pragma once

#include "jet/options.h"
#include "write/file.h"
#include "write/plan.h"
#include "write/row.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail {

// Places what the writer stores on the pages of the file: each row and its
// long values as they come, and at the end the usage maps, the table
// definitions and the header page. Page 0 is the header, page 1 the usage
// maps, page 2 the catalog's definition; the rest are handed out in order.
class page_layout {
public:
    page_layout(output_file& file, const write_format& fmt);

    std::uint32_t alloc_page();

    // Gives every table its definition pages, before any data page, so that
    // each data page can name its table's definition page. tables[0] is the
    // catalog, whose definition starts on page 2.
    void reserve_definitions(std::vector<std::unique_ptr<table_plan>>& tables);

    // The row just encoded: its long values go to the column's LVAL pages,
    // their pointers into the row, then the row to the table's current page.
    void store_row(table_plan& table, row_encoder& encoder);
    // Writes the pages still being filled.
    void close_pages(table_plan& table);

    // The maps of every table and long value column and the file's own,
    // with their rows on page 1 and the pages after it.
    void write_usage_maps(std::vector<std::unique_ptr<table_plan>>& tables);
    void write_definition(const table_plan& table);
    void write_header_page(const create_options& options, double created, std::u16string_view password);

private:
    [[noreturn]] void fail(const std::string& what) const { file_.fail(what); }
    std::uint32_t put_lval(column_plan& c, std::span<const std::uint8_t> record);
    std::uint32_t put_lval_chain(column_plan& c, std::span<const std::uint8_t> data);
    std::uint32_t bits_per_map_page() const;
    void plan_map(usage_map& m, std::vector<std::uint32_t> pages);
    std::vector<std::uint8_t> map_row(const usage_map& m) const;
    void write_bitmap_pages(const usage_map& m);

    output_file& file_;
    const write_format& fmt_;
    std::uint32_t next_page_ = 3;
    std::uint32_t max_pages_ = 0;
    usage_map global_;
    std::vector<std::uint8_t> chain_record_;
};

} // namespace jet::detail
