/*
 * Writes batches of rows as PostgreSQL COPY lines or as MySQL INSERT statements. In both writers
 * rows walks the batch and calls the base class's cells, which calls back value for a plain cell
 * and text for a complex cell's JSON. These reserve room for the longest result, write straight
 * into it and then move size_ on by what was really written. commit_row follows only a whole line
 * or a whole statement.
 */
#include "sql_rows.h"

#include "access_sql.h"

#include "jet/column_kinds.h"
#include "jet/value_text.h"

#include <cmath>
#include <cstring>

namespace jetdb {
namespace {

// Tested after a row is added, so a statement can pass this by up to one row, and a single larger
// row still goes out whole.
constexpr std::size_t statement_size = std::size_t{1} << 20;

const char hex_digits[] = "0123456789abcdef";

// Writes two digits a byte, high half first (0x4F becomes 4f), and returns the end, from which the
// callers reckon the length. The bytes are taken as unsigned, since a negative char would index
// before hex_digits.
char* hex(char* out, std::string_view bytes)
{
    for (unsigned char b : bytes) {
        *out++ = hex_digits[b >> 4];
        *out++ = hex_digits[b & 15];
    }
    return out;
}

} // namespace

copy_writer::copy_writer(byte_sink& sink, const complex_sources* complex, std::size_t block_size)
    : sql_cells(sink, complex, block_size)
{
}

void copy_writer::text(std::string_view s)
{
    // Every byte may become two. The bytes of a multi-byte UTF-8 character are all above 0x7F and
    // match no case below. A text that reads \N leaves as \\N, which COPY does not take for NULL.
    char* out = reserve(2 * s.size());
    char* const start = out;
    for (char c : s) {
        switch (c) {
        case '\\': *out++ = '\\'; *out++ = '\\'; break;
        case '\t': *out++ = '\\'; *out++ = 't'; break;
        case '\n': *out++ = '\\'; *out++ = 'n'; break;
        case '\r': *out++ = '\\'; *out++ = 'r'; break;
        case '\0': break;
        default: *out++ = c;
        }
    }
    size_ += static_cast<std::size_t>(out - start);
}

void copy_writer::value(const jet::value_view& v)
{
    using jet::column_type;
    if (v.null) {
        char* p = reserve(2);
        p[0] = '\\';
        p[1] = 'N';
        size_ += 2;
        return;
    }
    const jet::column_kind& kind = jet::kind_of(v.type);
    if (v.type == column_type::boolean) {
        put(v.integer ? 't' : 'f');
    } else if (kind.text == jet::text_form::verbatim) {
        text(v.bytes);
    } else if (kind.text == jet::text_form::hex) {
        // bytea's \x form, its backslash doubled for COPY.
        char* p = reserve(3 + 2 * v.bytes.size());
        p[0] = '\\';
        p[1] = '\\';
        p[2] = 'x';
        size_ += static_cast<std::size_t>(hex(p + 3, v.bytes) - p);
    } else {
        // Goes in unescaped, so format_value must not yield a tab, a backslash or a line end for
        // these kinds.
        char* const p = reserve(jet::text_size_limit(v));
        size_ += static_cast<std::size_t>(jet::format_value(p, v) - p);
    }
}

void copy_writer::rows(const jet::row_batch& batch)
{
    for (std::size_t r = 0; r < batch.row_count(); ++r) {
        cells(batch, r, '\t');
        put('\n');
        commit_row();
    }
}

insert_writer::insert_writer(byte_sink& sink, std::string_view table, const complex_sources* complex,
                             std::size_t block_size)
    : sql_cells(sink, complex, block_size), head_("INSERT INTO " + quote_name(table) + " VALUES\n")
{
}

void insert_writer::text(std::string_view s)
{
    // The mariadb client drops a CR before a line end, and reads no NUL: a
    // text with either goes as its UTF-8 bytes in hex, whole.
    if (s.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
        // Room is 11 bytes for the head, two digits a byte and the closing quote: an a and a CR
        // become _utf8mb4 X'610d', 16 bytes.
        static constexpr std::string_view head = "_utf8mb4 X'";
        char* p = reserve(head.size() + 2 * s.size() + 1);
        std::memcpy(p, head.data(), head.size());
        char* e = hex(p + head.size(), s);
        *e++ = '\'';
        size_ += static_cast<std::size_t>(e - p);
        return;
    }
    // Room for a text of nothing but quotes, plus the two around it: O'Neil reserves 14 bytes and
    // takes 9.
    char* out = reserve(2 * s.size() + 2);
    char* const start = out;
    *out++ = '\'';
    for (char c : s) {
        if (c == '\'')
            *out++ = '\'';
        *out++ = c;
    }
    *out++ = '\'';
    size_ += static_cast<std::size_t>(out - start);
}

void insert_writer::value(const jet::value_view& v)
{
    using jet::column_type;
    if (v.null) {
        std::memcpy(reserve(4), "NULL", 4);
        size_ += 4;
        return;
    }
    const jet::column_kind& kind = jet::kind_of(v.type);
    // A number kept as text passes by here and is written unquoted at the end.
    if (kind.text == jet::text_form::verbatim && !kind.number) {  // Text, Memo
        text(v.bytes);
        return;
    }
    if (kind.text == jet::text_form::hex) {
        char* p = reserve(3 + 2 * v.bytes.size());
        p[0] = 'X';
        p[1] = '\'';
        char* e = hex(p + 2, v.bytes);
        *e++ = '\'';
        size_ += static_cast<std::size_t>(e - p);
        return;
    }
    if (kind.storage == jet::column_storage::real && kind.number && !std::isfinite(v.real)) {
        std::memcpy(reserve(4), "NULL", 4);
        size_ += 4;
        return;
    }
    // Dates and GUIDs as quoted text; numbers, Booleans and a complex key as
    // they are.
    const std::size_t room = jet::text_size_limit(v);
    const bool quoted = !kind.number && v.type != column_type::boolean && v.type != column_type::complex;
    char* const p = reserve(room + 2);
    char* e = p;
    if (quoted)
        *e++ = '\'';
    e = jet::format_value(e, v);
    if (quoted)
        *e++ = '\'';
    size_ += static_cast<std::size_t>(e - p);
}

void insert_writer::rows(const jet::row_batch& batch)
{
    // Local to the call: no statement spans two batches, and an empty batch writes nothing, not
    // even the head.
    std::size_t statement = 0;  // where the open statement began
    bool open = false;
    for (std::size_t r = 0; r < batch.row_count(); ++r) {
        if (!open) {
            std::memcpy(reserve(head_.size()), head_.data(), head_.size());
            // Taken before size_ moves, so that the length tested below counts the head.
            statement = size_;
            size_ += head_.size();
            open = true;
        } else {
            put(',');
            put('\n');
        }
        put('(');
        cells(batch, r, ',');
        put(')');
        if (size_ - statement >= statement_size) {
            put(';');
            put('\n');
            commit_row();
            open = false;
        }
    }
    if (open) {
        put(';');
        put('\n');
        commit_row();
    }
}

} // namespace jetdb
