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

shape related_tables_shape()
{
    using jet::column_type;
    using i = std::int64_t;
    shape s;
    table_rows kunden{{"Kunden", {{"Kunden-Nr", column_type::long_integer}, {"Name", column_type::text, 50}}}, {}};
    for (i k = 1; k <= 5; ++k)
        kunden.rows.push_back({k, "Kunde " + std::to_string(k)});
    table_rows bestellungen{{"Bestellungen",
                             {{"Nr", column_type::long_integer},
                              {"Jahr", column_type::long_integer},
                              {"Kunden-Nr", column_type::long_integer},
                              {"Select", column_type::text, 20},
                              {"Größe \"XL\"", column_type::text, 20}}},
                            {}};
    for (i b = 1; b <= 12; ++b)
        bestellungen.rows.push_back({b, i{2020} + b % 3, b % 5 + 1, std::string(b % 2 ? "ja" : "nein"),
                                     b % 4 ? jet::cell{std::string("Größe ") + std::to_string(b)} : jet::cell{}});
    table_rows posten{{"Posten",
                       {{"Nr", column_type::long_integer},
                        {"Bestellung", column_type::long_integer},
                        {"Jahr", column_type::long_integer}}},
                      {}};
    for (i p = 1; p <= 30; ++p) {
        const i b = p % 12 + 1;
        posten.rows.push_back({p + 100, b, i{2020} + b % 3});
    }
    posten.rows.push_back({i{200}, jet::cell{}, jet::cell{}});

    table_rows relations{{"MSysRelationships",
                          {{"ccolumn", column_type::long_integer},
                           {"grbit", column_type::long_integer},
                           {"icolumn", column_type::long_integer},
                           {"szColumn", column_type::text, 64},
                           {"szObject", column_type::text, 64},
                           {"szReferencedColumn", column_type::text, 64},
                           {"szReferencedObject", column_type::text, 64},
                           {"szRelationship", column_type::text, 64}}},
                         {}};
    const auto relate = [&](i count, i bits, i index, std::string column, std::string table, std::string ref_column,
                            std::string ref_table, std::string name) {
        relations.rows.push_back({count, bits, index, column, table, ref_column, ref_table, name});
    };
    relate(1, 0x1100, 0, "Kunden-Nr", "Bestellungen", "Kunden-Nr", "Kunden", "KundenBestellungen");
    relate(2, 0x2000, 1, "Jahr", "Posten", "Jahr", "Bestellungen", "BestellungenPosten");
    relate(2, 0x2000, 0, "Bestellung", "Posten", "Nr", "Bestellungen", "BestellungenPosten");
    relate(1, 0x0002, 0, "Nr", "Posten", "Kunden-Nr", "Kunden", "Hinweis");
    s.tables = {std::move(kunden), std::move(bestellungen), std::move(posten), std::move(relations)};
    return s;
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
