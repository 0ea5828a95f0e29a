// jetdb: lists and exports the tables of Access (Jet and ACE) databases and writes the demo
// database. Exit status 0 on success, 1 on an error, 2 on wrong usage.

#include "commands.h"
#include "output.h"
#include "sqlite_export.h"
#include "password.h"

#include "jet/error.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr std::string_view usage_text =
    "usage:\n"
    "  jetdb tables FILE [--system] [PASSWORD]\n"
    "                                             the user tables (and system ones), one a line\n"
    "  jetdb export FILE TABLE [PASSWORD] [--threads N] [--format csv|jsonl]\n"
    "                                             the table as CSV (or JSON Lines) on standard output\n"
    "  jetdb indexes FILE TABLE [PASSWORD]        the table's indexes, one a line\n"
    "  jetdb relations FILE [PASSWORD]            the relationships, one a line\n"
    "  jetdb schema FILE [--dialect sqlite|postgres] [--part tables|constraints]\n"
    "               [PASSWORD]                    the user tables as SQL\n"
    "  jetdb sqlite FILE OUT [--force] [--threads N] [PASSWORD]\n"
    "                                             every user table into a new SQLite file\n"
    "  jetdb make-demo FILE [--rows N] [--seed S] [--force] [PASSWORD]\n"
    "                                             write the demo database (table T_MSG)\n"
    "  jetdb --help                               this text\n"
    "PASSWORD is --password-file FILE or --password PW.\n";

constexpr std::string_view help_details =
    "\n"
    "A database protected by a password (Jet 3 and Jet 4), or encrypted (ACE),\n"
    "opens with its password: --password-file FILE reads it from the first\n"
    "line of FILE, without its line end; with neither option, jetdb asks for\n"
    "it on the terminal, without echo, when standard input is one. --password PW\n"
    "is for scripts: PW shows in the process list (ps) to every user of the\n"
    "machine.\n"
    "\n"
    "tables --system lists the system tables (MSys...) too, in catalog order;\n"
    "export reads any table by its name, a system table as well.\n"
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
    "to the nearest second (a value outside the years 100 to 9999 is written as\n"
    "its number of days since 1899-12-30); Binary and OLE Object are upper-case\n"
    "hex; Replication ID is {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; Decimal is\n"
    "its decimal text; Large Number is an integer; Date/Time Extended is\n"
    "YYYY-MM-DD HH:MM:SS.fffffff, to 100 ns; a calculated column holds its\n"
    "stored result, as a column of the result's type. A complex column (Access\n"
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
    "schema prints CREATE TABLE statements for the user tables with their\n"
    "primary keys, then their other indexes (unique ones as UNIQUE) and the\n"
    "relationships Access enforces as FOREIGN KEYs with their cascade rules.\n"
    "Names are in double quotes, inner quotes doubled. NOT NULL marks columns\n"
    "that Access requires, primary key columns and Boolean ones. Types:\n"
    "                  sqlite    postgres\n"
    "  Boolean         INTEGER   boolean\n"
    "  Byte, Integer   INTEGER   smallint\n"
    "  Long            INTEGER   integer\n"
    "  Large Number    INTEGER   bigint\n"
    "  Currency        TEXT      numeric(19,4)\n"
    "  Decimal         TEXT      numeric(P,S)\n"
    "  Single, Double  REAL      real, double precision\n"
    "  Date/Time       TEXT      timestamp\n"
    "  Date/Time Ext.  TEXT      text (to 100 ns; timestamp holds 1 us)\n"
    "  Binary, OLE     BLOB      bytea\n"
    "  Replication ID  TEXT      uuid\n"
    "  Text, Memo      TEXT      text\n"
    "  complex         INTEGER   jsonb\n"
    "Currency and Decimal are TEXT holding the exact decimal, as export writes\n"
    "it: SQLite's NUMERIC would keep them as doubles and lose digits. Date/Time\n"
    "is ISO 8601 text, YYYY-MM-DD HH:MM:SS. In SQLite a complex column\n"
    "(attachments, multi-valued fields, version history) holds the key of the\n"
    "row's items, and the table TABLE_COLUMN holds the items, one a row: that\n"
    "key, then their parts (an attachment's name, type and data as a BLOB). In\n"
    "PostgreSQL it is the JSON array that export writes. For PostgreSQL the statements are in\n"
    "two parts, so that export's CSV can be loaded between them: --part tables\n"
    "(the tables, Binary and OLE columns as text for export's hex) and --part\n"
    "constraints (those columns turned into bytea, then indexes and foreign\n"
    "keys). Into PostgreSQL database DB, in three lines:\n"
    "  jetdb schema F.mdb --dialect postgres --part tables | psql -d DB\n"
    "  jetdb tables F.mdb | while IFS= read -r t; do jetdb export F.mdb \"$t\" |\n"
    "    psql -d DB -c \"\\\\copy \\\"$t\\\" from pstdin csv header\"; done\n"
    "  jetdb schema F.mdb --dialect postgres --part constraints | psql -d DB\n"
    "\n"
    "sqlite writes every user table of FILE into the new SQLite database OUT,\n"
    "with the schema above and every value of every row: Single as the double\n"
    "its shortest text reads as, Binary and OLE as BLOBs, memos whole. It\n"
    "builds OUT in a temporary file in OUT's folder, in one transaction, and\n"
    "renames it into place only once complete and on disk, so that a failure\n"
    "leaves no OUT. It does not replace an existing OUT unless given --force,\n"
    "and never replaces anything but a regular file. On a terminal it shows\n"
    "its progress on standard error, table by table.\n"
    "\n"
    "Exit status: 0 on success, 1 on an error (reported on standard error in a\n"
    "line beginning \"jetdb: \"), 2 on wrong usage.\n";

