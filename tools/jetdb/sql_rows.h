#pragma once

#include "json.h"
#include "row_buffer.h"

#include "jet/row_batch.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace jetdb {

// The rows of a table as a SQL script carries them, through a row_buffer:
// blocks end at a row's end (COPY) or a statement's (INSERT), so that a
// failure leaves no half of either.

// A row's cells, one after another with a separator: a complex cell as the
// JSON array of its items through Writer::text, the others through
// Writer::value.
template <typename Writer>
class sql_cells : public row_buffer {
protected:
    sql_cells(byte_sink& sink, const complex_sources* complex, std::size_t block_size)
        : row_buffer(sink, block_size), complex_(complex)
    {
    }
    void cells(const jet::row_batch& batch, std::size_t row, char separator)
    {
        Writer& w = static_cast<Writer&>(*this);
        for (std::size_t c = 0; c < batch.column_count(); ++c) {
            if (c)
                put(separator);
            const jet::value_view v = batch.value(row, c);
            const jet::complex_values* items = !v.null && complex_ && c < complex_->size() ? (*complex_)[c] : nullptr;
            if (items) {
                scratch_.clear();
                append_complex_json(scratch_, *items, static_cast<std::int32_t>(v.integer));
                w.text(scratch_);
            } else {
                w.value(v);
            }
        }
    }

private:
    const complex_sources* complex_;
    std::string scratch_;
};

// PostgreSQL's COPY text format: tab between fields, \N for NULL, a
// backslash before \, tab, CR and LF; Boolean t or f, bytea as \\x and hex,
// a complex cell as its JSON array. NUL, which PostgreSQL's text cannot
// hold, is left out.
class copy_writer : public sql_cells<copy_writer> {
public:
    copy_writer(byte_sink& sink, const complex_sources* complex, std::size_t block_size = std::size_t{1} << 20);
    void rows(const jet::row_batch& batch);

private:
    friend class sql_cells<copy_writer>;
    void value(const jet::value_view& v);
    void text(std::string_view s);
};

// MySQL's multi-row INSERT, at most about a megabyte a statement, for the
// session that mysql_session_sql sets (names in double quotes, no
// backslash escapes): a text that holds CR or NUL, which the mariadb client
// would not pass on, as _utf8mb4 X'hex'; Boolean 1 or 0, binary as X'hex', a Single or Double
// that is not finite as NULL (MySQL has no NaN), a complex cell as its
// JSON array.
class insert_writer : public sql_cells<insert_writer> {
public:
    insert_writer(byte_sink& sink, std::string_view table, const complex_sources* complex,
                  std::size_t block_size = std::size_t{1} << 20);
    void rows(const jet::row_batch& batch);

private:
    friend class sql_cells<insert_writer>;
    void value(const jet::value_view& v);
    void text(std::string_view s);
    std::string head_;  // INSERT INTO "T" VALUES
};

} // namespace jetdb
