#include "table_shapes.h"

#include <algorithm>

namespace test_support {

jet::column_def decimal_column(std::string name, std::uint8_t precision, std::uint8_t scale)
{
    jet::column_def c{std::move(name), jet::column_type::decimal};
    c.precision = precision;
    c.scale = scale;
    return c;
}

jet::table_def every_type_table(std::string name, jet::file_format format)
{
    using jet::column_type;
    jet::table_def t{std::move(name),
                     {{"flag", column_type::boolean},
                      {"small", column_type::byte},
                      {"medium", column_type::integer},
                      {"big", column_type::long_integer},
                      {"money", column_type::currency},
                      {"single", column_type::single_float},
                      {"real", column_type::double_float},
                      {"stamp", column_type::date_time},
                      {"raw", column_type::binary, 100},
                      {"label", column_type::text, 255},
                      {"blob", column_type::ole},
                      {"note", column_type::memo},
                      {"guid", column_type::replication_id}}};
    if (format != jet::file_format::jet3) {
        t.columns.push_back(decimal_column("amount", 18, 4));
        t.columns.push_back(decimal_column("huge", 28, 0));
    }
    return t;
}

void write_shape(const std::filesystem::path& path, const shape& s)
{
    jet::database_writer w(path, s.options);
    std::vector<std::size_t> ids;
    for (const auto& t : s.tables)
        ids.push_back(w.add_table(t.def));
    if (s.interleave) {
        std::size_t most = 0;
        for (const auto& t : s.tables)
            most = std::max(most, t.rows.size());
        for (std::size_t r = 0; r < most; ++r)
            for (std::size_t t = 0; t < s.tables.size(); ++t)
                if (r < s.tables[t].rows.size())
                    w.add_row(ids[t], s.tables[t].rows[r]);
    } else {
        for (std::size_t t = 0; t < s.tables.size(); ++t)
            for (const auto& r : s.tables[t].rows)
                w.add_row(ids[t], r);
    }
    w.finish();
}

std::string repeat(std::string_view unit, std::size_t times)
{
    std::string s;
    s.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        s += unit;
    return s;
}

} // namespace test_support
