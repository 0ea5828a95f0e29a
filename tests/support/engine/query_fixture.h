#pragma once

// Files with saved queries, written by our writer: the tables, then an
// MSysQueries table with the rows of each query, as Access lays them out.

#include "jet/queries.h"
#include "jet/table_def.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct query_fixture {
    std::string name;
    std::uint32_t flags = 0;  // MSysObjects' Flags: the kind in bits 4 to 7
    std::vector<jet::query_row> rows;  // without the start and end rows, which are added
};

struct table_fixture {
    jet::table_def def;
    std::vector<std::vector<jet::cell>> rows;
};

// Throws jet::error as the writer does. Jet 3's MSysQueries has no LvExtra.
void write_query_file(const std::filesystem::path& path, const std::vector<table_fixture>& tables,
                      const std::vector<query_fixture>& queries, jet::file_format format = jet::file_format::jet4);

// A file of queries that become views, and of others that do not: Orders
// and a select query over it of each translated part (IIf, Nz, &, Left,
// Year, Format, Mid, Int, True, #date#, LIKE's * and _), one over another
// query (before it in the catalog), one naming no column, a parameter, a
// crosstab and an update query, and a form's own.
void write_views_file(const std::filesystem::path& path);
// Each view of that file and its rows, sorted, cells as text joined by "|"
// (NULL as "NULL").
std::vector<std::pair<std::string, std::vector<std::string>>> views_file_rows();

// A file whose select queries' names and texts come from the caller, to try
// the quoting of a script's views: Orders (Id 1 and 2); the query view,
// Orders.Id and the text as the column Said; broken, which names no
// column; and After, Orders.Id, which a server takes after broken.
void write_named_views_file(const std::filesystem::path& path, const std::string& view, const std::string& text,
                            const std::string& broken);

// A row of MSysQueries, shortly.
jet::query_row qrow(jet::query_attribute a, std::string name1 = {}, std::string name2 = {},
                    std::string expression = {}, std::optional<std::int32_t> flag = {},
                    std::optional<std::int32_t> extra = {});

} // namespace test_support
