#pragma once

#include "row_buffer.h"

#include "jet/complex.h"
#include "jet/row_batch.h"
#include "jet/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

// Values as JSON (RFC 8259), for JSON Lines and for the complex cells of
// CSV. Like jet's format_ functions, each writes into out, which has the
// room noted, and returns the end of what it wrote.

// A JSON string: quoted, with '"', '\', the control characters (C0 and C1)
// and U+2028/U+2029 escaped.
// A byte that is not part of valid UTF-8 becomes U+FFFD, so that the output
// is always valid UTF-8. Needs json_string_room(size): six bytes a byte at
// most, the quotes, and the slack of the sixteen-byte copies.
constexpr std::size_t json_string_room(std::size_t n)
{
    return 6 * n + 18;
}
char* json_string(char* out, std::string_view utf8);
// Standard base64 with padding. Needs base64_size(size).
constexpr std::size_t base64_size(std::size_t n)
{
    return (n + 2) / 3 * 4;
}
char* base64(char* out, std::string_view bytes);

// The room json_value needs for v.
std::size_t json_size_limit(const jet::value_view& v);
// NULL: null. Boolean: true or false. Byte, Integer, Long Integer, Single,
// Double: a number; a Single or Double that is not finite, which JSON has no
// number for, the string "NaN", "Infinity" or "-Infinity". Currency,
// Decimal, Large Number: their decimal text as a string. Date/Time: the CSV
// text as a string. Text, Memo: a string. Binary, OLE Object: base64. A
// Replication ID: "{XXXXXXXX-...}". A complex cell without its values: its
// key, a number.
char* json_value(char* out, const jet::value_view& v);

// The items of a complex cell as a JSON array: an attachment is
// {"name", "type", "data"} with the data in base64 (and "url", "timestamp"
// and "flags" where the file has them); a multi-valued cell's items are its
// values; a version history's are {"value", "modified"}.
void append_complex_json(std::string& out, const jet::complex_values& values, std::int32_t key);

// Per column of a table, the values of its complex cells; null for a
// column that is not complex.
using complex_sources = std::vector<const jet::complex_values*>;

// Writes JSON Lines: one object per row, keyed by the column names in the
// table's order, each line ending in "\n", through a row_buffer.
class jsonl_writer : public row_buffer {
public:
    // columns and complex must outlive the writer; complex may be null when
    // the table has no complex columns.
    jsonl_writer(byte_sink& sink, const std::vector<jet::column>& columns, const complex_sources* complex = nullptr,
                 std::size_t block_size = std::size_t{1} << 20);

    // The next cell of the row being built.
    void value(const jet::value_view& v);
    void end_row();
    // Every row of a batch, as value() and end_row() would write them.
    void rows(const jet::row_batch& batch);

private:
    void key();
    void text(std::string_view utf8);

    std::vector<std::string> keys_;  // per column: {"name": or ,"name":
    const complex_sources* complex_;
    std::size_t column_ = 0;
    std::string scratch_;
};

} // namespace jetdb
