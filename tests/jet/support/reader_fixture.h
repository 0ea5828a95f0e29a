#pragma once

// The reader's tests: what was written compared with what is read back,
// and the bytes of a file to damage.

#include "table_shapes.h"

#include "jet/database.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Empty when the value read is the cell written into a column of that
// definition, else what differs. Jet cannot store a NULL Boolean, so NULL
// written reads back as false.
std::string mismatch(const jet::column_def& def, const jet::cell& written, const jet::value_view& read);

// Reads every row through a cursor and through a snapshot and compares
// both with the rows written; empty when all agree, else the first
// difference.
std::string compare_table(const jet::database& db, const test_support::table_rows& table);

// The page of a table's definition, as the catalog gives it.
std::uint32_t definition_page(const jet::database& db, const std::string& table);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Little-endian fields of a file's bytes, as Jet stores them.
std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at);
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at);
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v);
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v);

// Deterministic text of the given length in characters, drawn from ASCII,
// Latin-1 and CJK when cjk is set.
std::string sample_text(std::size_t characters, std::uint64_t seed, bool cjk);

// The message of the jet::error that f throws; empty if it throws none.
std::string error_of(const std::function<void()>& f);

} // namespace test_support
