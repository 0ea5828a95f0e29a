/*
 * Turns a database's tables, indexes, relationships, defaults and rules into DDL for SQLite,
 * PostgreSQL or MySQL. read_schema first copies what is needed out of the open database.
 * make_schema_sql then builds two lists of statements, tables and constraints, so that rows can be
 * loaded between them, and schema_script joins the lists into text. SQLite gets its primary keys,
 * foreign keys and checks inside CREATE TABLE, while the others get them as ALTER TABLE
 * statements. A default or rule that does not translate becomes a note, printed as a comment at
 * the top.
 */
#include "schema_sql.h"

#include "output.h"

#include "jet/names.h"

#include <algorithm>

namespace jetdb {
namespace {

bool is_binary(jet::column_type t)
{
    return t == jet::column_type::binary || t == jet::column_type::ole;
}

// MySQL indexes a long column by a prefix of it only.
bool is_long(jet::column_type t)
{
    return t == jet::column_type::memo || t == jet::column_type::ole || t == jet::column_type::complex;
}

// An AutoNumber that counts; the flag also marks complex columns, whose
// keys Access numbers, and Replication IDs, which it draws at random.
bool is_identity(const jet::column& c)
{
    return c.auto_number && c.type == jet::column_type::long_integer;
}

// Points into t.indexes, so the result holds only while that vector is unchanged; null if the
// table has no primary key.
const jet::index_def* primary_key(const table_schema& t)
{
    for (const auto& x : t.indexes)
        if (x.primary_key)
            return &x;
    return nullptr;
}

// Must return a pointer into s.tables itself: make_schema_sql works out the table's index from it.
const table_schema* find_table(const database_schema& s, std::string_view name)
{
    for (const auto& t : s.tables)
        if (jet::names_equal(t.name, name))
            return &t;
    return nullptr;
}

const jet::column* find_column(const table_schema& t, std::string_view name)
{
    for (const auto& c : t.columns)
        if (jet::names_equal(c.name, name))
            return &c;
    return nullptr;
}

// Whether a primary key or unique index of t covers exactly these columns,
// as SQL needs of the columns a foreign key refers to.
bool has_unique_key(const table_schema& t, const std::vector<std::string>& columns)
{
    for (const auto& x : t.indexes) {
        // With equal counts and no name repeated, finding each wanted name in the index means the
        // two sets are the same in whatever order: (b, a) matches an index on (a, b), but not one
        // on (a, b, c).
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

// Names in an index or key; MySQL takes a prefix of a long column.
std::string column_list(const table_schema& t, const std::vector<std::string>& names, sql_dialect d,
                        const std::vector<bool>* descending = nullptr)
{
    std::string out = "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += quote_name(names[i]);
        const jet::column* c = find_column(t, names[i]);
        if (d == sql_dialect::mysql && c && is_long(c->type))
            out += "(255)";
        // descending, when given, runs parallel to names and must be at least as long.
        if (descending && (*descending)[i])
            out += " DESC";
    }
    return out + ")";
}

std::vector<std::string> key_names(const jet::index_def& x)
{
    std::vector<std::string> names;
    for (const auto& c : x.columns)
        names.push_back(c.name);
    return names;
}

std::string actions(const jet::relationship& r)
{
    std::string out;
    if (r.cascade_updates)
        out += " ON UPDATE CASCADE";
    // SQL takes one ON DELETE action, so a cascade wins when both flags are set.
    if (r.cascade_deletes)
        out += " ON DELETE CASCADE";
    else if (r.cascade_null)
        out += " ON DELETE SET NULL";
    return out;
}

// The first n characters of UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n)
{
    // Bytes of the form 10xxxxxx continue a character and are not counted. The loop stops at the
    // first byte of character n + 1, so no character is cut in half: for n = 1 and the bytes C3 A9
    // 61 it passes C3 and A9, stops at 61 and keeps two bytes.
    std::size_t i = 0;
    for (std::size_t chars = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n)
            break;
    return std::string(s.substr(0, i));
}

std::string text_of(const jet::property* p)
{
    // A missing property and one that is not text both read as empty, which the callers take as
    // not set.
    if (!p || (p->type != jet::column_type::text && p->type != jet::column_type::memo))
        return {};
    return p->bytes;
}

// A MySQL name: at most 64 characters.
std::string mysql_name(std::string_view name)
{
    return first_chars(name, 64);
}

} // namespace

// Counts the item tables of complex columns as well as the tables proper, so a name given to one
// of them is taken for the next.
bool names_a_table(const database_schema& s, std::string_view name)
{
    for (const auto& t : s.tables) {
        if (jet::names_equal(t.name, name))
            return true;
        for (const auto& c : t.complex)
            if (jet::names_equal(c.name, name))
                return true;
    }
    return false;
}

database_schema read_schema(const jet::database& db)
{
    database_schema s;
    s.jet3 = jet::is_jet3(db.format());
    s.linked = db.linked_tables();
    for (const std::string& name : db.table_names()) {
        const jet::table table = db.table(name);
        table_schema t;
        t.name = name;
        t.columns = table.columns();
        note_unknown_types(name, t.columns);
        t.indexes = table.indexes();
        t.properties = table.properties();
        // Starts from the columns marked as required; the loop below adds those that can hold no
        // null for other reasons. The vector runs parallel to t.columns.
        t.not_null = table.required_columns();
        // The table is kept because complex_column is called on it in the second pass.
        t.source = table;
        const jet::index_def* pk = primary_key(t);
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            // A Boolean is never NULL, but a calculated one may be.
            if (t.columns[i].type == jet::column_type::boolean && !t.columns[i].calculated)
                t.not_null[i] = true;
            // SQLite accepts NULL in most primary keys unless the column says NOT NULL, so the
            // key's columns are marked here for all dialects.
            if (pk)
                for (const auto& k : pk->columns)
                    if (jet::names_equal(k.name, t.columns[i].name))
                        t.not_null[i] = true;
        }
        s.tables.push_back(std::move(t));
    }
    // The items' tables, named after their table and column unless that
    // name is taken.
    const auto taken = [&](const std::string& name) { return names_a_table(s, name); };
    // A pass of its own, because a name can be judged free only once all tables are in s: a table
    // read later may hold it.
    for (auto& t : s.tables) {
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            if (t.columns[i].type != jet::column_type::complex)
                continue;
            std::string name = t.name + "_" + t.columns[i].name;
            // Table Orders with column Files gives Orders_Files, then Orders_Files_2 and
            // Orders_Files_3 while those are taken.
            for (int n = 2; taken(name); ++n)
                name = t.name + "_" + t.columns[i].name + "_" + std::to_string(n);
            t.complex.push_back({i, std::move(name), t.source->complex_column(t.columns[i].name)});
        }
    }
    s.relationships = db.relationships();
    return s;
}

