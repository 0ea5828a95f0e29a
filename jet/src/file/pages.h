#pragma once

#include "file/format.h"
#include "file/page_buffer.h"
#include "jet/error.h"
#include "jet/options.h"
#include "file/page_codec.h"
#include "values/code_pages.h"
#include "values/bytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail::reading {

// The pages of an open database file. The file is opened read-only and
// without any lock; pages are read with pread, decoded when the database
// key asks for it, and a few are kept in a small cache.
//
// One thread at a time; share() gives another thread a reader of its own.
class page_source {
public:
    // Checks page 0: signature, version, size, password and encryption.
    page_source(const std::filesystem::path& path, const open_options& options);
    ~page_source();
    page_source(const page_source&) = delete;
    page_source& operator=(const page_source&) = delete;

    // A reader of the same open file with a cache of its own.
    std::unique_ptr<page_source> share() const;

    const std::filesystem::path& path() const { return path_; }
    const std::string& file_name() const { return name_; }
    file_format format() const { return format_; }
    const tdef_layout& layout() const { return *layout_; }
    std::size_t page_size() const { return layout_->page_size; }
    std::uint32_t page_count() const { return page_count_; }
    // Jet 3: the code page its text is decoded in (the header's, or the one
    // the options name). Null for a later format not given one.
    const code_page* text_code_page() const { return text_page_; }

    // One page through the cache. The view stays valid until the next call
    // of page(). Throws if n lies beyond the end of the file.
    bytes page(std::uint32_t n, std::uint32_t referred_from = 0);

    // Reads count whole pages starting at first into out (count pages long),
    // decoded. The caller has checked that they exist.
    void read_pages(std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> out);

    // Error messages naming this file; detail is what a caller may word
    // for itself (see error_details).
    [[noreturn]] void fail(error_kind kind, std::string_view what, std::string detail = {}) const;
    [[noreturn]] void damaged(std::uint32_t page, std::size_t offset, std::string_view what) const;

private:
    void read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    void decode(std::uint32_t n, std::span<std::uint8_t> page);
    void check_password(std::span<const std::uint8_t> header, const secret_string& given) const;
    void set_up_encryption(std::span<const std::uint8_t> page0, const secret_string& password);
    struct shared_tag {};
    page_source(const page_source& other, shared_tag);

    struct descriptor {
        int fd = -1;
        ~descriptor();
    };

    std::filesystem::path path_;
    std::string name_;
    std::shared_ptr<const descriptor> file_;
    int fd_ = -1;
    file_format format_ = file_format::jet4;
    const tdef_layout* layout_ = &jet4_layout;
    std::uint32_t page_count_ = 0;
    const code_page* text_page_ = nullptr;
    std::unique_ptr<page_codec> codec_;  // null: pages are stored as read

    struct slot {
        std::uint32_t page = 0;
        std::uint64_t used = 0;  // 0: empty
        page_buffer bytes;
    };
    std::array<slot, 8> cache_;
    std::uint64_t clock_ = 0;
};

} // namespace jet::detail::reading
