#include "jet/ole.h"

#include "values/code_pages.h"
#include "values/compound.h"
#include "values/utf8.h"

#include <cstdint>
#include <optional>

// The layout, from Access's object header and [MS-OLEDS] (OLE1 objects and
// the Packager's stream):
//   Access header: u16 0x1C15, u16 its size, u32 object type, u16 name
//     length, u16 class length, u16 name offset, u16 class offset, u32 -1,
//     then the two zero-ended names.
//   OLE1 object, at the header's size: u32 version, u32 format (1 linked,
//     2 embedded), class, topic and item as length-prefixed ANSI strings;
//     embedded: u32 size and the native data; linked: the topic is the path.
//   Package native data: u16 2, zero-ended file name and source path, u32
//     0x00030000 (embedded: u32 length and the temporary path, u32 size and
//     the file, then the three paths again as UTF-16 with u32 character
//     counts: temporary path, file name, source path) or 0x00010000 (linked:
//     u16, then the zero-ended path of the file).

namespace jet {
namespace {

constexpr std::uint16_t access_signature = 0x1C15;
constexpr std::uint32_t format_linked = 1;
constexpr std::uint32_t format_embedded = 2;
constexpr std::uint16_t package_signature = 2;
constexpr std::uint32_t package_embedded = 0x00030000;
constexpr std::uint32_t package_linked = 0x00010000;

// Reads forward through a range of bytes; a read past its end sets failed
// and returns nothing useful, so that a parse checks once, at the end.
class reader {
public:
    explicit reader(std::string_view bytes) : b_(bytes) {}

    bool failed() const { return failed_; }
    std::size_t at() const { return at_; }
    std::size_t left() const { return failed_ ? 0 : b_.size() - at_; }

    std::string_view take(std::size_t n)
    {
        if (failed_ || n > b_.size() - at_) {
            failed_ = true;
            return {};
        }
        const std::string_view v = b_.substr(at_, n);
        at_ += n;
        return v;
    }
    std::uint32_t u16()
    {
        const std::string_view v = take(2);
        return v.size() == 2 ? byte(v, 0) | byte(v, 1) << 8 : 0;
    }
    std::uint32_t u32()
    {
        const std::string_view v = take(4);
        return v.size() == 4 ? byte(v, 0) | byte(v, 1) << 8 | byte(v, 2) << 16 | byte(v, 3) << 24 : 0;
    }
    // A string ended by NUL; the NUL is read, not returned.
    std::string_view zero_ended()
    {
        const std::size_t end = failed_ ? std::string_view::npos : b_.find('\0', at_);
        if (end == std::string_view::npos) {
            failed_ = true;
            return {};
        }
        const std::string_view v = b_.substr(at_, end - at_);
        at_ = end + 1;
        return v;
    }
    // A u32 length (counting a NUL at the end, if any), then the bytes.
    std::string_view length_prefixed()
    {
        std::string_view v = take(u32());
        if (!v.empty() && v.back() == '\0')
            v.remove_suffix(1);
        return v;
    }

private:
    static std::uint32_t byte(std::string_view v, std::size_t i) { return static_cast<unsigned char>(v[i]); }
    std::string_view b_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// ANSI names are in the Windows code page; Access writes 1252's.
std::string from_ansi(std::string_view s)
{
    std::string out;
    const detail::code_page* windows_1252 = detail::find_code_page(1252);
    if (!windows_1252) {
        // Without the C library's converter, as Latin-1.
        char buf[4];
        for (const char c : s)
            out.append(buf, detail::utf8::put(static_cast<unsigned char>(c), buf));
        return out;
    }
    out.resize(3 * s.size());
    out.resize(windows_1252->decode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, out.data()));
    return out;
}

// UTF-16LE, unpaired surrogates as U+FFFD; nullopt when the size is odd.
std::optional<std::string> from_utf16(std::string_view s)
{
    if (s.size() % 2)
        return std::nullopt;
    std::string out;
    char buf[4];
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[2 * i]) |
                                     static_cast<unsigned char>(s[2 * i + 1]) << 8);
    };
    const std::size_t n = s.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = detail::utf8::replacement;
        }
        out.append(buf, detail::utf8::put(c, buf));
    }
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The package stream, into out; false when it is not one.
bool read_package(std::string_view native, ole_content& out)
{
    reader r(native);
    if (r.u16() != package_signature)
        return false;
    std::string_view name = r.zero_ended();
    r.zero_ended();  // where the file was packaged from
    const std::uint32_t type = r.u32();
    if (r.failed())
        return false;
    if (type == package_linked) {
        r.u16();
        const std::string_view path = r.zero_ended();
        if (r.failed())
            return false;
        out.kind = ole_kind::link;
        out.name = from_ansi(path);
        out.data = {};
        out.held.reset();
        return true;
    }
    if (type != package_embedded)
        return false;
    r.take(r.u32());  // the temporary path, again
    const std::string_view data = r.take(r.u32());
    if (r.failed())
        return false;
    out.kind = ole_kind::package;
    out.data = data;
    out.name = from_ansi(name);
    // The Unicode names after the file, where present, say better what
    // the ANSI ones had to approximate: the second is the file name.
    for (int i = 0; i < 2 && r.left() >= 4; ++i) {
        const std::string_view s = r.take(std::size_t{r.u32()} * 2);
        if (r.failed())
            break;
        if (i == 1)
            if (auto u = from_utf16(s); u && !u->empty())
                out.name = std::move(*u);
    }
    return true;
}

} // namespace

