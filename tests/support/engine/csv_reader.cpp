/*
 * Parses CSV in one forward pass over the bytes, filling a field, then a row, and moving each
 * finished row to the visitor. parse_csv is the same pass with a visitor that keeps everything. An
 * error comes back as text with its byte offset, and rows before it have already been handed over.
 */
#include "csv_reader.h"

namespace test_support {

std::string for_each_csv_row(std::string_view data, const std::function<bool(csv_row&&)>& visit)
{
    csv_row row;
    csv_field field;
    std::size_t i = 0;
    const auto fail = [&](const char* what) { return std::string(what) + " at byte " + std::to_string(i); };
    while (i < data.size()) {
        if (data[i] == '"') {
            field.quoted = true;
            ++i;
            for (;;) {
                if (i >= data.size())
                    return fail("unterminated quoted field");
                if (data[i] == '"') {
                    // A doubled quote stands for one: "a""b" in the input gives a"b.
                    if (i + 1 < data.size() && data[i + 1] == '"') {
                        field.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text += data[i++];
            }
            if (i < data.size() && data[i] != ',' && data[i] != '\n' && data[i] != '\r')
                return fail("text after a closing quote");
        } else {
            while (i < data.size() && data[i] != ',' && data[i] != '\n' && data[i] != '\r') {
                if (data[i] == '"')
                    return fail("quote inside an unquoted field");
                field.text += data[i++];
            }
        }
        // The last row has no line end: it is handed over here, and returning skips the check
        // after the loop.
        if (i >= data.size()) {
            row.push_back(std::move(field));
            visit(std::move(row));
            return {};
        }
        const char sep = data[i++];
        row.push_back(std::move(field));
        field = {};
        if (sep == ',')
            continue;
        if (sep == '\r') {
            if (i >= data.size() || data[i] != '\n')
                return fail("CR without LF");
            ++i;
        }
        // Stopping early is no error, so the result is empty.
        if (!visit(std::move(row)))
            return {};
        row = {};
    }
    // For "a," the row holds one field and needs an empty second one. After a line end the row is
    // empty, so a final newline adds no row.
    if (!row.empty()) {  // ended right after a comma
        row.push_back(std::move(field));
        visit(std::move(row));
    }
    return {};
}

csv_parse_result parse_csv(std::string_view data)
{
    csv_parse_result result;
    result.error = for_each_csv_row(data, [&](csv_row&& row) {
        result.rows.push_back(std::move(row));
        return true;
    });
    return result;
}

} // namespace test_support