class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class command { help, tables, export_table, make_demo, indexes, relations, schema, sqlite };

struct invocation {
    command cmd = command::help;
    std::vector<std::string> operands;
    jetdb::demo_request demo;
    jetdb::schema_request schema;
    bool force = false;
    std::optional<jet::secret_string> password;
    std::optional<std::string> password_file;
    unsigned threads = 0;  // 0: one per processor it may run on
    jetdb::export_format format = jetdb::export_format::csv;
    bool system = false;   // tables: the system tables too
};

std::uint64_t parse_number(std::string_view option, std::string_view text, std::uint64_t min,
                           std::uint64_t max)
{
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        throw usage_error(std::string(option) + " needs a whole number from " + std::to_string(min) +
                          " to " + std::to_string(max) + ", not '" + std::string(text) + "'");
    }
    return value;
}

invocation parse(const std::vector<std::string_view>& args)
{
    invocation inv;
    if (args.empty())
        throw usage_error("no command given");
    const std::string_view name = args[0];
    std::size_t wanted = 0;
    std::string_view operand_names;
    if (name == "--help" || name == "-h" || name == "help")
        return inv;
    if (name == "tables") {
        inv.cmd = command::tables;
        wanted = 1;
        operand_names = "FILE";
    } else if (name == "export") {
        inv.cmd = command::export_table;
        wanted = 2;
        operand_names = "FILE and TABLE";
    } else if (name == "indexes") {
        inv.cmd = command::indexes;
        wanted = 2;
        operand_names = "FILE and TABLE";
    } else if (name == "relations") {
        inv.cmd = command::relations;
        wanted = 1;
        operand_names = "FILE";
    } else if (name == "schema") {
        inv.cmd = command::schema;
        wanted = 1;
        operand_names = "FILE";
    } else if (name == "sqlite") {
        inv.cmd = command::sqlite;
        wanted = 2;
        operand_names = "FILE and OUT";
    } else if (name == "make-demo") {
        inv.cmd = command::make_demo;
        wanted = 1;
        operand_names = "FILE";
    } else {
        throw usage_error("unknown command '" + std::string(name) + "'");
    }

    bool options_done = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            inv.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            inv.cmd = command::help;
            return inv;
        }
        const std::size_t eq = arg.find('=');
        const std::string_view option = arg.substr(0, eq);
        std::optional<std::string_view> inline_value;
        if (eq != std::string_view::npos)
            inline_value = arg.substr(eq + 1);
        const bool demo = inv.cmd == command::make_demo;
        const auto take_value = [&]() -> std::string_view {
            if (inline_value)
                return *inline_value;
            if (i + 1 >= args.size())
                throw usage_error(std::string(option) + " needs a value");
            return args[++i];
        };

        if (option == "--password") {
            inv.password = jet::secret_string(take_value());
        } else if (option == "--password-file") {
            inv.password_file = std::string(take_value());
            if (inv.password_file->empty())
                throw usage_error("--password-file needs a file name");
        } else if (demo && option == "--rows") {
            inv.demo.rows = parse_number(option, take_value(), 1, std::numeric_limits<std::int32_t>::max());
        } else if (demo && option == "--seed") {
            inv.demo.seed = parse_number(option, take_value(), 0, std::numeric_limits<std::uint64_t>::max());
        } else if (inv.cmd == command::schema && option == "--dialect") {
            const std::string_view v = take_value();
            if (v != "sqlite" && v != "postgres")
                throw usage_error("--dialect needs sqlite or postgres, not '" + std::string(v) + "'");
            inv.schema.postgres = v == "postgres";
        } else if (inv.cmd == command::schema && option == "--part") {
            const std::string_view v = take_value();
            if (v != "tables" && v != "constraints")
                throw usage_error("--part needs tables or constraints, not '" + std::string(v) + "'");
            inv.schema.tables = v == "tables";
            inv.schema.constraints = v == "constraints";
        } else if (inv.cmd == command::sqlite && option == "--force" && !inline_value) {
            inv.force = true;
        } else if ((inv.cmd == command::export_table || inv.cmd == command::sqlite) && option == "--threads") {
            inv.threads = static_cast<unsigned>(parse_number(option, take_value(), 1, 1024));
        } else if (inv.cmd == command::export_table && option == "--format") {
            const std::string_view f = take_value();
            if (f == "csv")
                inv.format = jetdb::export_format::csv;
            else if (f == "jsonl")
                inv.format = jetdb::export_format::jsonl;
            else
                throw usage_error("--format needs csv or jsonl, not '" + std::string(f) + "'");
        } else if (inv.cmd == command::tables && option == "--system" && !inline_value) {
            inv.system = true;
        } else if (demo && option == "--force" && !inline_value) {
            inv.demo.force = true;
        } else {
            throw usage_error("unknown option '" + std::string(arg) + "' for " + std::string(name));
        }
    }
    if (inv.password && inv.password_file)
        throw usage_error("--password and --password-file cannot both be given");
    if (inv.operands.size() < wanted)
        throw usage_error(std::string(name) + " needs " + std::string(operand_names));
    if (inv.operands.size() > wanted)
        throw usage_error("unexpected argument '" + inv.operands[wanted] + "'");
    return inv;
}

