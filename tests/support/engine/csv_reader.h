#pragma once

// CSV as RFC 4180 has it, read strictly: a stray quote, text after a
// closing quote or a lone CR is an error. Rows end in LF or CRLF; the last
// row may lack its line end.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct csv_field {
    std::string text;
    bool quoted = false;  // "" (an empty text) and an empty field (NULL) differ only here
};
using csv_row = std::vector<csv_field>;

// Hands each row to visit as soon as it ends, so that a large export is
// never held twice; visit returns false to stop. Returns what is wrong, or
// nothing when the input (as far as it was read) parsed.
std::string for_each_csv_row(std::string_view data, const std::function<bool(csv_row&&)>& visit);

struct csv_parse_result {
    std::vector<csv_row> rows;
    std::string error;  // empty when the whole input parsed
};

csv_parse_result parse_csv(std::string_view data);

} // namespace test_support
