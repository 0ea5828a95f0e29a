/*
 * Opens a database file, finds out its format and hands out its pages, decoded. The constructor
 * does the checks in order: kind of file, signature, version, size, then the unmasked header with
 * its code page, password and database key. After that page() serves single pages through a small
 * cache and read_pages() fills a caller's buffer directly; both go through read_at and then
 * decode, which applies the codec if there is one. share() gives a second source on the same open
 * descriptor with its own cache and codec. Failures are thrown as error, with the file's name in
 * the message.
 */
#include "file/pages.h"

#include "file/crypto.h"
#include "file/page_codec.h"
#include "values/stored_text.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace jet::detail::reading {
namespace {

std::string absolute_name(const std::filesystem::path& path)
{
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return (ec ? path : abs.lexically_normal()).string();
}

bool starts_with(bytes b, std::size_t at, std::string_view text)
{
    if (!fits(at, text.size(), b.size()))
        return false;
    return std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

} // namespace

page_source::page_source(const std::filesystem::path& path, const open_options& options)
    : path_(path), name_(absolute_name(path))
{
    // Thrown directly, since fail() would begin the message with a name that does not exist.
    if (path.empty())
        throw error("no database file was named", {error_kind::no_file_named, {}, {}, {}, {}});
    auto file = std::make_shared<descriptor>();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, so that the
    // check below can refuse it. O_NOCTTY keeps a terminal from becoming the controlling one.
    file->fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    fd_ = file->fd;
    // file_ owns the descriptor before the first check, so a throw from this constructor still
    // closes it, although ~page_source does not run then.
    file_ = std::move(file);
    if (fd_ < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            fail(error_kind::not_found, "the file could not be found (no such file)");
        if (e == EACCES || e == EPERM)
            fail(error_kind::access_denied, "cannot be read: permission denied");
        fail(error_kind::unreadable, std::string("cannot be opened: ") + std::strerror(e), std::strerror(e));
    }
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            const int e = errno;
            fail(error_kind::unreadable, std::string("cannot be examined: ") + std::strerror(e), std::strerror(e));
        }
        // detail: what the file is instead, one word a caller can word.
        if (S_ISDIR(st.st_mode))
            fail(error_kind::not_a_file, "is a directory, not a database file", "directory");
        if (S_ISFIFO(st.st_mode))
            fail(error_kind::not_a_file, "is a named pipe (FIFO), not a database file", "fifo");
        if (S_ISSOCK(st.st_mode))
            fail(error_kind::not_a_file, "is a socket, not a database file", "socket");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            fail(error_kind::not_a_file, "is a device, not a database file", "device");
        if (!S_ISREG(st.st_mode))
            fail(error_kind::not_a_file, "is not a regular file, so not a database file");
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size == 0)
            fail(error_kind::empty_file, "the file is empty, not a database");

        page_buffer first(std::min<std::uint64_t>(size, jet4_page_size));
        read_at(0, first);
        const bytes p0(first.data(), first.size());
        const bool magic = p0.size() >= file_magic.size()
            && std::memcmp(p0.data(), file_magic.data(), file_magic.size()) == 0;
        if (magic && starts_with(p0, engine_name_offset, engine_name_msisam))
            fail(error_kind::msisam_format, "is a Microsoft Money (MSISAM) file, not an Access database");
        const bool named = starts_with(p0, engine_name_offset, engine_name_jet)
            || starts_with(p0, engine_name_offset, engine_name_ace);
        // The size test also makes the read of the version byte below valid for a very short file.
        if (!magic || !named || p0.size() <= version_offset)
            fail(error_kind::not_a_database, "is not an Access database (no Jet signature at its start)");
        // The version byte decides; the engine's name follows it in files
        // that Access wrote.
        const std::uint8_t version = p0[version_offset];
        if (version == version_jet3) {
            format_ = file_format::jet3;
            layout_ = &jet3_layout;
        } else if (version <= version_ace17) {
            // This needs file_format's members from jet4 on to follow the order of the version
            // bytes without gaps: version_jet4 + 2 gives the second member after jet4.
            format_ = static_cast<file_format>(static_cast<int>(file_format::jet4) + (version - version_jet4));
            layout_ = &jet4_layout;
        } else {
            fail(error_kind::unknown_version, "has an unknown Jet version " + hex(version), hex(version));
        }
        const std::size_t ps = layout_->page_size;
        if (size % ps != 0)
            fail(error_kind::truncated,
                 "is truncated or damaged: its size, " + std::to_string(size) + " bytes, is not a whole number of "
                     + std::to_string(ps) + "-byte pages",
                 std::to_string(size));
        if (size / ps < 3)
            fail(error_kind::truncated, "is truncated: " + std::to_string(size) + " bytes hold no catalog", std::to_string(size));
        // This bound also keeps the cast to 32 bits below from losing anything: page_count_ is at
        // most 16777215.
        if (size / ps > 0xFFFFFFu)
            fail(error_kind::too_large, "is larger than any Jet database can be");
        page_count_ = static_cast<std::uint32_t>(size / ps);

        // first holds a whole page by now, because the file has passed the check for at least
        // three.
        std::vector<std::uint8_t> header(first.data(), first.data() + ps);
        // The header is unmasked in this copy, before the password and the database key are read
        // from it, and make_office_codec gets the same unmasked page.
        const std::size_t header_length = is_jet3(format_) ? jet3_header_length : jet4_header_length;
        // The engine's own RC4 for these few bytes: OpenSSL's, from its
        // legacy provider, costs more to load than a small export takes, and
        // is loaded only for a file whose pages are encoded or encrypted.
        crypto::own_rc4(header_rc4_key, std::span(header).subspan(header_offset, header_length));
        // Jet 4 and later store text as Unicode, whatever the header says.
        if (is_jet3(format_) || options.code_page != 0) {
            const std::uint16_t number = options.code_page != 0 ? options.code_page : u16(header, code_page_offset);
            // For Jet 3 this has to come before check_password, which decodes the stored password
            // with text_page_.
            text_page_ = find_code_page(number);
            if (!text_page_)
                fail(error_kind::unknown_code_page,
                     (options.code_page != 0 ? "was to be read in code page " : "has its text in code page ")
                         + std::to_string(number) + ", for which there is no decoder",
                     std::to_string(number));
        }
        // The header holds the password, masked only by the creation date:
        // it is overwritten however the checks end.
        struct cleansed_on_exit {
            // Points into header, which is declared earlier and so is destroyed later than this
            // guard.
            std::span<std::uint8_t> bytes;
            ~cleansed_on_exit() { cleanse_memory(bytes.data(), bytes.size()); }
        } password_bytes{std::span(header).subspan(password_offset,
                                                   is_jet3(format_) ? jet3_password_length : jet4_password_length)};
        // An ACE file's password is checked through its encryption.
        if (is_ace(format_)) {
            set_up_encryption(header, options.password);
        } else {
            check_password(header, options.password);
            codec_ = make_jet_codec(u32(header, database_key_offset));
        }

    }
    for (auto& s : cache_)
        s.bytes.resize(layout_->page_size);
}

