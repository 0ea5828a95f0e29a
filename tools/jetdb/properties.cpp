/*
 * Lists the properties of one table, or of the user tables, as JSON Lines. Each table's definition
 * is read once, and its own properties are appended before its columns'. The objects gather in one
 * string that reaches the sink in a single write at the end, so an error on the way leaves the
 * output untouched.
 */
#include "properties.h"

#include "json.h"

#include "jet/database.h"
#include "jet/table.h"

#include <utility>
#include <vector>

namespace jetdb {
namespace {

void append_string(std::string& out, std::string_view s)
{
    // Makes room for the longest escaped form, lets json_string write in place, then cuts the
    // string back to the end pointer it returned.
    const std::size_t at = out.size();
    out.resize(at + json_string_room(s.size()));
    out.resize(static_cast<std::size_t>(json_string(out.data() + at, s) - out.data()));
}

void append_property(std::string& out, const std::string& table, const std::string* column, const jet::property& p)
{
    out += "{\"table\":";
    append_string(out, table);
    out += ",\"column\":";
    if (column)
        append_string(out, *column);
    else
        out += "null";
    out += ",\"name\":";
    append_string(out, p.name);
    out += ",\"value\":";
    const jet::value_view v = p.value();
    const std::size_t at = out.size();
    out.resize(at + json_size_limit(v));
    out.resize(static_cast<std::size_t>(json_value(out.data() + at, v) - out.data()));
    out += "}\n";
}

} // namespace

void list_properties(const std::filesystem::path& file, const std::optional<std::string>& table,
                     jet::open_options&& options, byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    const std::vector<std::string> names = table ? std::vector<std::string>{*table} : db.table_names();
    std::string text;
    for (const std::string& requested : names) {
        // One lookup and one read of the definition; its name is the
        // catalog's spelling, whatever the case asked.
        const jet::table t = db.table(requested);
        const std::string& name = t.name();
        const std::vector<jet::column>& columns = t.columns();
        const jet::table_properties& props = t.properties();
        for (const jet::property& p : props.table)
            append_property(text, name, nullptr, p);
        // props.columns runs parallel to columns, so one index must serve both.
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (const jet::property& p : props.columns[c])
                append_property(text, name, &columns[c].name, p);
    }
    // With no properties at all this still calls the sink, with size 0.
    out.write(text.data(), text.size());
}

} // namespace jetdb
