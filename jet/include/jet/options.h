#pragma once

#include "jet/secret.h"
#include "jet/types.h"

#include <cstdint>
#include <string>

namespace jet {

// How database::open reads a file.
struct open_options {
    secret_string password;  // UTF-8; empty means none given
    // Jet 3 text is decoded in this Windows code page instead of the one
    // the file's header names (0: the header's). See code_pages.h.
    std::uint16_t code_page = 0;
};

// How database_writer writes one.
struct create_options {
    secret_string password;  // UTF-8, at most 20 characters; empty for none
    bool overwrite = false;  // replace an existing file
    // Jet 3 exists for the tests of the reader; the program writes Jet 4.
    file_format format = file_format::jet4;
    // Non-zero: every page after page 0 is RC4-encoded under this key
    // combined with the page number, as Jet's "encrypted" databases are.
    std::uint32_t database_key = 0;
};

} // namespace jet