// The column's size is in bytes: one a character in Jet 3, two in later formats, so size 100 means
// 100 or 50 characters. The floor of 1 matters because PostgreSQL refuses varchar(0).
std::size_t text_chars(const jet::column& c, bool jet3)
{
    return std::max<std::size_t>(jet3 ? c.size : c.size / 2, 1);
}

std::string column_type_sql(const jet::column& c, sql_dialect d, bool jet3)
{
    using jet::column_type;
    const bool pg = d == sql_dialect::postgres;
    if (d == sql_dialect::mysql) {
        switch (c.type) {
        case column_type::boolean: return "BOOLEAN";
        case column_type::byte: return "TINYINT UNSIGNED";
        case column_type::integer: return "SMALLINT";
        case column_type::long_integer: return "INT";
        case column_type::big_int: return "BIGINT";
        case column_type::complex: return "JSON";
        case column_type::currency: return "DECIMAL(19,4)";
        case column_type::decimal:
            // A calculated Decimal has no precision of its own: room for
            // 28 digits at any scale.
            if (c.calculated)
                return "DECIMAL(56,28)";
            return "DECIMAL(" + std::to_string(std::max<int>(c.precision, 1)) + "," + std::to_string(c.scale) + ")";
        case column_type::single_float: return "FLOAT";
        case column_type::double_float: return "DOUBLE";
        // Without the (3) MySQL would keep whole seconds only.
        case column_type::date_time: return "DATETIME(3)";
        case column_type::date_time_ext: return "VARCHAR(27)";
        case column_type::binary: return "VARBINARY(" + std::to_string(std::max<int>(c.size, 1)) + ")";
        case column_type::ole:
        case column_type::unknown: return "LONGBLOB";
        case column_type::replication_id: return "CHAR(38)";
        case column_type::text: return "VARCHAR(" + std::to_string(text_chars(c, jet3)) + ")";
        case column_type::memo: return "LONGTEXT";
        }
        // Reached only by a type value that has no case above.
        return "LONGBLOB";
    }
    switch (c.type) {
    case column_type::boolean: return pg ? "boolean" : "INTEGER";
    // PostgreSQL has no one-byte integer type, so Byte takes the next size up; SQLite stores
    // integers of any width as INTEGER.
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
        if (c.calculated)
            return pg ? "numeric" : "TEXT";
        // PostgreSQL refuses a precision of 0, hence the floor of 1.
        return pg ? "numeric(" + std::to_string(std::max<int>(c.precision, 1)) + "," + std::to_string(c.scale) + ")"
                  : "TEXT";
    case column_type::single_float: return pg ? "real" : "REAL";
    case column_type::double_float: return pg ? "double precision" : "REAL";
    case column_type::date_time: return pg ? "timestamp" : "TEXT";
    // Its text, to 100 ns: PostgreSQL's timestamp would cut it to 1 us.
    case column_type::date_time_ext: return pg ? "text" : "TEXT";
    case column_type::binary:
    case column_type::ole:
    case column_type::unknown: return pg ? "bytea" : "BLOB";
    case column_type::replication_id: return pg ? "uuid" : "TEXT";
    case column_type::text: return pg ? "varchar(" + std::to_string(text_chars(c, jet3)) + ")" : "TEXT";
    case column_type::memo: return pg ? "text" : "TEXT";
    }
    return pg ? "text" : "TEXT";
}

