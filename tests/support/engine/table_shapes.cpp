/*
 * Builds test databases in memory as shapes, and write_shape puts one into a file. The cells of a
 * row are matched to the columns by position alone, so a column added, removed or moved in a
 * definition needs the same change in its rows. Many values sit at the edge of a type or a rule,
 * and the references between tables are computed from row numbers, so the formulas on both sides
 * have to agree.
 */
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
    // The decimals go last, so the columns before them have the same positions in both formats.
    if (format != jet::file_format::jet3) {
        t.columns.push_back(decimal_column("amount", 18, 4));
        t.columns.push_back(decimal_column("huge", 28, 0));
    }
    return t;
}

shape every_type_shape(std::string raw, std::string label)
{
    shape s;
    table_rows t{every_type_table("every type"), {}};
    // The cells follow the column order of every_type_table. The integers are at limits of their
    // types, and Currency is given as a whole number of ten-thousandths. The two bytes of blob
    // need their explicit length, since a string made from the literal alone would end at the zero
    // byte. Decimals are passed as text, the first with 14 digits before the point and 4 after it,
    // which fills Decimal 18,4.
    t.rows.push_back({std::int64_t{1}, std::int64_t{255}, std::int64_t{-32768}, std::int64_t{2147483647},
                      std::int64_t{922337203685477580}, 1.5, 0.1, -657434.5, std::move(raw), std::move(label),
                      std::string("\x00\x7f", 2), repeat("x", 250000), std::string(16, '\x5a'),
                      std::string("-12345678901234.5678"), std::string("9999999999999999999999999999")});
    // The row of NULLs takes its length from the definition, so it still fits when a column is
    // added; the row above does not.
    t.rows.emplace_back(t.def.columns.size(), jet::cell{std::monostate{}});
    s.tables.push_back(std::move(t));
    return s;
}

