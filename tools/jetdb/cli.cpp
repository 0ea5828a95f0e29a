/*
 * Reads jetdb's command line, runs the command it names and turns the outcome into an exit status.
 * Two tables drive it: option_table says how each option is spelled and what it sets, and
 * command_table which operands, options and handler each command has. parse() looks up the
 * command, builds getopt_long's list from its row and fills an invocation; run() calls the row's
 * handler, which passes the fields on to the function doing the work. The usage and the synopses
 * are made from the same tables. The password is moved out of the invocation on its way to the
 * file's opening.
 */
#include "cli.h"

#include "dump.h"
#include "extract.h"
#include "password.h"
#include "properties.h"
#include "queries_command.h"
#include "sqlite_export.h"

#include "jet/error.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <utility>

#include <getopt.h>
#include <unistd.h>

namespace jetdb {
namespace {

// What --help says after the usage.
constexpr std::string_view help_details =
    "\n"
    "A database protected by a password (Jet 3 and Jet 4), or encrypted (ACE),\n"
    "opens with its password: --password-file FILE reads it from the first\n"
    "line of FILE, without its line end; with neither option, jetdb asks for\n"
    "it on the terminal, without echo, when standard input is one. --password PW\n"
    "is for scripts: PW shows in the process list (ps) to every user of the\n"
    "machine.\n"
    "\n"
    "--code-page N reads the text of a Jet 3 file (Access 97 and before) in\n"
    "the Windows code page N instead of the one its header names, for a file\n"
    "whose header is wrong: 874 (Thai), 932 (Japanese), 936 (simplified\n"
    "Chinese), 949 (Korean), 950 (traditional Chinese) or 1250 to 1258. A code\n"
    "page outside these, given or in the header, is an error. Later formats\n"
    "hold their text as Unicode whatever N is.\n"
    "\n"
    "tables --system lists the system tables (MSys...) too, in catalog order;\n"
    "export reads any table by its name, a system table as well.\n"
    "tables --linked lists instead the tables linked to another file or to an\n"
    "ODBC source, one a line: the name, what holds the rows (access, odbc, or\n"
    "a file's driver such as Excel 8.0), the file's path or the ODBC\n"
    "connection string (its password, PWD=..., shown as ***) and the table's\n"
    "name there, separated by tabs. Their rows are not in FILE: export,\n"
    "indexes and extract of one fail, saying where they are; schema notes each\n"
    "in a comment and sqlite in the table access_linked_tables (name, kind,\n"
    "location, foreign_name, comment), so that neither fails.\n"
    "\n"
    "queries lists the saved queries in catalog order, one a line: the name, a\n"
    "tab and the kind (select, union, crosstab, append, update, delete,\n"
    "make-table, pass-through, data-definition); --system adds the forms' and\n"
    "reports' hidden record sources (~sq_...). queries FILE NAME prints the\n"
    "query's SQL as Access's SQL view shows it, ending with ';'; pass-through\n"
    "and data-definition queries as their stored text.\n"
    "\n"
    "make-demo writes about two dozen Chinese and English messages, or N rows\n"
    "(1 to 2147483647) that are the same for the same seed S (default 1). It\n"
    "does not replace an existing FILE unless given --force, and never one that\n"
    "is not a regular file (a folder, a symbolic link, a device, a FIFO or a\n"
    "socket).\n"
    "\n"
    "export writes a header line of column names, then one line per row, each\n"
    "ending in LF. A field holding a comma, a double quote, CR or LF is put in\n"
    "double quotes, with inner quotes doubled. NULL is an empty field; an empty\n"
    "text is \"\". Text is UTF-8. Integers are decimal; Boolean is 1 or 0;\n"
    "Currency has four decimals (12.3400); Single and Double take the shortest\n"
    "form that reads back as the same value; Date/Time is YYYY-MM-DD HH:MM:SS,\n"
    "to the nearest millisecond, with .fff after the seconds when it has a\n"
    "fraction of a second (a value outside the years 100 to 9999 is written as\n"
    "its number of days since 1899-12-30); Binary and OLE Object are upper-case\n"
    "hex; Replication ID is {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; Decimal is\n"
    "its decimal text; Large Number is an integer; Date/Time Extended is\n"
    "YYYY-MM-DD HH:MM:SS.fffffff, to 100 ns; a calculated column holds its\n"
    "stored result, as a column of the result's type (its ResultType); a\n"
    "column of a type code jetdb does not know holds its raw bytes in hex, as\n"
    "Binary does, after a notice on standard error that names the column and\n"
    "the code. A complex column (Access\n"
    "2007 and later: attachments, multi-valued fields, version history) holds\n"
    "in each field the JSON array of its items, as --format jsonl writes it.\n"
    "If the table turns out damaged part way, the rows read before the damage\n"
    "are written, the error is reported and the status is 1.\n"
    "export decodes and formats the rows on N threads (1 to 1024; default: as\n"
    "many as the processors it may run on); the output is the same for every N.\n"
    "\n"
    "export --format jsonl writes JSON Lines instead: no header, one JSON object\n"
    "per row, keyed by the column names in the table's order, each line ending\n"
    "in LF. NULL is null and Boolean true or false; Byte, Integer, Long\n"
    "Integer, Single and Double are numbers, except a Single or Double that is\n"
    "NaN or infinite, which JSON has no number for: the string \"NaN\",\n"
    "\"Infinity\" or \"-Infinity\". Currency, Decimal and Large Number are strings\n"
    "of their CSV text, so that no digit is lost; Date/Time, Date/Time Extended\n"
    "and Replication ID are strings of their CSV text; Text and Memo are\n"
    "strings; Binary and OLE Object are base64 strings. An attachment column\n"
    "is an array of {\"name\", \"type\", \"data\"} with the file's bytes in base64\n"
    "(and \"url\", \"timestamp\" and \"flags\" where the file has them), a\n"
    "multi-valued column an array of its values, a version history an array\n"
    "of {\"value\", \"modified\"}. Strings are UTF-8, with control characters\n"
    "escaped. The complex columns' items are read before the first row: damage\n"
    "in them leaves the output empty.\n"
    "\n"
    "indexes prints, per index, its name, its columns (\"DESC\" after one in\n"
    "descending order) and its flags, separated by tabs. The flags are words\n"
    "among primary-key, unique, required, ignore-nulls (NULL keys are left out\n"
    "of the index), foreign-key (kept by Access for a relationship) and shared\n"
    "(its entries are another index's). relations prints, per relationship of\n"
    "MSysRelationships, its name, the TABLE (COLUMNS) that refer, the TABLE\n"
    "(COLUMNS) referred to, and enforced or not-enforced with one-to-one,\n"
    "cascade-updates, cascade-deletes and cascade-null where they apply.\n"
    "\n"
    "properties prints what Access keeps of the user tables (or of TABLE) and\n"
    "their columns as JSON Lines, one object a property: {\"table\", \"column\",\n"
    "\"name\", \"value\"}, \"column\" null for the table's own; Description, Caption,\n"
    "DefaultValue, ValidationRule, ValidationText, Format, InputMask,\n"
    "AllowZeroLength, Required, RowSource, ResultType and the rest, each value\n"
    "as export --format jsonl writes a cell of its type.\n"
    "\n"
    "schema prints CREATE TABLE statements for the user tables with their\n"
    "primary keys, then their other indexes (unique ones as UNIQUE) and the\n"
    "relationships Access enforces as FOREIGN KEYs with their cascade rules.\n"
    "Names are in double quotes, inner quotes doubled (MySQL's script sets\n"
    "ANSI_QUOTES first). NOT NULL marks columns that Access requires, primary\n"
    "key columns and Boolean ones. Types:\n"
    "                  sqlite    postgres          mysql\n"
    "  Boolean         INTEGER   boolean           BOOLEAN\n"
    "  Byte            INTEGER   smallint          TINYINT UNSIGNED\n"
    "  Integer         INTEGER   smallint          SMALLINT\n"
    "  Long            INTEGER   integer           INT\n"
    "  Large Number    INTEGER   bigint            BIGINT\n"
    "  Currency        TEXT      numeric(19,4)     DECIMAL(19,4)\n"
    "  Decimal         TEXT      numeric(P,S)      DECIMAL(P,S)\n"
    "  Single, Double  REAL      real, double p.   FLOAT, DOUBLE\n"
    "  Date/Time       TEXT      timestamp         DATETIME(3)\n"
    "  Date/Time Ext.  TEXT      text (to 100 ns)  VARCHAR(27)\n"
    "  Binary, OLE     BLOB      bytea             VARBINARY(N), LONGBLOB\n"
    "  Replication ID  TEXT      uuid              CHAR(38)\n"
    "  Text(N)         TEXT      varchar(N)        VARCHAR(N)\n"
    "  Memo            TEXT      text              LONGTEXT\n"
    "  complex         INTEGER   jsonb             JSON\n"
    "  unknown type    BLOB      bytea             LONGBLOB\n"
    "A calculated column is a column of its result's type; a calculated\n"
    "Decimal, which has no precision of its own, is numeric in PostgreSQL and\n"
    "DECIMAL(56,28) in MySQL.\n"
    "Currency and Decimal are TEXT holding the exact decimal, as export writes\n"
    "it: SQLite's NUMERIC would keep them as doubles and lose digits. Date/Time\n"
    "is ISO 8601 text, YYYY-MM-DD HH:MM:SS[.fff]. In SQLite a complex column\n"
    "(attachments, multi-valued fields, version history) holds the key of the\n"
    "row's items, and the table TABLE_COLUMN holds the items, one a row: that\n"
    "key in the column COLUMN, then their parts, each named COLUMN_ and the\n"
    "part, so that they cannot collide with the key: COLUMN_name, COLUMN_type\n"
    "and COLUMN_data (a BLOB) of an attachment, COLUMN_value of a multi-valued\n"
    "field, COLUMN_value and COLUMN_modified of a version history. In\n"
    "PostgreSQL and MySQL it is the JSON array that export writes.\n"
    "The properties go along where SQL can hold them: an AutoNumber is an\n"
    "identity (GENERATED BY DEFAULT AS IDENTITY, restarted past the largest\n"
    "value; SQLite's INTEGER PRIMARY KEY; AUTO_INCREMENT), a Description a\n"
    "comment, a DefaultValue a DEFAULT where it is a literal, Now() or Date(),\n"
    "a ValidationRule a CHECK where it translates (comparisons, Between, In,\n"
    "Is Null, And, Or, Not, Like), which leaves the rows already there be\n"
    "(PostgreSQL: NOT VALID). What does not translate is named in a comment\n"
    "at the top, with the Access text.\n"
    "For PostgreSQL the statements are in\n"
    "two parts, so that export's CSV can be loaded between them: --part tables\n"
    "(the tables, Binary and OLE columns as text for export's hex) and --part\n"
    "constraints (those columns turned into bytea, then keys, indexes, foreign\n"
    "keys and checks). Into PostgreSQL database DB, in three lines:\n"
    "  jetdb schema F.mdb --dialect postgres --part tables | psql -d DB\n"
    "  jetdb tables F.mdb | while IFS= read -r t; do jetdb export F.mdb \"$t\" |\n"
    "    psql -d DB -c \"\\\\copy \\\"$t\\\" from pstdin csv header\"; done\n"
    "  jetdb schema F.mdb --dialect postgres --part constraints | psql -d DB\n"
    "\n"
    "dump writes the user tables and every row as one SQL script, in the shape\n"
    "of pg_dump (--dialect postgres, the default) or mysqldump (--dialect\n"
    "mysql): the tables, the rows inline (COPY ... FROM stdin; multi-row\n"
    "INSERTs), then keys, identities, indexes, foreign keys, checks and views.\n"
    "For PostgreSQL it is one transaction that stops at its first error; a\n"
    "failure part way writes no COMMIT and the status is 1, so nothing is\n"
    "loaded. For MySQL every table is read before the first line, as MySQL\n"
    "commits each CREATE TABLE: a damaged file writes nothing. All or nothing:\n"
    "  set -o pipefail; jetdb dump F.mdb --dialect postgres | psql -d DB\n"
    "  set -o pipefail; jetdb dump F.mdb --dialect mysql | mariadb DB\n"
    "The select and union queries become views, translated as for sqlite, each\n"
    "after those it reads from; the rest (as below) are comments with their\n"
    "Access SQL and the reason. Each view is guarded, so that one the server\n"
    "refuses is left out with the server's reason (PostgreSQL: a DO block and a\n"
    "NOTICE; MySQL: a procedure of the script's own, which needs CREATE\n"
    "ROUTINE, and a row of output) and the rest loads. It prints on standard\n"
    "error how many became views and how many stayed comments.\n"
    "\n"
    "sqlite writes every user table of FILE into the new SQLite database OUT,\n"
    "with the schema above and every value of every row: Single as the double\n"
    "its shortest text reads as, Binary and OLE as BLOBs, memos whole. It\n"
    "builds OUT in a temporary file in OUT's folder, in one transaction, and\n"
    "renames it into place only once complete and on disk, so that a failure\n"
    "leaves no OUT; nor does SIGINT, SIGTERM or SIGHUP, which remove the\n"
    "temporary file and then end jetdb as they would have. It does not\n"
    "replace an existing OUT unless given --force, and never replaces anything\n"
    "but a regular file, even one that appears at OUT while it works. OUT is\n"
    "no more readable than FILE: its group and others may read and write it\n"
    "only where they may read FILE (and the umask allows). On a terminal it\n"
    "shows its progress on standard error, table by table. The select and union\n"
    "queries become views, each after those it reads from, translated from\n"
    "Access SQL and run once to check them; the rest (parameters, crosstab,\n"
    "action, pass-through and data-definition queries, and those that do not\n"
    "translate or run) are rows of the table access_queries_not_views with\n"
    "their Access SQL and the reason. It prints how many became views and how\n"
    "many stayed comments.\n"
    "\n"
    "extract writes each cell of an OLE Object, Binary or attachment column\n"
    "into DIR (made if missing) as a file: an attachment under its own name\n"
    "with the bytes that --format jsonl gives; an OLE object out of Access's\n"
    "wrapping (and out of the OLE2 storage that later versions put inside it):\n"
    "a Paint picture as .bmp, a package under its file name, other classes'\n"
    "data and unwrapped bytes as .bin, a link as no file. Each name\n"
    "begins with the row's primary key (the values of a compound one joined\n"
    "by \"-\"; the row's number from 1 for a table without one), then \"-\" and\n"
    "the stored name, or the extension. Names from the file are made safe: \"/\",\n"
    "\"\\\", NUL and other control characters become \"_\", as does a leading\n"
    "dot; two alike are numbered (~2). DIR/index.csv lists each cell's items:\n"
    "the key's columns (or row), file, type (attachment, bitmap, package,\n"
    "link, embedded, raw or binary), size in bytes, and source (the stored\n"
    "name, the linked path or the OLE class). Every name is checked before the\n"
    "first file is written: without --force nothing that exists is replaced,\n"
    "and never anything but a regular file; symbolic links are not followed.\n"
    "\n"
    "Exit status: 0 on success, 1 on an error (reported on standard error in a\n"
    "line beginning \"jetdb: \"), 2 on wrong usage.\n";

// Reads an option's whole number between min and max, both included, or throws a usage_error that
// names the option, the range and the text given.
std::uint64_t parse_number(std::string_view option, std::string_view text, std::uint64_t min,
                           std::uint64_t max)
{
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // For an unsigned type from_chars takes neither a sign nor leading spaces, so "-1" and " 5"
    // fail. ptr falls short of end when something follows the digits, as in "12x", and ec reports
    // a number beyond 64 bits.
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        throw usage_error(std::string(option) + " needs a whole number from " + std::to_string(min) +
                          " to " + std::to_string(max) + ", not '" + std::string(text) + "'");
    }
    return value;
}

// The value of a --dialect, one of those allowed (named in the message in
// their order).
sql_dialect parse_dialect(std::string_view text, std::initializer_list<sql_dialect> allowed)
{
    const auto name = [](sql_dialect d) -> std::string_view {
        switch (d) {
        case sql_dialect::sqlite: return "sqlite";
        case sql_dialect::postgres: return "postgres";
        case sql_dialect::mysql: return "mysql";
        }
        return {};
    };
    std::string names;
    // The list for the error message grows while the search goes on, so it is complete exactly
    // when nothing matched. With three dialects it reads "sqlite, postgres or mysql", as the last
    // name gets " or " in front, and with two "postgres or mysql".
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        const sql_dialect d = allowed.begin()[i];
        if (text == name(d))
            return d;
        if (i > 0)
            names += i + 1 == allowed.size() ? " or " : ", ";
        names += name(d);
    }
    throw usage_error("--dialect needs " + names + ", not '" + std::string(text) + "'");
}