std::string linked_note(const jet::linked_table& l)
{
    return "linked table " + quote_name(l.name) + " is left out: its rows are in " + jet::linked_source(l);
}

// Works from s and options alone and never opens the file. Relationships are sorted by referring
// table first, then each table adds its CREATE TABLE to out.tables and the rest to the lists
// below, which are joined at the end.
schema_sql make_schema_sql(const database_schema& s, const schema_options& options)
{
    const sql_dialect d = options.dialect;
    const bool pg = d == sql_dialect::postgres;
    const bool my = d == sql_dialect::mysql;
    const bool lite = d == sql_dialect::sqlite;
    schema_sql out;
    // Separate lists, because the statements of all tables of one kind must run before those of
    // the next, whatever the order of the tables.
    std::vector<std::string> keys, identities, unique_indexes, plain_indexes, foreign_keys, conversions, checks;
    const auto note = [&](const std::string& table, const std::string* column, const std::string& what) {
        out.notes.push_back(quote_name(table) + (column ? "." + quote_name(*column) : "") + ": " + what);
    };

    // The relationships SQL can hold, by the table that refers.
    std::vector<std::vector<const jet::relationship*>> refers(s.tables.size());
    // Fills refers so that the table loop finds its own foreign keys by index. A relationship gets
    // that far only if both tables are known, it is enforced, and its column lists are of equal
    // length and not empty.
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
            unique_indexes.push_back("CREATE UNIQUE INDEX "
                                     + quote_name(my ? mysql_name(r.name + "_key") : parent->name + "_" + r.name + "_key")
                                     + " ON " + quote_name(parent->name) + " "
                                     + column_list(*parent, r.referenced_columns, d));
        // child points into s.tables, so the subtraction gives its index.
        refers[static_cast<std::size_t>(child - s.tables.data())].push_back(&r);
    }

    for (const jet::linked_table& l : s.linked)
        out.notes.push_back(linked_note(l));

    for (std::size_t ti = 0; ti < s.tables.size(); ++ti) {
        const table_schema& t = s.tables[ti];
        const std::string table = quote_name(t.name);
        const jet::index_def* pk = primary_key(t);
        std::vector<rule_column> rule_columns;
        for (const auto& c : t.columns)
            rule_columns.push_back({c.name, c.type});

        // SQLite numbers rows itself through a column that is its table's
        // whole INTEGER PRIMARY KEY: the AutoNumber, if it is the key or
        // the table has none.
        std::ptrdiff_t rowid_alias = -1;
        // A table keyed by an AutoNumber ID alone gets the alias, and so does one with an
        // AutoNumber and no key, which thereby gains one. A key of (ID, Line) leaves the alias at
        // -1, and the key is written as a clause of its own further down.
        if (lite)
            for (std::size_t i = 0; i < t.columns.size(); ++i)
                if (is_identity(t.columns[i])
                    && (!pk || (pk->columns.size() == 1 && jet::names_equal(pk->columns[0].name, t.columns[i].name))))
                    rowid_alias = static_cast<std::ptrdiff_t>(i);

        struct item {
            std::string sql, comment;
        };
        // MySQL holds at most 65,535 bytes of a row's VARCHARs (four a
        // character in utf8mb4); a table of more keeps its texts as TEXT.
        std::size_t varchar_bytes = 0;
        // Four bytes a character plus two for the length: a Text of 255 characters counts 1022. Of
        // those, 63 come to 64,386 and stay VARCHAR, while 64 come to 65,408 and turn the table
        // wide. Stopping at 65,000 leaves 535 bytes for the row's other columns.
        for (const auto& c : t.columns)
            if (c.type == jet::column_type::text)
                varchar_bytes += 4 * text_chars(c, s.jet3) + 2;
        const bool wide = my && varchar_bytes > 65000;
        if (wide)
            note(t.name, nullptr, "its Text columns are TEXT, not VARCHAR: MySQL holds no row of VARCHARs that long");
        std::vector<item> items, table_checks;
        std::vector<std::string> comments;  // PostgreSQL's, after its table
        // SQLite's in its CREATE TABLE; the others' after the data.
        const auto add_check = [&](const std::string& name, const std::string& cond) {
            // NOT VALID makes PostgreSQL apply the check to new and changed rows only, so rows
            // already loaded that break a rule do not make the statement fail.
            if (lite)
                table_checks.push_back({"CONSTRAINT " + quote_name(name) + " CHECK " + cond, {}});
            else
                checks.push_back("ALTER TABLE " + table + " ADD CONSTRAINT " + quote_name(name) + " CHECK " + cond
                                 + (pg ? " NOT VALID" : ""));
        };
        // Each column's definition is kept by index because MySQL's AUTO_INCREMENT step has to
        // state it again in full.
        std::vector<std::string> column_defs(t.columns.size());
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const jet::column& c = t.columns[i];
            std::string sql = quote_name(c.name) + " ";
            // The load brings such cells as hex digits, so the column starts as text and becomes
            // bytea by a conversion that runs after the data.
            if (pg && options.binary_as_hex && is_binary(c.type)) {
                sql += "text";
                conversions.push_back("ALTER TABLE " + table + " ALTER COLUMN " + quote_name(c.name)
                                      + " TYPE bytea USING decode(" + quote_name(c.name) + ", 'hex')");
            } else if (wide && c.type == jet::column_type::text) {
                sql += "TEXT";
            } else {
                sql += column_type_sql(c, d, s.jet3);
            }
            if (static_cast<std::ptrdiff_t>(i) == rowid_alias)
                sql += " PRIMARY KEY";
            // BY DEFAULT, not ALWAYS, lets the loaded rows bring their own numbers.
            if (pg && is_identity(c))
                sql += " GENERATED BY DEFAULT AS IDENTITY";
            if (i < t.not_null.size() && t.not_null[i])
                sql += " NOT NULL";
            std::string default_text = text_of(t.properties.find(i, "DefaultValue"));
            // Access stores No where a row gives a Boolean no value; the
            // column, NOT NULL, must do the same.
            if (default_text.empty() && c.type == jet::column_type::boolean && !c.calculated)
                default_text = "No";
            // PostgreSQL and MySQL refuse a default on a column that numbers itself, so an
            // AutoNumber's is passed over without a note.
            if (!default_text.empty() && !is_identity(c)) {
                if (const auto sql_default = default_sql(default_text, c.type, text_chars(c, s.jet3), d))
                    sql += " DEFAULT " + *sql_default;
                else
                    note(t.name, &c.name, "the default " + default_text + " is left out: it has no plain SQL form");
            }
            // Each dialect takes a description its own way: MySQL within the column definition, at
            // most 1024 characters; PostgreSQL as a statement after the table; SQLite, which has
            // no COMMENT, as a comment in the script beside the column.
            const std::string description = text_of(t.properties.find(i, "Description"));
            item it;
            if (my && !description.empty())
                sql += " COMMENT " + quote_literal(first_chars(description, 1024), d);
            else if (pg && !description.empty())
                comments.push_back("COMMENT ON COLUMN " + table + "." + quote_name(c.name) + " IS "
                                   + quote_literal(description, d));
            else if (lite && !description.empty())
                it.comment = comment_text(description);
            column_defs[i] = sql;
            it.sql = sql;
            items.push_back(std::move(it));

            const std::string rule = text_of(t.properties.find(i, "ValidationRule"));
            if (!rule.empty()) {
                // Access lets a column's rule leave out the column it is about, as in >0, so
                // check_sql is told which one that is. The table's rule has no such column and
                // passes null.
                const rule_column self{c.name, c.type};
                if (const auto cond = check_sql(rule, rule_columns, &self, d)) {
                    add_check(my ? mysql_name(c.name + "_rule") : t.name + "_" + c.name + "_rule", *cond);
                } else {
                    note(t.name, &c.name, "the validation rule " + rule + " is kept as this comment only: it does not translate into SQL");
                }
            }
        }
        const std::string table_rule = text_of(t.properties.find("ValidationRule"));
        if (!table_rule.empty()) {
            if (const auto cond = check_sql(table_rule, rule_columns, nullptr, d)) {
                add_check(my ? mysql_name(t.name + "_rule") : t.name + "_rule", *cond);
            } else {
                note(t.name, nullptr, "the validation rule " + table_rule + " is kept as this comment only: it does not translate into SQL");
            }
        }

        // With an alias the key already stands in the column's definition, and a table can have
        // only one.
        if (pk && rowid_alias < 0) {
            const std::string cols = column_list(t, key_names(*pk), d);
            if (lite)
                items.push_back({"PRIMARY KEY " + cols, {}});
            else
                keys.push_back("ALTER TABLE " + table + " ADD PRIMARY KEY " + cols);
        }
        for (const jet::relationship* r : refers[ti]) {
            // Never null: refers holds only relationships whose two tables were both found.
            const table_schema* parent = find_table(s, r->referenced_table);
            const std::string fk = "FOREIGN KEY " + column_list(t, r->columns, d) + " REFERENCES "
                + quote_name(r->referenced_table) + " " + column_list(*parent, r->referenced_columns, d) + actions(*r);
            // SQLite's ALTER TABLE cannot add a foreign key to an existing table, so it has to be
            // part of CREATE TABLE.
            if (lite)
                items.push_back({fk, {}});
            else
                foreign_keys.push_back("ALTER TABLE " + table + " ADD CONSTRAINT "
                                       + quote_name(my ? mysql_name(r->name) : r->name) + " " + fk);
        }

        // The checks go last because SQLite wants all column definitions before the first table
        // constraint. For the other dialects table_checks is empty.
        items.insert(items.end(), table_checks.begin(), table_checks.end());
        std::string sql = "CREATE TABLE " + table + " (";
        const std::string table_description = text_of(t.properties.find("Description"));
        if (lite && !table_description.empty())
            sql += " -- " + comment_text(table_description);
        for (std::size_t i = 0; i < items.size(); ++i) {
            sql += "\n    " + items[i].sql;
            // The comma has to come before the comment, which runs to the end of the line and
            // would swallow it.
            if (i + 1 < items.size())
                sql += ",";
            if (!items[i].comment.empty())
                sql += " -- " + items[i].comment;
        }
        sql += "\n)";
        if (my) {
            sql += " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
            if (!table_description.empty())
                sql += " COMMENT=" + quote_literal(first_chars(table_description, 2048), d);
        }
        out.tables.push_back(std::move(sql));
        // These statements follow directly on the CREATE TABLE they need, in the same list, so
        // they run before any rows are loaded.
        if (pg && !table_description.empty())
            out.tables.push_back("COMMENT ON TABLE " + table + " IS " + quote_literal(table_description, d));
        out.tables.insert(out.tables.end(), comments.begin(), comments.end());

        // AutoNumbers go on past the largest value there is.
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const jet::column& c = t.columns[i];
            if (!is_identity(c))
                continue;
            const std::string col = quote_name(c.name);
            if (pg) {
                // The final false makes the given number the next one handed out. A largest value
                // of 41 gives 42; an empty table gives 0 + 1 = 1; a largest value of -5 gives -4,
                // raised to 1. The cast to bigint keeps the + 1 from overflowing at 2147483647,
                // and least then holds the result to that limit. pg_get_serial_sequence parses its
                // first argument as an identifier, so the table goes in with its quotes, but takes
                // the column's name literally.
                identities.push_back("SELECT setval(pg_get_serial_sequence(" + quote_literal(table, d) + ", "
                                     + quote_literal(c.name, d) + "), least(greatest(coalesce(max(" + col
                                     + "), 0)::bigint + 1, 1), 2147483647), false) FROM " + table);
            } else if (my) {
                // MySQL numbers a column only once an index starts with it.
                const bool keyed = std::any_of(t.indexes.begin(), t.indexes.end(), [&](const jet::index_def& x) {
                    return (x.primary_key || !(x.foreign_key && x.shared)) && !x.columns.empty()
                        && jet::names_equal(x.columns[0].name, c.name);
                });
                if (!keyed)
                    identities.push_back("ALTER TABLE " + table + " ADD KEY " + quote_name(mysql_name(c.name + "_auto"))
                                         + " (" + col + ")");
                // MODIFY replaces the whole definition, so whatever is not stated again, the
                // comment included, would be lost. INT COMMENT 'key' becomes INT NOT NULL
                // AUTO_INCREMENT COMMENT 'key'.
                std::string def = column_defs[i];
                const std::size_t comment = def.find(" COMMENT ");
                const std::string tail = comment == std::string::npos ? "" : def.substr(comment);
                def = def.substr(0, comment);
                if (def.find(" NOT NULL") == std::string::npos)
                    def += " NOT NULL";
                identities.push_back("ALTER TABLE " + table + " MODIFY " + def + " AUTO_INCREMENT" + tail);
            }
        }

        if (lite) {
            for (const complex_table& c : t.complex) {
                // The items' first column repeats the name of the complex column and refers to it.
                // Orders_Files gets Files, then a column such as Files_Name for each field, and
                // the cascades make items follow their row when its key changes or the row is
                // deleted.
                const std::string& key = t.columns[c.column].name;
                std::string items_sql = "CREATE TABLE " + quote_name(c.name) + " (\n    " + quote_name(key)
                    + " INTEGER NOT NULL REFERENCES " + table + " (" + quote_name(key)
                    + ") ON UPDATE CASCADE ON DELETE CASCADE";
                // Each part's name starts with the key's and is longer, so
                // that no column name, Data or Value included, can take it.
                for (const jet::column& f : c.values.fields())
                    items_sql += ",\n    " + quote_name(key + "_" + f.name) + " " + column_type_sql(f, d);
                items_sql += "\n)";
                out.tables.push_back(std::move(items_sql));
                // Each row's key is its own, so the parent's column can be
                // the unique key that the items refer to.
                if (!has_unique_key(t, {key}))
                    unique_indexes.push_back("CREATE UNIQUE INDEX " + quote_name(t.name + "_" + key + "_key") + " ON "
                                             + table + " (" + quote_name(key) + ")");
                // SQLite does not index the referring side of a foreign key by itself; without
                // this, finding a row's items and each cascade would scan the whole table.
                plain_indexes.push_back("CREATE INDEX " + quote_name(c.name + "_" + key) + " ON " + quote_name(c.name)
                                        + " (" + quote_name(key) + ")");
            }
        }

        for (const auto& x : t.indexes) {
            // The primary key has been written already, and an index without columns has no SQL
            // form.
            if (x.primary_key || x.columns.empty() || (x.foreign_key && x.shared))
                continue;
            // JSON cells are no keys: an index over a complex column is
            // one over its items' keys, which PostgreSQL and MySQL do not get.
            if (!lite && std::any_of(x.columns.begin(), x.columns.end(), [&](const jet::index_column& k) {
                    const jet::column* c = find_column(t, k.name);
                    return c && c->type == jet::column_type::complex;
                }))
                continue;
            std::vector<bool> descending;
            for (const auto& k : x.columns)
                descending.push_back(!k.ascending);
            // SQLite and PostgreSQL keep index names unique across the whole schema, so the
            // table's name goes in front: index Name of table Clients becomes Clients_Name.
            // MySQL's need to be unique only within their table and are just cut to length.
            const std::string on = quote_name(my ? mysql_name(x.name) : t.name + "_" + x.name) + " ON " + table + " "
                + column_list(t, key_names(x), d, &descending);
            if (x.unique)
                unique_indexes.push_back("CREATE UNIQUE INDEX " + on);
            else
                plain_indexes.push_back("CREATE INDEX " + on);
        }
    }
    // The order counts. Conversions come first, so that keys and indexes are built on the final
    // column types. Primary keys and unique indexes precede the foreign keys, which can refer only
    // to columns that already have one.
    for (auto* part : {&conversions, &keys, &identities, &unique_indexes, &plain_indexes, &foreign_keys, &checks})
        out.constraints.insert(out.constraints.end(), part->begin(), part->end());
    return out;
}

