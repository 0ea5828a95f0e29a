#pragma once

#include "jet/secret.h"

#include <string>

namespace jetdb {

// The first line of the file, without its line end (LF or CR LF). Throws
// std::runtime_error naming the file when it cannot be read, or when its
// first line is longer than a password can be.
jet::secret_string read_password_file(const std::string& path);

// Whether standard input is a terminal that can be asked.
bool can_ask_for_password();

// Writes the prompt to standard error and reads one line from standard
// input with the terminal's echo off. The terminal is set back as it was on
// every way out: the answer, an error, end of input, and the signals that
// end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT), which are then
// raised again. Throws std::runtime_error when nothing could be read.
jet::secret_string ask_for_password(const std::string& prompt);

} // namespace jetdb