// A new option goes before count, which stays last.
enum class option : std::size_t {
    // Each value is also the index of its row in option_table and is added to id_first_row to make
    // getopt's id, so the values must run from 0 without gaps. dialect and dump_dialect are both
    // spelled --dialect but accept different sets and set different fields; a command lists one of
    // them at most.
    system, threads, format, dialect, part, force, rows, seed, dump_dialect, code_page, linked, count
};

// The options a command may take besides the password's two, each once: its
// name without "--", its value as the synopsis names it (none for a flag),
// and what it sets.
struct option_row {
    option id;
    const char* name;
    // A null pointer here makes the option a flag: getopt_long is told that it takes no argument,
    // and the synopsis shows the name alone.
    const char* value;
    // A plain function pointer, which the table's lambdas convert to because they capture nothing;
    // this lets the table be constexpr. A flag's function is handed an empty value and ignores it.
    void (*take)(invocation& inv, std::string_view value);
};

// A row's function checks the value before it stores it and throws usage_error for a wrong one.
// Since it simply assigns, an option given twice keeps the later value.
constexpr option_row option_table[] = {
    {option::system, "system", nullptr, [](invocation& inv, std::string_view) { inv.system = true; }},
    {option::threads, "threads", "N",
     [](invocation& inv, std::string_view v) {
         // The upper limit is far below what unsigned holds, so the cast loses nothing.
         inv.threads = static_cast<unsigned>(parse_number("--threads", v, 1, 1024));
     }},
    {option::format, "format", "csv|jsonl",
     [](invocation& inv, std::string_view v) {
         if (v == "csv")
             inv.format = export_format::csv;
         else if (v == "jsonl")
             inv.format = export_format::jsonl;
         else
             throw usage_error("--format needs csv or jsonl, not '" + std::string(v) + "'");
     }},
    {option::dialect, "dialect", "sqlite|postgres|mysql",
     [](invocation& inv, std::string_view v) {
         inv.schema.dialect = parse_dialect(v, {sql_dialect::sqlite, sql_dialect::postgres, sql_dialect::mysql});
     }},
    {option::part, "part", "tables|constraints",
     [](invocation& inv, std::string_view v) {
         if (v != "tables" && v != "constraints")
             throw usage_error("--part needs tables or constraints, not '" + std::string(v) + "'");
         // Both fields are written, one true and the other false, so the result does not depend on
         // their defaults or on an earlier --part.
         inv.schema.tables = v == "tables";
         inv.schema.constraints = v == "constraints";
     }},
    {option::force, "force", nullptr, [](invocation& inv, std::string_view) { inv.force = true; }},
    {option::rows, "rows", "N",
     [](invocation& inv, std::string_view v) {
         // The limit is the largest signed 32-bit number, 2147483647, the same as the help gives.
         inv.rows = parse_number("--rows", v, 1, std::numeric_limits<std::int32_t>::max());
     }},
    {option::seed, "seed", "S",
     [](invocation& inv, std::string_view v) {
         inv.seed = parse_number("--seed", v, 0, std::numeric_limits<std::uint64_t>::max());
     }},
    {option::dump_dialect, "dialect", "postgres|mysql",
     [](invocation& inv, std::string_view v) {
         inv.dump_dialect = parse_dialect(v, {sql_dialect::postgres, sql_dialect::mysql});
     }},
    {option::code_page, "code-page", "N",
     [](invocation& inv, std::string_view v) {
         // The range is just that of a non-zero 16-bit number, so that the cast is exact. Whether
         // jetdb can read the code page is not decided here.
         inv.code_page = static_cast<std::uint16_t>(parse_number("--code-page", v, 1, 65535));
     }},
    {option::linked, "linked", nullptr, [](invocation& inv, std::string_view) { inv.linked = true; }},
};
// Checks at compile time that row i belongs to the option with value i, and that there are as many
// rows as options. The loop finds rows that were swapped or left out in the middle; the count
// finds one missing at the end. Without this a misplaced row would make one option set another's
// field.
constexpr bool rows_in_order()
{
    for (std::size_t i = 0; i < std::size(option_table); ++i)
        if (static_cast<std::size_t>(option_table[i].id) != i)
            return false;
    return std::size(option_table) == static_cast<std::size_t>(option::count);
}
static_assert(rows_in_order(), "one row per option, in the enumeration's order");

