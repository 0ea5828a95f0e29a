/*
 * Describes where a linked table's data comes from, as text for people. The kind is taken from the
 * connection string, the location is that string with its PWD values masked for ODBC or the
 * database path otherwise, and linked_source joins both with the foreign table's name.
 */
#include "jet/schema.h"

#include <cctype>

namespace jet {
namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    // The casts matter: std::tolower is undefined for negative char values other than EOF.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Each PWD=... of a connection string (up to its ';') as PWD=***.
std::string without_password(std::string_view connect)
{
    std::string out;
    std::size_t at = 0;
    while (at < connect.size()) {
        std::size_t end = connect.find(';', at);
        if (end == std::string_view::npos)
            end = connect.size();
        const std::string_view part = connect.substr(at, end - at);
        const std::size_t lead = part.find_first_not_of(' ');
        // Leading spaces and the key's spelling are kept: for " pwd=x", lead is 1, so the first 5
        // characters stay and the result is " pwd=***".
        if (lead != std::string_view::npos && starts_with_nocase(part.substr(lead), "PWD="))
            out += std::string(part.substr(0, lead + 4)) + "***";
        else
            out += part;
        if (end < connect.size())
            out += ';';
        at = end + 1;
    }
    return out;
}

} // namespace

std::string linked_kind(const linked_table& t)
{
    if (t.odbc)
        return "odbc";
    // A file's Connect begins with its driver's name, empty for Access:
    // ";DATABASE=..." or nothing.
    const std::string_view c = t.connect;
    // Without a ';', find gives npos and the whole string counts as the driver.
    const std::string_view driver = c.substr(0, c.find(';'));
    return driver.empty() ? "access" : std::string(driver);
}

std::string linked_location(const linked_table& t)
{
    return t.odbc ? without_password(t.connect) : t.database;
}

std::string linked_source(const linked_table& t)
{
    const std::string kind = linked_kind(t);
    const std::string what = t.odbc ? "the ODBC source " : kind == "access" ? "the Access database " : "the " + kind + " file ";
    return what + linked_location(t) + ", table " + t.foreign_name;
}

} // namespace jet
