#pragma once

// jetdb's command line: the table of its commands (cli.cpp), the parse of
// the arguments against it, and the usage made from it.

#include "commands.h"
#include "output.h"

#include "jet/secret.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

// Wrong usage: exit status 2, the usage after the message.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct command_row;

// What the arguments ask for. The password lives here only until the
// command takes it: the command moves it into the options it opens the
// file with, and the open cleanses it.
struct invocation {
    const command_row* command = nullptr;  // none: --help
    std::vector<std::string> operands;
    std::optional<jet::secret_string> password;
    std::optional<std::string> password_file;

    // The commands' options; each is set by its row of the option table.
    bool system = false;   // tables --system
    bool linked = false;   // tables --linked
    unsigned threads = 0;  // 0: one per processor it may run on
    export_format format = export_format::csv;
    schema_request schema;
    sql_dialect dump_dialect = sql_dialect::postgres;
    bool force = false;
    std::size_t rows = 0;  // make-demo; 0: the messages
    std::uint64_t seed = 1;
    std::uint16_t code_page = 0;  // Jet 3's text; 0: as the file's header says
};

// argv[0] is the program, argv[1] the command. Throws usage_error.
invocation parse(int argc, char** argv);

// Runs the command; what it prints goes to out. Throws what the command
// throws (see commands.h).
void run(invocation& inv, byte_sink& out);

// "usage:", a line or two per command, the help's line, and what PASSWORD
// stands for: what wrong usage prints, and what --help begins with.
std::string usage_text();
// The usage, then what each command writes and how.
std::string help_text();
// Each command's synopsis on one line, as the usage shows it
// ("jetdb tables FILE [--system] [PASSWORD]"), then "jetdb --help".
std::vector<std::string> synopses();

// What main does: parse, run, and turn an error into a line on standard
// error and the exit status (0 done, 1 an error, 2 wrong usage).
int run_command_line(int argc, char** argv);

} // namespace jetdb