const option_row& row_of(option o)
{
    // A plain index, right because rows_in_order() has been asserted.
    return option_table[static_cast<std::size_t>(o)];
}

// The password, out of the invocation: none is left there.
jet::secret_string take_password(invocation& inv)
{
    if (inv.password) {
        // Moved and then reset, as a moved-from optional still counts as holding a value. After
        // this a second call finds no password here and goes on to the file, if one was named, or
        // to an empty password. parse() has seen to it that the two options are not both given.
        jet::secret_string taken = std::move(*inv.password);
        inv.password.reset();
        return taken;
    }
    if (inv.password_file)
        return read_password_file(*inv.password_file);
    return {};
}

// Runs a command that opens the file with the options it is handed, which
// it moves into jet::database::open. When the file needs a password that no
// option gave and standard input is a terminal, asks for it and runs again.
// Nothing has been written before the password is checked.
template <class Command>
void with_password(invocation& inv, Command&& command)
{
    // Has to be worked out before the first run, because take_password() empties inv.password.
    // Read later, it would say that no password was given, and a user who had passed one could be
    // asked for another.
    const bool given = inv.password || inv.password_file;
    try {
        // The options are a temporary made for this one run, so the command may move them on; the
        // second run below gets a set of its own.
        command(jet::open_options{take_password(inv), inv.code_page});
        return;
    } catch (const jet::error& e) {
        // All three conditions must favour asking: the error is about a missing password, no
        // option gave one, and there is a terminal to ask on. Any other error goes on to the
        // caller unchanged.
        if (e.kind() != jet::error_kind::password_required || given || !can_ask_for_password())
            throw;
    }
    // Stands after the try block, so that an error of the second run is not caught here: the user
    // is asked once, and a wrong answer ends the command. The first operand is the file in every
    // command that comes this way.
    command(jet::open_options{ask_for_password("Password for " + inv.operands[0] + ": "), inv.code_page});
}

