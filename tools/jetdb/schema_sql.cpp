#include "schema_sql.h"

#include "jet/names.h"

#include <algorithm>

namespace jetdb {
namespace {

bool is_binary(jet::column_type t)
{
    return t == jet::column_type::binary || t == jet::column_type::ole;
}

const jet::index_def* primary_key(const table_schema& t)
{
    for (const auto& x : t.indexes)
        if (x.primary_key)
            return &x;
    return nullptr;
}

const table_schema* find_table(const database_schema& s, std::string_view name)
{
    for (const auto& t : s.tables)
        if (jet::names_equal(t.name, name))
            return &t;
    return nullptr;
}

// Whether a primary key or unique index of t covers exactly these columns,
// as SQL needs of the columns a foreign key refers to.
bool has_unique_key(const table_schema& t, const std::vector<std::string>& columns)
{
    for (const auto& x : t.indexes) {
        if (!(x.primary_key || x.unique) || x.columns.size() != columns.size())
            continue;
        const bool same = std::all_of(columns.begin(), columns.end(), [&](const std::string& c) {
            return std::any_of(x.columns.begin(), x.columns.end(),
                               [&](const jet::index_column& k) { return jet::names_equal(k.name, c); });
        });
        if (same)
            return true;
    }
    return false;
}

std::string column_list(const std::vector<std::string>& names)
{
    std::string out = "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += quote_name(names[i]);
    }
    return out + ")";
}

std::string key_names(const jet::index_def& x)
{
    std::vector<std::string> names;
    for (const auto& c : x.columns)
        names.push_back(c.name);
    return column_list(names);
}

std::string actions(const jet::relationship& r)
{
    std::string out;
    if (r.cascade_updates)
        out += " ON UPDATE CASCADE";
    if (r.cascade_deletes)
        out += " ON DELETE CASCADE";
    else if (r.cascade_null)
        out += " ON DELETE SET NULL";
    return out;
}

} // namespace

database_schema read_schema(const jet::database& db)
{
    database_schema s;
    for (const std::string& name : db.table_names()) {
        table_schema t;
        t.name = name;
        t.columns = db.table_columns(name);
        t.indexes = db.table_indexes(name);
        t.not_null = db.required_columns(name);
        const jet::index_def* pk = primary_key(t);
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            if (t.columns[i].type == jet::column_type::boolean)
                t.not_null[i] = true;
            if (pk)
                for (const auto& k : pk->columns)
                    if (jet::names_equal(k.name, t.columns[i].name))
                        t.not_null[i] = true;
        }
        s.tables.push_back(std::move(t));
    }
    // The items' tables, named after their table and column unless that
    // name is taken.
    const auto taken = [&](const std::string& name) {
        for (const auto& t : s.tables) {
            if (jet::names_equal(t.name, name))
                return true;
            for (const auto& c : t.complex)
                if (jet::names_equal(c.name, name))
                    return true;
        }
        return false;
    };
    for (auto& t : s.tables) {
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            if (t.columns[i].type != jet::column_type::complex)
                continue;
            std::string name = t.name + "_" + t.columns[i].name;
            for (int n = 2; taken(name); ++n)
                name = t.name + "_" + t.columns[i].name + "_" + std::to_string(n);
            t.complex.push_back({i, std::move(name), db.complex_column(t.name, t.columns[i].name)});
        }
    }
    s.relationships = db.relationships();
    return s;
}

