#pragma once

// What the tests of jetdb's writers share: a sink that keeps what it is
// given, and batches of values made the way the reader makes them.

#include "random_source.h"
#include "row_buffer.h"

#include "jet/row_batch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class string_sink : public jetdb::byte_sink {
public:
    void write(const char* data, std::size_t size) override { writes.emplace_back(data, size); }
    std::string all() const;
    std::vector<std::string> writes;
};

// Adds v as the next row's value of a batch's column, the way the reader
// stores it.
void append_value(jet::column_values& c, std::size_t row, const jet::value_view& v);

// A random value of type t; texts that need quotes, empty ones and NULLs
// come often. bytes holds what the view points to.
jet::value_view random_value(jet::column_type t, random_source& random, int null_percent, std::string& bytes);

// One column of each type the reader hands out, named by its type.
std::vector<jet::column> every_type_columns();

// Adds rows of random values to a batch just reset to defs, and sets its
// row count.
void add_random_rows(jet::row_batch& batch, const std::vector<jet::column>& defs, std::size_t rows,
                     random_source& random, int null_percent);

} // namespace test_support
