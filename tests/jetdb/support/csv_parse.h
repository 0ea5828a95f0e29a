#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jetdb_test {

struct csv_field {
    std::string text;
    bool quoted = false;  // "" (an empty text) and an empty field (NULL) differ only here
};
using csv_row = std::vector<csv_field>;

struct csv_parse_result {
    std::vector<csv_row> rows;
    std::string error;  // empty when the whole input parsed
};

// Splits CSV with RFC 4180 quoting (inner quotes doubled). Rows end in LF or
// CRLF; the last row may lack its line end.
csv_parse_result parse_csv(std::string_view data);

} // namespace jetdb_test
