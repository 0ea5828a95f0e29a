#include "sql_rows.h"

#include "access_sql.h"

#include "jet/value_text.h"

#include <cmath>
#include <cstring>

namespace jetdb {
namespace {

constexpr std::size_t statement_size = std::size_t{1} << 20;

const char hex_digits[] = "0123456789abcdef";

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
    : row_buffer(sink, block_size), complex_(complex)
{
}

void copy_writer::text(std::string_view s)
{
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
    switch (v.type) {
    case column_type::boolean: put(v.integer ? 't' : 'f'); return;
    case column_type::text:
    case column_type::memo:
    case column_type::decimal: text(v.bytes); return;
    case column_type::binary:
    case column_type::ole:
    case column_type::unknown: {
        // bytea's \x form, its backslash doubled for COPY.
        char* p = reserve(3 + 2 * v.bytes.size());
        p[0] = '\\';
        p[1] = '\\';
        p[2] = 'x';
        size_ += static_cast<std::size_t>(hex(p + 3, v.bytes) - p);
        return;
    }
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    case column_type::currency:
    case column_type::single_float:
    case column_type::double_float:
    case column_type::date_time:
    case column_type::replication_id:
    case column_type::complex:
    case column_type::big_int:
    case column_type::date_time_ext: break;
    }
    char* const p = reserve(jet::text_size_limit(v));
    size_ += static_cast<std::size_t>(jet::format_value(p, v) - p);
}

void copy_writer::rows(const jet::row_batch& batch)
{
    const std::size_t columns = batch.column_count();
    for (std::size_t r = 0; r < batch.row_count(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (c)
                put('\t');
            const jet::value_view v = batch.value(r, c);
            if (!v.null && complex_ && c < complex_->size() && (*complex_)[c]) {
                scratch_.clear();
                append_complex_json(scratch_, *(*complex_)[c], static_cast<std::int32_t>(v.integer));
                text(scratch_);
            } else {
                value(v);
            }
        }
        put('\n');
        commit_row();
    }
}

insert_writer::insert_writer(byte_sink& sink, std::string_view table, const complex_sources* complex,
                             std::size_t block_size)
    : row_buffer(sink, block_size), head_("INSERT INTO " + quote_name(table) + " VALUES\n"), complex_(complex)
{
}

void insert_writer::text(std::string_view s)
{
    // mysqldump's escapes, as append_mysql_literal_text writes them: at most
    // two bytes a byte.
    char* out = reserve(2 * s.size() + 2);
    char* const start = out;
    *out++ = '\'';
    for (char c : s) {
        switch (c) {
        case '\0': *out++ = '\\'; *out++ = '0'; break;
        case '\'': *out++ = '\\'; *out++ = '\''; break;
        case '\\': *out++ = '\\'; *out++ = '\\'; break;
        case '\n': *out++ = '\\'; *out++ = 'n'; break;
        case '\r': *out++ = '\\'; *out++ = 'r'; break;
        case '\x1A': *out++ = '\\'; *out++ = 'Z'; break;
        default: *out++ = c;
        }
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
    switch (v.type) {
    case column_type::text:
    case column_type::memo: text(v.bytes); return;
    case column_type::binary:
    case column_type::ole:
    case column_type::unknown: {
        char* p = reserve(3 + 2 * v.bytes.size());
        p[0] = 'X';
        p[1] = '\'';
        char* e = hex(p + 2, v.bytes);
        *e++ = '\'';
        size_ += static_cast<std::size_t>(e - p);
        return;
    }
    case column_type::single_float:
    case column_type::double_float:
        if (!std::isfinite(v.real)) {
            std::memcpy(reserve(4), "NULL", 4);
            size_ += 4;
            return;
        }
        break;
    case column_type::boolean:
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    case column_type::currency:
    case column_type::decimal:
    case column_type::big_int:
    case column_type::complex:
    case column_type::date_time:
    case column_type::replication_id:
    case column_type::date_time_ext: break;
    }
    const std::size_t room = jet::text_size_limit(v);
    const bool quoted = v.type == column_type::date_time || v.type == column_type::replication_id
        || v.type == column_type::date_time_ext;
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
    const std::size_t columns = batch.column_count();
    std::size_t statement = 0;  // where the open statement began
    bool open = false;
    for (std::size_t r = 0; r < batch.row_count(); ++r) {
        if (!open) {
            std::memcpy(reserve(head_.size()), head_.data(), head_.size());
            statement = size_;
            size_ += head_.size();
            open = true;
        } else {
            put(',');
            put('\n');
        }
        put('(');
        for (std::size_t c = 0; c < columns; ++c) {
            if (c)
                put(',');
            const jet::value_view v = batch.value(r, c);
            if (!v.null && complex_ && c < complex_->size() && (*complex_)[c]) {
                scratch_.clear();
                append_complex_json(scratch_, *(*complex_)[c], static_cast<std::int32_t>(v.integer));
                text(scratch_);
            } else {
                value(v);
            }
        }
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