// The handlers: one a command, each in its own function.

void run_tables(invocation& inv, byte_sink& out)
{
    // The options are sound one by one but not together, which option_table cannot express. The
    // check comes before the file is opened, so that no password is asked for in vain, and as a
    // usage_error it ends with status 2.
    if (inv.linked && inv.system)
        throw usage_error("--system and --linked cannot both be given");
    with_password(inv, [&](jet::open_options&& open) {
        if (inv.linked)
            list_linked_tables(inv.operands[0], std::move(open), out);
        else
            list_tables(inv.operands[0], std::move(open), out, inv.system);
    });
}

void run_export(invocation& inv, byte_sink& out)
{
    // Descriptor 1 is the standard output that out writes to. The call comes before the first row
    // goes out and stands outside with_password, so a second run after the password prompt does
    // not repeat it.
    enlarge_pipe(1);
    with_password(inv, [&](jet::open_options&& open) {
        // The operands can be indexed without a check in the handlers, because parse() has
        // compared their count with the command's row; only an optional one needs a look at the
        // size.
        export_table(inv.operands[0], inv.operands[1], std::move(open), out, inv.threads, inv.format);
    });
}

void run_indexes(invocation& inv, byte_sink& out)
{
    with_password(inv, [&](jet::open_options&& open) {
        list_indexes(inv.operands[0], inv.operands[1], std::move(open), out);
    });
}

