#pragma once

// Databases for the engine's tests, written by our own writer: a shape is
// the tables of one file and the rows that go into each.

#include "jet/writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

using row = std::vector<jet::cell>;

struct table_rows {
    jet::table_def def;
    std::vector<row> rows;
};

struct shape {
    jet::create_options options;
    std::vector<table_rows> tables;
    bool interleave = false;  // add rows to the tables in turn, not table after table
};

// One column of every type the writer takes, in this order: flag, small,
// medium, big, money, single, real, stamp, raw (Binary 100), label
// (Text 255), blob, note, guid, and for Jet 4 amount (Decimal 18,4) and
// huge (Decimal 28,0): Access 97 has no Decimal.
jet::table_def every_type_table(std::string name, jet::file_format format = jet::file_format::jet4);

// One table of every_type_table, "every type" (Jet 4), with two rows: a
// value of each type (raw and label as given) with a note of 250,000
// characters, and a row of NULLs.
shape every_type_shape(std::string raw, std::string label);

jet::column_def decimal_column(std::string name, std::uint8_t precision, std::uint8_t scale);

void write_shape(const std::filesystem::path& path, const shape& s);

// Three user tables whose names need quoting in SQL (a hyphen, a space,
// an umlaut, a double quote, a reserved word), and MSysRelationships, an
// ordinary table to the writer, relating them: "KundenBestellungen"
// (Bestellungen.Kunden-Nr to Kunden.Kunden-Nr, enforced, cascading updates
// and deletes), "BestellungenPosten" (Posten.Bestellung and Jahr to
// Bestellungen.Nr and Jahr, enforced, deletes setting NULL) and "Hinweis"
// (Posten.Nr to Kunden.Kunden-Nr, not enforced). The rows keep the
// enforced ones.
shape related_tables_shape();

jet::property text_property(std::string name, std::string value, jet::column_type type = jet::column_type::text);
jet::property flag_property(std::string name, bool value);

// One table, "Regeln", with the properties that SQL carries: an AutoNumber
// "Nr" (rows 1, 2, 3 and 7), a Description on the table and on columns
// (with quotes), DefaultValues (a text, numbers, Now(), No), and
// ValidationRules that translate (comparisons joined by And, Between, In
// with Or Is Null, Like, a date, a table rule over two columns) and one
// that does not (Len()). Row 7 breaks the rule on "Menge" (>0), as a row
// written before the rule was.
shape rules_shape(jet::file_format format = jet::file_format::jet4);

// One table, "D": n (Long Integer) and at (Date/Time), rows 1 at
// 2024-02-29 09:09:37.660, 2 at 09:10:00 that day, 3 a hair before
// midnight, which rounds to 2024-03-01 00:00:00.000 at milliseconds.
shape milliseconds_shape();

// The same text repeated.
std::string repeat(std::string_view unit, std::size_t times);

} // namespace test_support