void print_error(std::string_view message)
{
    std::string line = "jetdb: ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Runs a command that opens the file; when the file needs a password that no
// option gave and standard input is a terminal, asks for it and runs again.
// Nothing has been written before the password is checked.
template <class Command>
void with_password(const invocation& inv, Command&& command)
{
    jet::open_options open;
    if (inv.password)
        open.password = *inv.password;
    else if (inv.password_file)
        open.password = jetdb::read_password_file(*inv.password_file);
    try {
        command(open);
        return;
    } catch (const jet::error& e) {
        if (e.kind() != jet::error_kind::password_required || inv.password || inv.password_file
            || !jetdb::can_ask_for_password())
            throw;
    }
    open.password = jetdb::ask_for_password("Password for " + inv.operands[0] + ": ");
    command(open);
}

int run(const invocation& inv)
{
    jetdb::fd_sink out(1, "standard output");
    switch (inv.cmd) {
    case command::help: {
        std::string text(usage_text);
        text += help_details;
        out.write(text.data(), text.size());
        break;
    }
    case command::tables:
        with_password(inv, [&](jet::open_options& open) {
            jetdb::list_tables(inv.operands[0], open, out, inv.system);
        });
        break;
    case command::export_table:
        jetdb::enlarge_pipe(1);
        with_password(inv, [&](jet::open_options& open) {
            jetdb::export_table(inv.operands[0], inv.operands[1], open, out, inv.threads, inv.format);
        });
        break;
    case command::indexes:
        with_password(inv, [&](jet::open_options& open) {
            jetdb::list_indexes(inv.operands[0], inv.operands[1], open, out);
        });
        break;
    case command::relations:
        with_password(inv, [&](jet::open_options& open) { jetdb::list_relations(inv.operands[0], open, out); });
        break;
    case command::schema:
        with_password(inv, [&](jet::open_options& open) {
            jetdb::print_schema(inv.operands[0], open, inv.schema, out);
        });
        break;
    case command::sqlite: {
        jetdb::sqlite_request request;
        request.force = inv.force;
        request.threads = inv.threads;
        request.progress = isatty(2) == 1;
        with_password(inv, [&](jet::open_options& open) {
            jetdb::write_sqlite(inv.operands[0], inv.operands[1], open, request);
        });
        break;
    }
    case command::make_demo: {
        jetdb::demo_request demo = inv.demo;
        if (inv.password)
            demo.password = *inv.password;
        else if (inv.password_file)
            demo.password = jetdb::read_password_file(*inv.password_file);
        jetdb::make_demo(inv.operands[0], demo);
        break;
    }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // The export's workers free and take back the same few buffers for every
    // batch; handing that memory back to the system each time costs a page
    // fault per page afterwards and a TLB flush on every core meanwhile.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        return run(parse(args));
    } catch (const usage_error& e) {
        print_error(e.what());
        std::fwrite(usage_text.data(), 1, usage_text.size(), stderr);
        return 2;
    } catch (const std::bad_alloc&) {
        print_error("out of memory");
    } catch (const std::exception& e) {
        print_error(e.what());
    }
    return 1;
}
