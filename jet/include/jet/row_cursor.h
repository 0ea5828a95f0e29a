#pragma once

#include "jet/types.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace jet {

class database;

namespace detail {
struct cursor_impl;
}

// Reads the rows of one table, one at a time, without holding more than a
// few pages in memory. Made by database::open_table.
class row_cursor {
public:
    row_cursor(row_cursor&&) noexcept;
    row_cursor& operator=(row_cursor&&) noexcept;
    ~row_cursor();

    const std::vector<column>& columns() const;

    // Moves to the next live row; false at the end. Throws jet::error on a
    // damaged structure.
    bool next();

    // A cell of the current row. Its views stay valid until the next call
    // of next().
    value_view value(std::size_t col) const;

private:
    friend class database;
    friend class table;
    explicit row_cursor(std::unique_ptr<detail::cursor_impl> impl);
    std::unique_ptr<detail::cursor_impl> impl_;
};

} // namespace jet