std::string mysql_session_sql()
{
    // The rest of the script leans on these modes. ANSI_QUOTES lets double quotes enclose names,
    // and NO_BACKSLASH_ESCAPES keeps a backslash in a text as it is. The strict mode makes a value
    // that does not fit an error instead of changing it, and NO_AUTO_VALUE_ON_ZERO keeps a stored
    // 0 in an AUTO_INCREMENT column instead of giving it a new number. The last statement is run
    // by MariaDB only and is a plain comment to MySQL; it turns checks off for the session, so
    // that rows breaking a rule can still be loaded.
    return "SET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,"
           "NO_ENGINE_SUBSTITUTION';\n"
           "SET NAMES utf8mb4;\n"
           // InnoDB would refuse a table whose VARCHARs could, all full,
           // outgrow its page; it keeps the long ones off the page.
           "SET SESSION innodb_strict_mode = OFF;\n"
           "/*M!100201 SET SESSION check_constraint_checks = 0 */;\n";
}

// The two flags choose the halves, so a caller can write the tables, then the rows, then the
// constraints. Notes and MySQL's session settings are written whatever the flags, so each call
// that is given notes repeats them.
std::string schema_script(const schema_sql& sql, sql_dialect d, bool tables, bool constraints)
{
    std::string out;
    // A note holds names from the file: a line end in one would end the
    // comment and make the rest a statement.
    for (const auto& n : sql.notes)
        out += "-- " + comment_text(n) + "\n";
    if (!sql.notes.empty())
        out += "\n";
    if (d == sql_dialect::mysql)
        out += mysql_session_sql() + "\n";
    if (tables)
        for (const auto& s : sql.tables)
            out += s + ";\n\n";
    if (constraints) {
        for (const auto& s : sql.constraints)
            out += s + ";\n";
        // Views get no terminator here, unlike the statements above, so each must bring its own
        // semicolon and line end. make_schema_sql does not fill this list.
        for (const auto& s : sql.views)
            out += s;
    }
    return out;
}

} // namespace jetdb
