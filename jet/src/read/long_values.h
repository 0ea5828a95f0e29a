#pragma once

#include "file/pages.h"
#include "read/rows.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace jet::detail::reading {

// Fetches the long values (memo, OLE) that rows point to, and counts the
// bytes that a table hands out of them and of overflow rows: each stored
// byte belongs to one value of one row, so a table cannot yield more of
// them than the file holds unless its rows share storage. Without the
// count, a small damaged file could make a snapshot huge.
class long_value_fetcher {
public:
    long_value_fetcher(page_source& src, std::uint64_t spent_before) : src_(src), spent_(spent_before) {}

    // The value that field, a long value's 12-byte header in a row on
    // row_page, describes. The view stays valid until the next fetch.
    bytes fetch(bytes field, const std::string& column, const std::string& table, std::uint32_t row_page,
                const row_context& where);
    // Counts n bytes of what (long values, overflow rows) handed out.
    void spend(std::size_t n, const char* what, const std::string& table, const row_context& where);

    std::uint64_t spent() const { return spent_; }
    bool overspent() const { return overspent_; }

private:
    page_source& src_;
    std::vector<std::uint8_t> raw_;
    std::vector<std::uint8_t> segment_;
    std::unordered_set<std::uint32_t> seen_;
    std::uint64_t spent_ = 0;
    bool overspent_ = false;
};

} // namespace jet::detail::reading