std::string_view ole_kind_name(ole_kind k)
{
    switch (k) {
    case ole_kind::bitmap:
        return "bitmap";
    case ole_kind::package:
        return "package";
    case ole_kind::link:
        return "link";
    case ole_kind::embedded:
        return "embedded";
    case ole_kind::raw:
        return "raw";
    }
    return "raw";
}

ole_content unwrap_ole(std::string_view field)
{
    ole_content raw;
    raw.data = field;

    reader head(field);
    if (head.u16() != access_signature)
        return raw;
    const std::uint32_t header_size = head.u16();
    head.u32();  // object type
    head.u16();  // display name's length
    const std::uint32_t class_length = head.u16();
    head.u16();  // display name's offset
    const std::uint32_t class_offset = head.u16();
    if (head.failed() || header_size < 20 || header_size > field.size())
        return raw;

    reader r(field);
    r.take(header_size);
    r.u32();  // OLE version: any value, says [MS-OLEDS]
    const std::uint32_t format = r.u32();
    const std::string_view class_name = r.length_prefixed();
    const std::string_view topic = r.length_prefixed();
    r.length_prefixed();  // item
    if (r.failed() || (format != format_linked && format != format_embedded))
        return raw;

    ole_content out;
    out.class_name = from_ansi(class_name);
    if (out.class_name.empty() && class_offset + class_length <= header_size && class_length > 0) {
        std::string_view c = field.substr(class_offset, class_length);
        if (c.back() == '\0')
            c.remove_suffix(1);
        out.class_name = from_ansi(c);
    }
    if (format == format_linked) {
        out.kind = ole_kind::link;
        out.name = from_ansi(topic);
        return out;
    }
    std::string_view native = r.take(r.u32());
    if (r.failed())
        return raw;
    out.kind = ole_kind::embedded;
    out.data = native;
    // An OLE2 storage keeps an OLE1 object's native data in a stream: its
    // u32 size, then the bytes.
    std::string_view inner = native;
    if (auto stream = detail::compound_stream(native, u"\1Ole10Native")) {
        auto held = std::make_shared<const std::string>(std::move(*stream));
        reader s(*held);
        const std::string_view data = s.take(s.u32());
        if (s.failed())
            return out;
        out.held = std::move(held);
        inner = data;
    }
    if (ascii_iequal(class_name, "Package") && read_package(inner, out))
        return out;
    if (inner.size() >= 2 && inner.substr(0, 2) == "BM") {
        out.kind = ole_kind::bitmap;
        out.data = inner;
        return out;
    }
    // Another class's native data stays as it was stored, storage and all.
    out.held.reset();
    return out;
}

} // namespace jet