void write_shape(const std::filesystem::path& path, const shape& s)
{
    jet::database_writer w(path, s.options);
    // Every table is declared before the first row is added, and ids[t] belongs to s.tables[t].
    std::vector<std::size_t> ids;
    for (const auto& t : s.tables)
        ids.push_back(w.add_table(t.def));
    if (s.interleave) {
        // Runs to the length of the longest table and skips those that have run out: tables of 2
        // and 3 rows are written as A1 B1 A2 B2 B3.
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
    // The customer number b % 5 + 1 stays within the 1 to 5 of Kunden. Order 7, for example, gets
    // the year 2021, customer 3, "ja" and "Größe 7"; every fourth order has NULL in the last
    // column.
    for (i b = 1; b <= 12; ++b)
        bestellungen.rows.push_back({b, i{2020} + b % 3, b % 5 + 1, std::string(b % 2 ? "ja" : "nein"),
                                     b % 4 ? jet::cell{std::string("Größe ") + std::to_string(b)} : jet::cell{}});
    table_rows posten{{"Posten",
                       {{"Nr", column_type::long_integer},
                        {"Bestellung", column_type::long_integer},
                        {"Jahr", column_type::long_integer}}},
                      {}};
    // The year is computed from b by the same formula as in Bestellungen, so the pair of number
    // and year exists there: p = 30 gives order 7 and 2021. The item numbers start at 101, outside
    // the customer numbers, so "Hinweis" finds no match.
    for (i p = 1; p <= 30; ++p) {
        const i b = p % 12 + 1;
        posten.rows.push_back({p + 100, b, i{2020} + b % 3});
    }
    // With NULL in both referring columns this item points to no order and breaks no relation.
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
    // count is the number of column pairs in the relation and index the place of this pair, from
    // 0. The referring side comes before the referenced one.
    const auto relate = [&](i count, i bits, i index, std::string column, std::string table, std::string ref_column,
                            std::string ref_table, std::string name) {
        relations.rows.push_back({count, bits, index, column, table, ref_column, ref_table, name});
    };
    relate(1, 0x1100, 0, "Kunden-Nr", "Bestellungen", "Kunden-Nr", "Kunden", "KundenBestellungen");
    // The two rows of this relation share its name and stand in reverse, index 1 before 0, so the
    // order of the key columns has to come from the index and not from the order of the rows.
    relate(2, 0x2000, 1, "Jahr", "Posten", "Jahr", "Bestellungen", "BestellungenPosten");
    relate(2, 0x2000, 0, "Bestellung", "Posten", "Nr", "Bestellungen", "BestellungenPosten");
    relate(1, 0x0002, 0, "Nr", "Posten", "Kunden-Nr", "Kunden", "Hinweis");
    s.tables = {std::move(kunden), std::move(bestellungen), std::move(posten), std::move(relations)};
    return s;
}

// The value goes into bytes, whatever type is given; flag_property fills integer instead.
jet::property text_property(std::string name, std::string value, jet::column_type type)
{
    jet::property p;
    p.name = std::move(name);
    p.type = type;
    p.bytes = std::move(value);
    return p;
}

jet::property flag_property(std::string name, bool value)
{
    jet::property p;
    p.name = std::move(name);
    p.type = jet::column_type::boolean;
    p.integer = value;
    return p;
}

shape rules_shape(jet::file_format format)
{
    using jet::column_type;
    using i = std::int64_t;
    // Descriptions, captions and default values are stored as memo, rules and their messages as
    // text, the default type of text_property.
    const auto memo = column_type::memo;
    shape s;
    s.options.format = format;
    jet::table_def t{"Regeln", {}};
    t.properties = {text_property("Description", "Bestellungen mit Regeln", memo),
                    text_property("ValidationRule", "[Menge]<=10 Or [Preis]<100"),
                    text_property("ValidationText", "Große Mengen nur billig")};
    jet::column_def nr{"Nr", column_type::long_integer};
    nr.auto_number = true;
    nr.properties = {text_property("Description", "Die Nummer", memo)};
    // A default value is an expression, so a text default keeps its own double quotes inside the
    // property.
    jet::column_def kunde{"Kunde", column_type::text, 40};
    kunde.properties = {flag_property("Required", true),
                        text_property("Description", "Wer bestellt; it's \"quoted\"", memo),
                        text_property("Caption", "Kunde", memo), text_property("DefaultValue", "\"unbekannt\"", memo)};
    jet::column_def menge{"Menge", column_type::integer};
    menge.properties = {text_property("DefaultValue", "1", memo), text_property("ValidationRule", ">0 And <=1000"),
                        text_property("ValidationText", "1 bis 1000")};
    jet::column_def preis{"Preis", column_type::currency};
    preis.properties = {text_property("DefaultValue", "0", memo),
                        text_property("ValidationRule", "Between 0 And 9999.99")};
    jet::column_def status{"Status", column_type::text, 10};
    status.properties = {text_property("DefaultValue", "\"neu\"", memo),
                         text_property("ValidationRule", "In (\"neu\",\"alt\") Or Is Null")};
    jet::column_def code{"Code", column_type::text, 5};
    code.properties = {text_property("ValidationRule", "Like \"A*\"")};
    jet::column_def datum{"Datum", column_type::date_time};
    datum.properties = {text_property("DefaultValue", "Now()", memo),
                        text_property("ValidationRule", ">=#1/1/2000#")};
    jet::column_def notiz{"Notiz", memo};
    notiz.properties = {text_property("ValidationRule", "Len([Notiz])<100"),
                        text_property("Description", "Freitext", memo)};
    jet::column_def bezahlt{"Bezahlt", column_type::boolean};
    bezahlt.properties = {text_property("DefaultValue", "No", memo)};
    t.columns = {nr, kunde, menge, preis, status, code, datum, notiz, bezahlt};
    // 2021-03-04 05:06:07 as days since 1899-12-30.
    const double day = 44259.0 + (5 * 3600 + 6 * 60 + 7) / 86400.0;
    // This copies t, so its columns and properties have to be complete by now.
    table_rows rows{t, {}};
    // Preis is in ten-thousandths: 125000 is 12.50.
    rows.rows.push_back({i{1}, std::string("Anna"), i{3}, i{125000}, std::string("neu"), std::string("A1"), day,
                         std::string("erste"), i{1}});
    // Menge is at the upper limit of its own rule and above the 10 of the table rule, which
    // therefore holds only because the price of 99.00 is below 100.
    rows.rows.push_back({i{2}, std::string("Bernd"), i{1000}, i{990000}, std::string("alt"), std::string("AB"), day,
                         jet::cell{}, i{0}});
    // The NULL in Status is let through by the "Or Is Null" of its rule.
    rows.rows.push_back({i{3}, std::string("O'Brien"), i{5}, i{0}, jet::cell{}, jet::cell{}, jet::cell{}, jet::cell{},
                         i{0}});
    // The Code "A" still matches "A*", as the star also stands for no characters.
    rows.rows.push_back({i{7}, std::string("Alt"), i{0}, i{10000}, std::string("alt"), std::string("A"), day,
                         std::string("vor der Regel"), i{1}});
    s.tables.push_back(std::move(rows));
    return s;
}

shape milliseconds_shape()
{
    const double second = 1.0 / 86400;
    shape s;
    table_rows t{{"D", {{"n", jet::column_type::long_integer}, {"at", jet::column_type::date_time}}}, {}};
    // The time is 32977.66 seconds, which a double cannot hold exactly, so cutting off instead of
    // rounding could give 659 milliseconds.
    t.rows.push_back({std::int64_t{1}, 45351.0 + (9 * 3600 + 9 * 60 + 37.660) * second});
    t.rows.push_back({std::int64_t{2}, 45351.0 + 33000 * second});
    // This is 23:59:59.9996; rounding has to carry through seconds, minutes and hours into the
    // day, and from the leap day into March.
    t.rows.push_back({std::int64_t{3}, 45351.0 + (86399 + 0.9996) * second});
    s.tables.push_back(std::move(t));
    return s;
}

std::string repeat(std::string_view unit, std::size_t times)
{
    std::string s;
    // Reserves the full length at once, as the results can be long; an empty unit or zero times
    // gives an empty string.
    s.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        s += unit;
    return s;
}

} // namespace test_support
