// jetdb: lists and exports the tables of Access (Jet and ACE) databases and writes the demo
// database. Exit status 0 on success, 1 on an error, 2 on wrong usage.

#include "commands.h"
#include "output.h"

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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr std::string_view usage_text =
    "usage:\n"
    "  jetdb tables FILE [--system] [--password PW]\n"
    "                                             the user tables (and system ones), one a line\n"
    "  jetdb export FILE TABLE [--password PW] [--threads N]\n"
    "                                             the table as CSV on standard output\n"
    "  jetdb make-demo FILE [--rows N] [--seed S] [--force] [--password PW]\n"
    "                                             write the demo database (table T_MSG)\n"
    "  jetdb --help                               this text\n";

constexpr std::string_view help_details =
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
    "its decimal text. If the table turns out damaged part way, the rows read\n"
    "before the damage are written, the error is reported and the status is 1.\n"
    "export decodes and formats the rows on N threads (1 to 1024; default: as\n"
    "many as the processors it may run on); the output is the same for every N.\n"
    "\n"
    "Exit status: 0 on success, 1 on an error (reported on standard error in a\n"
    "line beginning \"jetdb: \"), 2 on wrong usage.\n";

class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class command { help, tables, export_table, make_demo };

struct invocation {
    command cmd = command::help;
    std::vector<std::string> operands;
    jetdb::demo_request demo;
    std::optional<std::string> password;
    unsigned threads = 0;  // 0: one per processor it may run on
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
            inv.password = std::string(take_value());
        } else if (demo && option == "--rows") {
            inv.demo.rows = parse_number(option, take_value(), 1, std::numeric_limits<std::int32_t>::max());
        } else if (demo && option == "--seed") {
            inv.demo.seed = parse_number(option, take_value(), 0, std::numeric_limits<std::uint64_t>::max());
        } else if (inv.cmd == command::export_table && option == "--threads") {
            inv.threads = static_cast<unsigned>(parse_number(option, take_value(), 1, 1024));
        } else if (inv.cmd == command::tables && option == "--system" && !inline_value) {
            inv.system = true;
        } else if (demo && option == "--force" && !inline_value) {
            inv.demo.force = true;
        } else {
            throw usage_error("unknown option '" + std::string(arg) + "' for " + std::string(name));
        }
    }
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

int run(const invocation& inv)
{
    jetdb::fd_sink out(1, "standard output");
    jet::open_options open;
    if (inv.password)
        open.password = *inv.password;
    switch (inv.cmd) {
    case command::help: {
        std::string text(usage_text);
        text += help_details;
        out.write(text.data(), text.size());
        break;
    }
    case command::tables:
        jetdb::list_tables(inv.operands[0], open, out, inv.system);
        break;
    case command::export_table:
        jetdb::export_table(inv.operands[0], inv.operands[1], open, out, inv.threads);
        break;
    case command::make_demo: {
        jetdb::demo_request demo = inv.demo;
        if (inv.password)
            demo.password = *inv.password;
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
