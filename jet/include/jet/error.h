#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace jet {

// What went wrong, so that a caller can word it in its own language.
enum class error_kind {
    other,
    no_file_named,
    not_found,          // the file or a folder of its path does not exist
    access_denied,
    unreadable,         // opening, examining or reading failed otherwise; detail: the system's reason
    not_a_file,         // detail: "directory", "fifo", "socket", "device", or empty for anything else
    empty_file,
    not_a_database,     // no Jet signature
    encrypted,          // an ACE file encrypted with an Office scheme; detail: the scheme
    msisam_format,      // Microsoft Money
    unknown_version,    // detail: the version byte (also ACE versions after 0x06)
    truncated,          // detail: the size in bytes
    too_large,
    password_required,
    password_wrong,
    unknown_code_page,  // Jet 3 text in a code page there is no decoder for; detail: its number
    damaged,            // page and offset; detail: what is wrong there
    no_such_table,      // detail: the table's name
    linked_table,       // its rows are elsewhere; detail: where (jet::linked_source)
    out_of_memory,
};

struct error_details {
    error_kind kind = error_kind::other;
    std::string path;  // the file, absolute, in the system's encoding
    std::optional<std::uint32_t> page;
    std::optional<std::uint64_t> offset;
    std::string detail;
};

// The one exception type of the engine. what() names the file, what is
// wrong and, where it applies, the page and offset, in English, so that it
// can be shown as it stands; details() says the same in parts.
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    error(const std::string& what, error_details details)
        : std::runtime_error(what), details_(std::make_shared<const error_details>(std::move(details)))
    {
    }

    // Kind other, with nothing but what(), for errors thrown without details.
    const error_details& details() const noexcept
    {
        static const error_details none;
        return details_ ? *details_ : none;
    }
    error_kind kind() const noexcept { return details().kind; }

private:
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const error_details> details_;
};

} // namespace jet
