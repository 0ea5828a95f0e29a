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

// PostgreSQL's COPY text format: tab between fields, \N for NULL, a
// backslash before \, tab, CR and LF; Boolean t or f, bytea as \\x and hex,
// a complex cell as its JSON array. NUL, which PostgreSQL's text cannot
// hold, is left out.
class copy_writer : public row_buffer {
public:
    copy_writer(byte_sink& sink, const complex_sources* complex, std::size_t block_size = std::size_t{1} << 20);
    void rows(const jet::row_batch& batch);

private:
    void value(const jet::value_view& v);
    void text(std::string_view s);
    const complex_sources* complex_;
    std::string scratch_;
};

// MySQL's multi-row INSERT, at most about a megabyte a statement, for the
// session that mysql_session_sql sets (names in double quotes): texts with
// mysqldump's backslash escapes, Boolean 1 or 0, binary as X'hex', a Single or Double
// that is not finite as NULL (MySQL has no NaN), a complex cell as its
// JSON array.
class insert_writer : public row_buffer {
public:
    insert_writer(byte_sink& sink, std::string_view table, const complex_sources* complex,
                  std::size_t block_size = std::size_t{1} << 20);
    void rows(const jet::row_batch& batch);

private:
    void value(const jet::value_view& v);
    void text(std::string_view s);
    std::string head_;  // INSERT INTO "T" VALUES
    const complex_sources* complex_;
    std::string scratch_;
};

} // namespace jetdb