void run_relations(invocation& inv, byte_sink& out)
{
    with_password(inv, [&](jet::open_options&& open) { list_relations(inv.operands[0], std::move(open), out); });
}

void run_queries(invocation& inv, byte_sink& out)
{
    with_password(inv, [&](jet::open_options&& open) {
        // With a NAME the one query is printed, and --system, though accepted, plays no part;
        // without it the queries are listed.
        if (inv.operands.size() > 1)
            print_query(inv.operands[0], inv.operands[1], std::move(open), out);
        else
            list_queries(inv.operands[0], std::move(open), out, inv.system);
    });
}

void run_schema(invocation& inv, byte_sink& out)
{
    with_password(inv, [&](jet::open_options&& open) {
        print_schema(inv.operands[0], std::move(open), inv.schema, out);
    });
}

void run_properties(invocation& inv, byte_sink& out)
{
    // No TABLE means the properties of all user tables. The name is copied here, outside the
    // lambda, and handed over without being moved, so that it is still whole if with_password runs
    // the command a second time.
    const std::optional<std::string> table =
        inv.operands.size() > 1 ? std::optional<std::string>(inv.operands[1]) : std::nullopt;
    with_password(inv, [&](jet::open_options&& open) {
        list_properties(inv.operands[0], table, std::move(open), out);
    });
}

// How many of a file's queries became views, as sqlite and dump say it.
std::string views_line(std::size_t queries, std::size_t views)
{
    // Takes for granted that views is not above queries, as the subtraction is unsigned and would
    // wrap. Singular and plural are chosen apart for each number: 5 queries with 1 view give "1
    // query became a view, 4 stayed comments".
    const std::size_t comments = queries - views;
    return std::to_string(views) + (views == 1 ? " query became a view, " : " queries became views, ")
        + std::to_string(comments) + (comments == 1 ? " stayed a comment" : " stayed comments");
}

