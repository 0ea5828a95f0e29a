#pragma once

#include "csv.h"

#include "jet/types.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

// The output could not be written (a closed pipe, a full disk).
class output_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes to a file descriptor with write(2), whole blocks at a time.
class fd_sink : public byte_sink {
public:
    fd_sink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    void write(const char* data, std::size_t size) override;

private:
    int fd_;
    std::string name_;
};

// When fd is a pipe, makes its buffer as large as the system lets this
// process make it, up to the largest block the writers hand over at once:
// a reader at the other end then drains it in a few large reads instead of
// waking the writer every 64 KiB. Anything else is left as it is.
void enlarge_pipe(int fd);

// One line on standard error for each column of a type the engine does not
// know, whose raw bytes jetdb writes: once per column however often it is
// read.
void note_unknown_types(std::string_view table, const std::vector<jet::column>& columns);

} // namespace jetdb