// Nothing is opened, checked or derived again: the descriptor is shared and closed with its last
// owner, and the codec is cloned with its keys. The cache starts anew, so the two sources do not
// disturb each other's pages.
page_source::page_source(const page_source& other, shared_tag)
    : path_(other.path_), name_(other.name_), file_(other.file_), fd_(other.fd_), format_(other.format_),
      layout_(other.layout_), page_count_(other.page_count_), text_page_(other.text_page_),
      codec_(other.codec_ ? other.codec_->clone() : nullptr)
{
    for (auto& s : cache_)
        s.bytes.resize(layout_->page_size);
}

std::unique_ptr<page_source> page_source::share() const
{
    return std::unique_ptr<page_source>(new page_source(*this, shared_tag{}));
}

page_source::~page_source() = default;

page_source::descriptor::~descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

void page_source::check_password(std::span<const std::uint8_t> header, const secret_string& given) const
{
    // The stored password, in the clear, for as long as the comparison.
    struct cleansed : std::string {
        // A destructor, so that the text is wiped on the throwing paths as well.
        ~cleansed() { cleanse_string(*this); }
    } stored;
    bool raw_blank = true;
    if (!is_jet3(format_)) {
        std::array<std::uint8_t, jet4_password_length> pw{};
        std::memcpy(pw.data(), header.data() + password_offset, pw.size());
        // Blankness is judged on the bytes before the mask is applied; afterwards a field of zeros
        // would show the mask's own bytes and pass for a password.
        for (auto b : pw)
            raw_blank = raw_blank && b == 0;
        const double created = f64(header, jet4_creation_date_offset);
        const std::uint32_t mask = jet4_password_mask(created);
        // The 4-byte mask repeats, low byte first: with 0x12345678, bytes 0 and 4 are XORed with
        // 0x78, bytes 1 and 5 with 0x56.
        for (std::size_t i = 0; i < pw.size(); ++i)
            pw[i] ^= static_cast<std::uint8_t>(mask >> (8 * (i % 4)));
        std::size_t chars = 0;
        while (chars < pw.size() / 2 && (pw[2 * chars] | pw[2 * chars + 1]) != 0)
            ++chars;
        append_ucs2_text(std::span<const std::uint8_t>(pw.data(), 2 * chars), stored);
        cleanse_memory(pw.data(), pw.size());
    } else {
        const auto pw = header.subspan(password_offset, jet3_password_length);
        std::size_t chars = 0;
        while (chars < pw.size() && pw[chars] != 0)
            ++chars;
        raw_blank = chars == 0;
        append_code_page_text(pw.first(chars), *text_page_, stored);
    }
    // A file that stores no password opens whatever was given.
    if (raw_blank || stored.empty())
        return;
    if (given.empty())
        fail(error_kind::password_required, "a password is needed");
    if (given.view() != std::string_view(stored))
        fail(error_kind::password_wrong, "the password is wrong");
}