std::string quote_name(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string column_type_sql(const jet::column& c, sql_dialect d)
{
    using jet::column_type;
    const bool pg = d == sql_dialect::postgres;
    switch (c.type) {
    case column_type::boolean: return pg ? "boolean" : "INTEGER";
    case column_type::byte:
    case column_type::integer: return pg ? "smallint" : "INTEGER";
    case column_type::long_integer: return pg ? "integer" : "INTEGER";
    case column_type::big_int: return pg ? "bigint" : "INTEGER";
    // The key of the row's items; jetdb sqlite puts the items in a table
    // of their own.
    case column_type::complex: return pg ? "jsonb" : "INTEGER";
    // SQLite's NUMERIC affinity would turn 19 digits into a double; as
    // TEXT the exact decimal stays as Access holds it.
    case column_type::currency: return pg ? "numeric(19,4)" : "TEXT";
    case column_type::decimal:
        return pg ? "numeric(" + std::to_string(std::max<int>(c.precision, 1)) + "," + std::to_string(c.scale) + ")"
                  : "TEXT";
    case column_type::single_float: return pg ? "real" : "REAL";
    case column_type::double_float: return pg ? "double precision" : "REAL";
    case column_type::date_time: return pg ? "timestamp" : "TEXT";
    // Its text, to 100 ns: PostgreSQL's timestamp would cut it to 1 us.
    case column_type::date_time_ext: return pg ? "text" : "TEXT";
    case column_type::binary:
    case column_type::ole: return pg ? "bytea" : "BLOB";
    case column_type::replication_id: return pg ? "uuid" : "TEXT";
    case column_type::text:
    case column_type::memo: return pg ? "text" : "TEXT";
    }
    return pg ? "text" : "TEXT";
}

schema_sql make_schema_sql(const database_schema& s, sql_dialect d)
{
    const bool pg = d == sql_dialect::postgres;
    schema_sql out;
    std::vector<std::string> unique_indexes, plain_indexes, foreign_keys, conversions;

    // The relationships SQL can hold, by the table that refers.
    std::vector<std::vector<const jet::relationship*>> refers(s.tables.size());
    for (const auto& r : s.relationships) {
        const table_schema* child = find_table(s, r.table);
        const table_schema* parent = find_table(s, r.referenced_table);
        if (!child || !parent)
            continue;  // between system tables, which are not exported
        if (!r.enforced) {
            out.notes.push_back("relationship " + quote_name(r.name) + " (" + r.table + " -> " + r.referenced_table
                                + ") is not enforced by Access, so it is left out");
            continue;
        }
        if (r.columns.empty() || r.columns.size() != r.referenced_columns.size())
            continue;
        // Access enforces it only over a unique index of the referenced
        // side; a file without one (a writer that keeps no indexes) gets it.
        if (!has_unique_key(*parent, r.referenced_columns))
            unique_indexes.push_back("CREATE UNIQUE INDEX " + quote_name(parent->name + "_" + r.name + "_key") + " ON "
                                     + quote_name(parent->name) + " " + column_list(r.referenced_columns));
        refers[static_cast<std::size_t>(child - s.tables.data())].push_back(&r);
    }

    for (std::size_t ti = 0; ti < s.tables.size(); ++ti) {
        const table_schema& t = s.tables[ti];
        std::string sql = "CREATE TABLE " + quote_name(t.name) + " (";
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const jet::column& c = t.columns[i];
            sql += i ? ",\n    " : "\n    ";
            sql += quote_name(c.name) + " ";
            if (pg && is_binary(c.type)) {
                sql += "text";
                conversions.push_back("ALTER TABLE " + quote_name(t.name) + " ALTER COLUMN " + quote_name(c.name)
                                      + " TYPE bytea USING decode(" + quote_name(c.name) + ", 'hex')");
            } else {
                sql += column_type_sql(c, d);
            }
            if (i < t.not_null.size() && t.not_null[i])
                sql += " NOT NULL";
        }
        if (const jet::index_def* pk = primary_key(t))
            sql += ",\n    PRIMARY KEY " + key_names(*pk);
        for (const jet::relationship* r : refers[ti]) {
            const std::string fk = "FOREIGN KEY " + column_list(r->columns) + " REFERENCES "
                + quote_name(r->referenced_table) + " " + column_list(r->referenced_columns) + actions(*r);
            if (pg)
                foreign_keys.push_back("ALTER TABLE " + quote_name(t.name) + " ADD CONSTRAINT " + quote_name(r->name)
                                       + " " + fk);
            else
                sql += ",\n    " + fk;
        }
        sql += "\n)";
        out.tables.push_back(std::move(sql));

        if (!pg) {
            for (const complex_table& c : t.complex) {
                const std::string& key = t.columns[c.column].name;
                std::string items = "CREATE TABLE " + quote_name(c.name) + " (\n    " + quote_name(key)
                    + " INTEGER NOT NULL REFERENCES " + quote_name(t.name) + " (" + quote_name(key)
                    + ") ON UPDATE CASCADE ON DELETE CASCADE";
                // Each part's name starts with the key's and is longer, so
                // that no column name, Data or Value included, can take it.
                for (const jet::column& f : c.values.fields())
                    items += ",\n    " + quote_name(key + "_" + f.name) + " " + column_type_sql(f, d);
                items += "\n)";
                out.tables.push_back(std::move(items));
                // Each row's key is its own, so the parent's column can be
                // the unique key that the items refer to.
                if (!has_unique_key(t, {key}))
                    unique_indexes.push_back("CREATE UNIQUE INDEX " + quote_name(t.name + "_" + key + "_key") + " ON "
                                             + quote_name(t.name) + " (" + quote_name(key) + ")");
                plain_indexes.push_back("CREATE INDEX " + quote_name(c.name + "_" + key) + " ON " + quote_name(c.name)
                                        + " (" + quote_name(key) + ")");
            }
        }

        for (const auto& x : t.indexes) {
            if (x.primary_key || x.columns.empty() || (x.foreign_key && x.shared))
                continue;
            // jsonb cells are no keys: an index over a complex column is
            // one over its items' keys, which PostgreSQL does not get.
            if (pg && std::any_of(x.columns.begin(), x.columns.end(), [&](const jet::index_column& k) {
                    return std::any_of(t.columns.begin(), t.columns.end(), [&](const jet::column& c) {
                        return c.type == jet::column_type::complex && jet::names_equal(c.name, k.name);
                    });
                }))
                continue;
            std::string cols = "(";
            for (std::size_t k = 0; k < x.columns.size(); ++k) {
                if (k)
                    cols += ", ";
                cols += quote_name(x.columns[k].name);
                if (!x.columns[k].ascending)
                    cols += " DESC";
            }
            cols += ")";
            const std::string on = quote_name(t.name + "_" + x.name) + " ON " + quote_name(t.name) + " " + cols;
            if (x.unique)
                unique_indexes.push_back("CREATE UNIQUE INDEX " + on);
            else
                plain_indexes.push_back("CREATE INDEX " + on);
        }
    }
    for (auto* part : {&conversions, &unique_indexes, &plain_indexes, &foreign_keys})
        out.constraints.insert(out.constraints.end(), part->begin(), part->end());
    return out;
}

std::string schema_script(const schema_sql& sql, bool tables, bool constraints)
{
    std::string out;
    for (const auto& n : sql.notes)
        out += "-- " + n + "\n";
    if (!sql.notes.empty())
        out += "\n";
    if (tables)
        for (const auto& s : sql.tables)
            out += s + ";\n\n";
    if (constraints)
        for (const auto& s : sql.constraints)
            out += s + ";\n";
    return out;
}

} // namespace jetdb
