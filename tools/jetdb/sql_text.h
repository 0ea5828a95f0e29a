#pragma once

#include <string>
#include <string_view>

namespace jetdb {

// Text from the file as parts of SQL: one home for the quoting that keeps
// a name, a literal or a comment what it is whatever the text holds.

enum class sql_dialect { sqlite, postgres, mysql };

// A name in double quotes, inner double quotes doubled: the form every
// dialect takes for any name, reserved words, spaces and umlauts included
// (MySQL in the ANSI_QUOTES mode that jetdb's scripts set).
std::string quote_name(std::string_view name);
// A string literal in single quotes, inner single quotes doubled, the one
// escape of every dialect (MySQL's in the NO_BACKSLASH_ESCAPES mode that
// jetdb's scripts set, which the mariadb client follows too when it looks
// for its own commands). NUL, which PostgreSQL's strings cannot hold and
// the mariadb client does not read, is left out.
std::string quote_literal(std::string_view text, sql_dialect d);
// A MySQL literal of the text's UTF-8 bytes in hex (_utf8mb4 X'...'): the
// mariadb client passes it on whole, CRs and NULs included, and finds no
// quote or command of its own in it.
std::string mysql_hex_literal(std::string_view text);
// A line of text from the file as the rest of a "--" comment: line ends
// and other control characters become spaces.
std::string comment_text(std::string_view text);
// A PostgreSQL dollar-quoted string of the text, with a tag (from base)
// that does not occur in it: its end is the one the quote writes.
std::string dollar_quote(std::string_view text, std::string_view base);

} // namespace jetdb
