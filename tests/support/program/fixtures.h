#pragma once

#include <jet/writer.h>

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// One row of the test table T_MSG(id, num, msg).
struct msg_row {
    std::int64_t id;
    std::int64_t num;
    std::string msg;  // UTF-8
};

// A few rows with Chinese and ASCII text, a negative and a large number.
std::vector<msg_row> sample_rows();

// Writes T_MSG(id Long, num Long, msg Text) with the rows to path.
void write_msg_table(const std::filesystem::path& path, const std::vector<msg_row>& rows,
                     const jet::create_options& options = {});

// Writes a table whose columns are exactly these (all Long Integer except
// names beginning "msg" or "text", which are Text); every row i holds i*10+c
// in integer column c and "r<i>c<c>" in text column c.
void write_table(const std::filesystem::path& path, const std::string& table,
                 const std::vector<std::string>& columns, int rows);

std::filesystem::path to_path(const QString& s);

} // namespace test_support
