/*
 * Lists a database's saved queries or prints the SQL of one. Both functions open the file, walk
 * what read_queries returns and build their text in full before the sink sees it, so an error
 * while reading or converting writes nothing.
 */
#include "queries_command.h"

#include "jet/database.h"
#include "jet/names.h"
#include "jet/queries.h"

#include <stdexcept>
#include <utility>
#include <string>

namespace jetdb {

void list_queries(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out,
                  bool include_system)
{
    const jet::database db = jet::database::open(file, std::move(options));
    std::string text;
    for (const jet::saved_query& q : jet::read_queries(db)) {
        if (q.system && !include_system)
            continue;
        text += q.name;
        text += '\t';
        text += jet::query_kind_name(q.kind);
        text += '\n';
    }
    out.write(text.data(), text.size());
}

void print_query(const std::filesystem::path& file, std::string_view name, jet::open_options&& options,
                 byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    for (const jet::saved_query& q : jet::read_queries(db)) {
        // names_equal decides the match, not a byte comparison; the first query that matches is
        // printed and the search ends.
        if (!jet::names_equal(q.name, name))
            continue;
        std::string text;
        try {
            text = jet::access_sql(q);
        } catch (const jet::error& e) {
            // The library's message is rethrown with the file's path in front.
            throw std::runtime_error(file.string() + ": " + e.what());
        }
        text += '\n';
        out.write(text.data(), text.size());
        return;
    }
    throw std::runtime_error(file.string() + ": has no query named \"" + std::string(name) + "\"");
}

} // namespace jetdb