void run_dump(invocation& inv, byte_sink& out)
{
    dump_request request;
    request.dialect = inv.dump_dialect;
    request.threads = inv.threads;
    dump_made made;
    // The result is kept outside the lambda because with_password returns nothing. If the dump
    // fails, the exception passes over the report below, so the counts are printed only for a
    // script that was written to its end.
    with_password(inv, [&](jet::open_options&& open) { made = write_dump(inv.operands[0], std::move(open), request, out); });
    // Standard output is the script.
    if (made.queries != 0) {
        const std::string line = views_line(made.queries, made.views) + '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void run_sqlite(invocation& inv, byte_sink& out)
{
    sqlite_request request;
    request.force = inv.force;
    request.threads = inv.threads;
    // Descriptor 2 is standard error: progress is shown only when a person may be watching it, and
    // a log file or a pipe stays free of it.
    request.progress = isatty(2) == 1;
    views_made views;
    // The database goes into the file named by the second operand, so standard output is free for
    // the report that follows, unlike in run_dump, where it carries the script.
    with_password(inv, [&](jet::open_options&& open) {
        views = write_sqlite(inv.operands[0], inv.operands[1], std::move(open), request);
    });
    // Linked tables are reported before the early return for a file without queries, so that they
    // are named in any case.
    if (views.linked) {
        const std::string line = std::to_string(views.linked) + (views.linked == 1 ? " linked table" : " linked tables")
            + " left out, their sources in the table " + views.linked_table + "\n";
        out.write(line.data(), line.size());
    }
    if (views.queries == 0)
        return;
    std::string line = views_line(views.queries, views.views);
    // The name of the table with the untranslated queries is added only when there is one to name.
    if (!views.table.empty())
        line += " (in the table " + views.table + ")";
    line += '\n';
    out.write(line.data(), line.size());
}

void run_extract(invocation& inv, byte_sink& out)
{
    with_password(inv, [&](jet::open_options&& open) {
        // The operands are, in order, the file, the table, the column and the folder, as in the
        // command's row.
        extract_column(inv.operands[0], inv.operands[1], inv.operands[2], inv.operands[3], std::move(open), inv.force,
                       out);
    });
}

void run_make_demo(invocation& inv, byte_sink&)
{
    demo_request demo;
    demo.rows = inv.rows;
    demo.seed = inv.seed;
    demo.force = inv.force;
    // Taken directly and not through with_password: this command creates its file, so there is
    // none to be opened that could ask for a password. Without a password option the demo gets an
    // empty one.
    demo.password = take_password(inv);
    // Moved, as the request now holds the password and need not leave a copy behind.
    make_demo(inv.operands[0], std::move(demo));
}

} // namespace

// One row per command:
//   {name, operands, options, summary, handler}
//   {"export", "FILE TABLE", {option::threads, option::format},
//    "the table as CSV (or JSON Lines) on standard output", run_export},
// - operands: their names in capitals, in order; an optional one in brackets
//   ("FILE [TABLE]"), after the required ones;
// - options: rows of option_table, in the synopsis' order. Every command also
//   takes --password-file FILE and --password PW, which its synopsis shows
//   as [PASSWORD] at the end; the handler hands them on with with_password;
// - summary: what the usage says it does;
// - handler: a function of its own above, run with the parsed invocation.
// A new command is its row and its handler; a new option is a row of
// option_table, its field in invocation, and its place in the rows of the
// commands that take it. The usage is made from this table; the man page's
// synopsis (packaging/jetdb.1.in) and the README's jetdb block are checked
// against it by tests/jetdb/test_jetdb_commands.cpp.
struct command_row {
    // What the user types as the first argument; find_command() compares it exactly, without
    // abbreviations. The type stands outside the unnamed namespace, and an invocation keeps a
    // pointer to its row.
    std::string_view name;
    // The words are parted by exactly one space: operand_words() would make an empty word of a
    // second one, and optional_word() reads the first character of each.
    std::string_view operands;
    // Also the limit of what parse() accepts: an option missing from a command's list is unknown
    // to that command, even if other commands have it.
    std::vector<option> options;
    std::string_view summary;
    void (*run)(invocation& inv, byte_sink& out);
};

namespace {

// The usage and the synopses list the commands in this order. The table is const and not constexpr
// because its rows hold vectors.
const command_row command_table[] = {
    {"tables", "FILE", {option::system, option::linked, option::code_page},
     "the user tables (and system ones, or linked ones)", run_tables},
    {"export", "FILE TABLE", {option::threads, option::format, option::code_page},
     "the table as CSV (or JSON Lines) on standard output", run_export},
    {"indexes", "FILE TABLE", {option::code_page}, "the table's indexes, one a line", run_indexes},
    {"relations", "FILE", {option::code_page}, "the relationships, one a line", run_relations},
    {"properties", "FILE [TABLE]", {option::code_page}, "the tables' and columns' properties as JSON Lines",
     run_properties},
    {"queries", "FILE [NAME]", {option::system, option::code_page}, "the saved queries and their kinds, or NAME's SQL",
     run_queries},
    {"schema", "FILE", {option::dialect, option::part, option::code_page}, "the user tables as SQL", run_schema},
    {"dump", "FILE", {option::dump_dialect, option::threads, option::code_page},
     "the user tables and their rows as one SQL script", run_dump},
    {"sqlite", "FILE OUT", {option::force, option::threads, option::code_page},
     "every user table into a new SQLite file", run_sqlite},
    {"extract", "FILE TABLE COLUMN DIR", {option::force, option::code_page},
     "each cell of an OLE or attachment column as a file", run_extract},
    {"make-demo", "FILE", {option::rows, option::seed, option::force},
     "write the demo database (table T_MSG)", run_make_demo},
};

// The line for --help, which is no command and so has no row; usage_text() and synopses() each add
// it at the end.
constexpr std::string_view help_synopsis = "jetdb --help";
constexpr std::string_view help_summary = "this text";
constexpr std::string_view password_line = "PASSWORD is --password-file FILE or --password PW.\n";

std::vector<std::string> operand_words(const command_row& c)
{
    std::vector<std::string> words;
    for (std::size_t at = 0; at < c.operands.size();) {
        // After the last word find() returns npos, which std::min brings back to the end of the
        // text; at then lands past the end and the loop stops. "FILE [TABLE]" gives "FILE" and
        // "[TABLE]", brackets included, as optional_word() looks for them.
        const std::size_t end = std::min(c.operands.find(' ', at), c.operands.size());
        words.emplace_back(c.operands.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool optional_word(const std::string& word)
{
    return word.front() == '[';
}

// The synopsis' words after "jetdb NAME": the operands, then each option in
// brackets, then [PASSWORD].
std::vector<std::string> synopsis_words(const command_row& c)
{
    std::vector<std::string> words = operand_words(c);
    for (const option o : c.options) {
        const option_row& r = row_of(o);
        // A flag comes out as "[--system]" and an option with a value as "[--threads N]". Each is
        // a single word to usage_lines(), so a line never breaks between an option and its value.
        std::string w = std::string("[--") + r.name;
        if (r.value)
            (w += ' ') += r.value;
        words.push_back(w + ']');
    }
    words.emplace_back("[PASSWORD]");
    return words;
}

// The usage's lines for one synopsis: words wrapped within usage_width,
// under the first word after the command's name; the summary at
// summary_column on the last line if it fits there, else on a line of its
// own.
constexpr std::size_t usage_width = 79;
// Counted from 0, so 45 characters stand before the summary, which leaves 34 for it within
// usage_width.
constexpr std::size_t summary_column = 45;

void usage_lines(std::string& text, std::string_view head, const std::vector<std::string>& words,
                 std::string_view summary)
{
    std::string line = "  ";
    line += head;
    // The column where the first word starts. For "jetdb tables" the line so far is 14 characters
    // long, so the words start at 15. A continued line gets 14 spaces and then the space put
    // before each word, which lands at the same column.
    const std::size_t indent = line.size() + 1;
    for (const std::string& w : words) {
        // The 1 is the space before the word. A word too long even for a fresh line is still
        // written whole.
        if (line.size() + 1 + w.size() > usage_width) {
            text += line + '\n';
            line.assign(indent - 1, ' ');
        }
        (line += ' ') += w;
    }
    // The first test keeps at least two spaces between the synopsis and its summary, so the line
    // may be 43 characters long at most. The second sends a summary of more than 34 characters to
    // its own line, however short the synopsis is; it still starts at summary_column there.
    if (line.size() + 2 > summary_column || summary_column + summary.size() > usage_width) {
        text += line + '\n';
        line.clear();
    }
    // Only ever pads: at this point the line is either empty or at least two characters short of
    // the column.
    line.resize(summary_column, ' ');
    text += line;
    text += summary;
    text += '\n';
}

// The pointer leads into a static table and stays good for the whole run, so the invocation can
// keep it. A null pointer means that there is no such command.
const command_row* find_command(std::string_view name)
{
    for (const command_row& c : command_table)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Checks the count of operands against the row's: "export needs FILE and
// TABLE" names the required ones.
void check_operands(const command_row& c, const std::vector<std::string>& given)
{
    // The optional operands count towards the upper limit but not the lower one: "FILE [TABLE]"
    // accepts one or two.
    const std::vector<std::string> words = operand_words(c);
    std::vector<std::string> required;
    for (const std::string& w : words)
        if (!optional_word(w))
            required.push_back(w);
    if (given.size() < required.size()) {
        std::string names;
        // All required names are listed, not just the missing ones: extract gives "extract needs
        // FILE, TABLE, COLUMN and DIR".
        for (std::size_t i = 0; i < required.size(); ++i) {
            if (i)
                names += i + 1 == required.size() ? " and " : ", ";
            names += required[i];
        }
        throw usage_error(std::string(c.name) + " needs " + names);
    }
    // The argument shown is the first one too many, at the index right after the last that the
    // command takes.
    if (given.size() > words.size())
        throw usage_error("unexpected argument '" + given[words.size()] + "'");
}

// getopt_long's ids for the options: a letter for -h, above any letter for
// the long ones.
constexpr int id_password = 256;
constexpr int id_password_file = 257;
constexpr int id_help = 258;
// The ids of option_table's rows start here, each at this number plus its enumerator's value;
// force, with value 5, becomes 264. parse() subtracts it again to find the row. It has to stay the
// highest of these ids, or a row would share one with a fixed option.
constexpr int id_first_row = 259;

// getopt_long takes an unambiguous abbreviation (--sys for --system); jetdb
// does not, so that a new option never makes an old abbreviation ambiguous.
bool spelled_out(std::string_view given, std::string_view name)
{
    // Cuts off a value joined with "=", so "--rows=5" is compared as "--rows". "--row" is one
    // character short and fails. The length is compared first, which also makes sure that there
    // are two characters for substr(2) to pass over.
    given = given.substr(0, given.find('='));
    return given.size() == name.size() + 2 && given.substr(2) == name;
}

} // namespace

// glibc's getopt_long reads the options: --name=value and --name value, --
// and -h, with no messages of its own, so that jetdb words its errors.
// (CLI11 would do as much, but words its errors and lays out its help in its
// own way, both of which jetdb's tests and scripts rely on, and puts a large
// header library into the build.)
invocation parse(int argc, char** argv)
{
    // Filled step by step and returned only when complete. run() takes an invocation without a
    // command as a request for the help, so the help cases return it with none set.
    invocation inv;
    if (argc < 2)
        throw usage_error("no command given");
    const std::string_view name = argv[1];
    // Tested before the table is searched, as these words are not commands. What follows them is
    // not looked at.
    if (name == "--help" || name == "-h" || name == "help")
        return inv;
    const command_row* const command = find_command(name);
    if (!command)
        throw usage_error("unknown command '" + std::string(name) + "'");
    inv.command = command;

    // ::option is the struct from getopt.h, not the enumeration of the same name in this
    // namespace. These three are open to every command; the loop below adds those of the command's
    // own row, so that getopt_long itself refuses the others.
    std::vector<::option> longs = {
        {"password", required_argument, nullptr, id_password},
        {"password-file", required_argument, nullptr, id_password_file},
        {"help", no_argument, nullptr, id_help},
    };
    for (const option o : command->options) {
        const option_row& r = row_of(o);
        longs.push_back({r.name, r.value ? required_argument : no_argument, nullptr,
                         id_first_row + static_cast<int>(o)});
    }
    // getopt_long has no length to go by and reads on until an entry of zeros, so this one must
    // come last.
    longs.push_back({});
    // Finds the spelling for an id, for the message about a missing value. The test of the name
    // passes over the closing entry, whose name is null.
    const auto option_name = [&](int id) {
        for (const ::option& o : longs)
            if (o.name && o.val == id)
                return std::string("--") + o.name;
        return std::string("an option");
    };

    // The command's name stands where getopt expects the program's. "-"
    // returns the operands in order, as 1, whatever POSIXLY_CORRECT says;
    // ":" reports a missing value as ':'. optind 0 starts glibc's parse
    // afresh.
    const int count = argc - 1;
    // Shifted by one, so that args[0] is the command's name and the operands and options start at
    // 1.
    char** const args = argv + 1;
    opterr = 0;
    optind = 0;
    for (;;) {
        // Each option jetdb takes begins an argument of its own (-h ends
        // the parse), so this is the argument of the option returned.
        const int at = std::max(optind, 1);
        // Has to be read before the call, since getopt_long moves optind past the option and its
        // value. Kept as typed, it serves both for the spelling check and for the error message.
        // On the first round optind is 0, which std::max turns into 1.
        const std::string_view given = at < count ? args[at] : "";
        // getopt_long sets this only when it recognises a long option. The cases without one (an
        // operand, -h, a missing value, an unknown option) are dealt with before it is used as an
        // index.
        int index = -1;
        const int c = ::getopt_long(count, args, "-:h", longs.data(), &index);
        // Reached at the end of the arguments or right after "--"; what follows "--" is picked up
        // after the loop.
        if (c == -1)
            break;
        if (c == 1) {
            inv.operands.emplace_back(optarg);
            continue;
        }
        // Help ends the parse at once, so missing operands or wrong arguments after it do not
        // matter. The command set above has to be cleared, as run() goes by that alone.
        if (c == 'h' || c == id_help) {
            inv.command = nullptr;
            return inv;
        }
        // For a long option without its value, optopt holds the id from the list above, which
        // option_name turns back into the spelling.
        if (c == ':')
            throw usage_error(option_name(optopt) + " needs a value");
        // '?' stands for an unknown or ambiguous option and for a flag given a value. The second
        // test refuses abbreviations that getopt_long has accepted; the order matters, as index is
        // not to be used after '?'.
        if (c == '?' || !spelled_out(given, longs[static_cast<std::size_t>(index)].name))
            throw usage_error("unknown option '" + std::string(given) + "' for " + std::string(name));
        const std::string_view value = optarg ? std::string_view(optarg) : std::string_view();
        if (c == id_password) {
            // Even an empty value leaves the optional set, so it counts as a password given, and
            // with_password will not ask for one.
            inv.password = jet::secret_string(value);
        } else if (c == id_password_file) {
            if (value.empty())
                throw usage_error("--password-file needs a file name");
            inv.password_file = std::string(value);
        } else {
            // Whatever is left came from the command's own list, so taking off id_first_row gives
            // a valid row. A wrong value throws from here.
            option_table[static_cast<std::size_t>(c - id_first_row)].take(inv, value);
        }
    }
    // After "--": operands all.
    for (int i = optind; i < count; ++i)
        inv.operands.emplace_back(args[i]);

    // Checked after the loop, so that the order of the two options makes no difference.
    // take_password() relies on at most one being there.
    if (inv.password && inv.password_file)
        throw usage_error("--password and --password-file cannot both be given");
    // Comes last, when the operands from before, between and after the options have all been
    // gathered.
    check_operands(*command, inv.operands);
    return inv;
}

// The invocation is not const because the handlers take the password out of it; it is meant to be
// run once.
void run(invocation& inv, byte_sink& out)
{
    if (!inv.command) {
        const std::string text = help_text();
        out.write(text.data(), text.size());
        return;
    }
    inv.command->run(inv, out);
}

std::string usage_text()
{
    // Each command is given to usage_lines() with its name as the head, which sets the indent of
    // its continued lines. The word PASSWORD, which stands in every command's synopsis, is
    // explained once at the end.
    std::string text = "usage:\n";
    for (const command_row& c : command_table)
        usage_lines(text, "jetdb " + std::string(c.name), synopsis_words(c), c.summary);
    usage_lines(text, help_synopsis, {}, help_summary);
    text += password_line;
    return text;
}

std::string help_text()
{
    // A usage error prints only the first part; the long details come with --help alone.
    return usage_text() + std::string(help_details);
}

// The synopses as single lines, neither wrapped nor followed by their summaries, so that they can
// be compared with text laid out differently.
std::vector<std::string> synopses()
{
    std::vector<std::string> out;
    for (const command_row& c : command_table) {
        std::string line = "jetdb " + std::string(c.name);
        for (const std::string& w : synopsis_words(c))
            (line += ' ') += w;
        out.push_back(line);
    }
    out.emplace_back(help_synopsis);
    return out;
}

namespace {

void print_error(std::string_view message)
{
    // The line is put together first and handed over in one call, so that its prefix, message and
    // line end stay together.
    std::string line = "jetdb: ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

// The outermost layer: the exceptions derived from std::exception end here as a message and a
// status. The handlers are tried in order, so those for usage_error and bad_alloc must stay ahead
// of the general one, which would take them otherwise.
int run_command_line(int argc, char** argv)
{
    try {
        // Inside the try block, as most usage errors start here. A handler may throw one too, as
        // run_tables does, and gets the same treatment.
        invocation inv = parse(argc, argv);
        // Made only after the parse has succeeded, so a mistake in the arguments is reported
        // before there is any output to write to.
        fd_sink out(1, "standard output");
        run(inv, out);
        return 0;
    } catch (const usage_error& e) {
        print_error(e.what());
        // Goes to standard error along with the message, so that a script reading standard output
        // does not take the usage for data.
        const std::string usage = usage_text();
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return 2;
    } catch (const std::bad_alloc&) {
        print_error("out of memory");
    } catch (const std::exception& e) {
        print_error(e.what());
    }
    // Both handlers above fall through to here, so running out of memory and any other error share
    // the status 1.
    return 1;
}

} // namespace jetdb