void page_source::set_up_encryption(std::span<const std::uint8_t> page0, const secret_string& password)
{
    const std::uint32_t key = u32(page0, database_key_offset);
    if (key == 0)
        return;
    using why = encryption_problem::reason;
    try {
        codec_ = make_office_codec(page0, key, password);
    } catch (const encryption_problem& p) {
        // fail() throws, so no case runs into the next. Only damaged leaves the switch, to be
        // reported below with its offset in page 0.
        switch (p.why) {
        case why::password_required:
            fail(error_kind::password_required, "a password is needed");
        case why::password_wrong:
            fail(error_kind::password_wrong, "the password is wrong");
        case why::unsupported:
            fail(error_kind::encrypted, "is encrypted with " + p.what, p.what);
        case why::damaged:
            break;
        }
        damaged(0, p.offset, p.what);
    } catch (const crypto::crypto_failure& e) {
        fail(error_kind::unreadable, std::string("cannot be decrypted: ") + e.what(), e.what());
    }
}

void page_source::fail(error_kind kind, std::string_view what, std::string detail) const
{
    throw error(name_ + ": " + std::string(what), {kind, name_, {}, {}, std::move(detail)});
}

void page_source::damaged(std::uint32_t page, std::size_t offset, std::string_view what) const
{
    throw error(name_ + ": the database is damaged: page " + std::to_string(page) + ", offset " + hex(offset)
                    + ": " + std::string(what),
                {error_kind::damaged, name_, page, offset, std::string(what)});
}

// Fills out completely or throws. pread may return less than asked: if 1000 of 4096 bytes come,
// the next turn asks for 3096 at offset + 1000. It takes its offset as an argument, so sources
// that share a descriptor have no file position to fight over.
void page_source::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            const int e = errno;
            if (e == EINTR)
                continue;
            fail(error_kind::unreadable, std::string("cannot be read: ") + std::strerror(e), std::strerror(e));
        }
        if (n == 0)
            fail(error_kind::truncated, "became shorter while it was being read");
        done += static_cast<std::size_t>(n);
    }
}

void page_source::decode(std::uint32_t n, std::span<std::uint8_t> page)
{
    if (!codec_ || n == 0)
        return;
    try {
        codec_->decode(n, page);
    } catch (const crypto::crypto_failure& e) {
        fail(error_kind::unreadable, std::string("cannot be decrypted: ") + e.what(), e.what());
    }
}

// The view points into a cache slot, so it holds only until a later call reuses that slot.
// referred_from is the page that held the pointer, and a bad n is reported as damage there.
bytes page_source::page(std::uint32_t n, std::uint32_t referred_from)
{
    if (n >= page_count_)
        damaged(referred_from, 0,
                "a pointer to page " + std::to_string(n) + " lies beyond the end of the file ("
                    + std::to_string(page_count_) + " pages)");
    slot* victim = &cache_[0];
    for (auto& s : cache_) {
        if (s.used && s.page == n) {
            s.used = ++clock_;
            return {s.bytes.data(), s.bytes.size()};
        }
        // The slot with the lowest stamp is the one unused for longest: of stamps 7, 3 and 5, the
        // 3 is replaced.
        if (s.used < victim->used)
            victim = &s;
    }
    // Marked empty first: if the read or the decoding throws, the half-filled slot would otherwise
    // still be found under its old page number.
    victim->used = 0;
    read_at(static_cast<std::uint64_t>(n) * page_size(), victim->bytes);
    decode(n, victim->bytes);
    victim->page = n;
    victim->used = ++clock_;
    return {victim->bytes.data(), victim->bytes.size()};
}

// Goes past the cache with one read for the whole run. out must hold count pages, and a run beyond
// the end of the file fails in read_at. Decoding is page by page because each has its own number:
// from 10, a count of 3 decodes pages 10, 11 and 12.
void page_source::read_pages(std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> out)
{
    const std::size_t ps = page_size();
    read_at(static_cast<std::uint64_t>(first) * ps, out.first(static_cast<std::size_t>(count) * ps));
    if (codec_)
        for (std::uint32_t i = 0; i < count; ++i)
            decode(first + i, out.subspan(i * ps, ps));
}

} // namespace jet::detail::reading
