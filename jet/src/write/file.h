#pragma once

#include "jet/error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace jet::detail {

// The file a database_writer fills: a temporary file beside the target,
// written page by page, that takes the target's name only in publish().
// Until then (and if publish fails) the destructor removes it.
class output_file {
public:
    output_file(std::filesystem::path target, bool overwrite, std::size_t page_size);
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // With a non-zero key every page but page 0 is RC4'd under
    // key ^ page number, as Jet does.
    void set_page_key(std::uint32_t key) { page_key_ = key; }

    // Writes one whole page. Runs of consecutive pages are buffered.
    void write_page(std::uint32_t page, std::span<const std::uint8_t> data);
    void publish();

    const std::filesystem::path& target() const { return target_; }
    [[noreturn]] void fail(const std::string& what) const;
    [[noreturn]] void fail(error_kind kind, const std::string& what) const;

private:
    void flush();
    void write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool overwrite_;
    std::size_t page_size_;
    int fd_ = -1;
    std::uint32_t page_key_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::uint32_t buffer_first_ = 0;
    std::size_t buffer_pages_ = 0;
};

} // namespace jet::detail
