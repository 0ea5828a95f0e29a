/*
 * Builds small databases for tests: rows, either given or generated from their position, are
 * paired with a table definition, and write_shape puts both into a file at the given path.
 */
#include "fixtures.h"

#include "table_shapes.h"

#include <QFile>

namespace test_support {

std::vector<msg_row> sample_rows()
{
    return {
        {1, 100, "你好，世界"},
        {2, -7, "hello"},
        {3, 2147483647, "连接成功！"},
        {4, 0, ""},
        {5, 42, "mixed 混合 text; with = and \"quotes\""},
    };
}

void write_msg_table(const std::filesystem::path& path, const std::vector<msg_row>& rows,
                     const jet::create_options& options)
{
    test_support::table_rows t{{"T_MSG",
                                {{"id", jet::column_type::long_integer},
                                 {"num", jet::column_type::long_integer},
                                 {"msg", jet::column_type::text, 255}}},
                               {}};
    for (const auto& r : rows)
        t.rows.push_back({r.id, r.num, r.msg});
    test_support::write_shape(path, {options, {t}});
}

void write_table(const std::filesystem::path& path, const std::string& table,
                 const std::vector<std::string>& columns, int rows)
{
    // The column name alone decides the type, and both the definition and the cells ask here, so a
    // cell's kind cannot differ from its column's. The prefix is case-sensitive.
    auto is_text = [](const std::string& name) { return name.rfind("msg", 0) == 0 || name.rfind("text", 0) == 0; };
    jet::table_def def{table, {}};
    for (const auto& c : columns)
        def.columns.push_back({c, is_text(c) ? jet::column_type::text : jet::column_type::long_integer, 255});
    test_support::table_rows t{def, {}};
    for (int i = 0; i < rows; ++i) {
        test_support::row cells;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Row 2 gets 21 or "r2c1" in column 1. Integers are unique only within ten columns:
            // row 0, column 10 and row 1, column 0 both hold 10. The text form has no such
            // overlap.
            if (is_text(columns[c]))
                cells.emplace_back("r" + std::to_string(i) + "c" + std::to_string(c));
            else
                cells.emplace_back(static_cast<std::int64_t>(i * 10 + static_cast<int>(c)));
        }
        t.rows.push_back(std::move(cells));
    }
    test_support::write_shape(path, {{}, {t}});
}

std::filesystem::path to_path(const QString& s)
{
    return std::filesystem::path(QFile::encodeName(s).toStdString());
}

} // namespace test_support
