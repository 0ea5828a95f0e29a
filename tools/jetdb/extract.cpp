#include "extract.h"

#include "output.h"

#include "jet/database.h"
#include "jet/table.h"
#include "jet/ole.h"
#include "jet/value_text.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jetdb {
namespace {

constexpr std::size_t name_max = 255;
constexpr std::string_view index_name = "index.csv";

std::string system_error(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A file descriptor, closed once.
class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    descriptor(descriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    ~descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes, reporting what close(2) reports: a write that failed late.
    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// One file to write: where its bytes come from in the row, and the index's
// line for it.
struct planned {
    std::vector<std::string> key;  // the key's texts (or the row's number)
    std::string file;              // empty: nothing to write (a link)
    std::string type;
    std::string source;            // the name as stored, a link's path, an OLE class
    std::uint64_t size = 0;
};

// A row's content as files: an OLE field unwrapped, a Binary field whole,
// an attachment cell's items by their names.
struct content {
    std::string type;
    std::string name;    // appended to the key after '-' (empty: none)
    std::string suffix;  // appended to the key (".bmp") when there is no name
    std::string source;
    std::string_view data;
    bool file = true;
};

class source_column {
public:
    source_column(const jet::table& t, std::string_view table, const jet::column& c) : type_(c.type)
    {
        if (c.type == jet::column_type::complex) {
            values_.emplace(t.complex_column(c.name));
            if (values_->kind() != jet::complex_kind::attachment)
                throw std::runtime_error(std::string(table) + "." + c.name +
                                         " is a multi-valued or history column, not an attachment column");
        } else if (c.type != jet::column_type::ole && c.type != jet::column_type::binary) {
            throw std::runtime_error(std::string(table) + "." + c.name + " is " + std::string(jet::type_name(c.type)) +
                                     ", not an OLE Object, Binary or attachment column");
        }
    }

    std::vector<content> of(const jet::value_view& v) const
    {
        std::vector<content> out;
        if (v.null)
            return out;
        if (values_) {
            for (const std::uint32_t item : values_->items(static_cast<std::int32_t>(v.integer))) {
                content c;
                c.type = "attachment";
                c.name = text_of(values_->field(item, 0));
                c.source = c.name;
                c.data = values_->field(item, 2).bytes;
                out.push_back(std::move(c));
            }
            return out;
        }
        content c;
        if (type_ == jet::column_type::binary) {
            c.type = "binary";
            c.suffix = ".bin";
            c.data = v.bytes;
            out.push_back(std::move(c));
            return out;
        }
        const jet::ole_content ole = jet::unwrap_ole(v.bytes);
        c.type = jet::ole_kind_name(ole.kind);
        c.data = ole.data;
        c.source = ole.class_name;
        switch (ole.kind) {
        case jet::ole_kind::bitmap:
            c.suffix = ".bmp";
            break;
        case jet::ole_kind::package:
            c.name = ole.name;
            c.source = ole.name;
            break;
        case jet::ole_kind::link:
            c.source = ole.name;
            c.file = false;
            break;
        case jet::ole_kind::embedded:
        case jet::ole_kind::raw:
            c.suffix = ".bin";
            break;
        }
        out.push_back(std::move(c));
        return out;
    }

private:
    static std::string text_of(const jet::value_view& v) { return v.null ? std::string() : std::string(v.bytes); }
    jet::column_type type_;
    std::optional<jet::complex_values> values_;
};

// The name's extension (from its last dot, not a leading one), to keep
// when a name is cut or numbered.
std::size_t extension_at(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 || name.size() - dot > 16 ? name.size() : dot;
}

// Cuts a UTF-8 text to at most n bytes, at a character's start.
std::string_view cut(std::string_view s, std::size_t n)
{
    if (s.size() <= n)
        return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// Unique within the run: "x.bmp", then "x~2.bmp", ...
std::string unique_name(std::string name, std::set<std::string>& used)
{
    std::string tried = name;
    for (unsigned n = 2; used.count(tried); ++n) {
        const std::size_t ext = extension_at(name);
        const std::string tail = "~" + std::to_string(n) + name.substr(ext);
        tried = std::string(cut(std::string_view(name).substr(0, ext), name_max - tail.size())) + tail;
    }
    used.insert(tried);
    return tried;
}

// The folder, made if missing, opened for the names inside it.
descriptor open_folder(const std::filesystem::path& dir)
{
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw std::runtime_error(system_error("cannot make " + dir.string()));
    descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0)
        throw std::runtime_error(system_error("cannot open folder " + dir.string()));
    return d;
}

// Throws unless name may be written in the folder: missing, or with force a
// regular file (no symbolic link, folder, FIFO or device).
void check_free(int folder, const std::filesystem::path& dir, const std::string& name, bool force)
{
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        throw std::runtime_error(system_error("cannot examine " + (dir / name).string()));
    }
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error((dir / name).string() + " exists and is not a regular file");
    if (!force)
        throw std::runtime_error((dir / name).string() + ": file exists (use --force to replace it)");
}

// Writes bytes as the file name in the folder; openat with O_NOFOLLOW, so a
// name that a symbolic link took since the check is refused, not followed.
void write_file(int folder, const std::filesystem::path& dir, const std::string& name, std::string_view bytes,
                bool force)
{
    const std::string shown = (dir / name).string();
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (force ? 0 : O_EXCL);
    descriptor f(::openat(folder, name.c_str(), flags, 0666));
    if (f.get() < 0)
        throw std::runtime_error(system_error("cannot create " + shown));
    struct stat st {};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error(shown + " exists and is not a regular file");
    if (::ftruncate(f.get(), 0) != 0)
        throw std::runtime_error(system_error("cannot write " + shown));
    fd_sink sink(f.get(), shown);
    sink.write(bytes.data(), bytes.size());
    if (!f.close())
        throw std::runtime_error(system_error("cannot write " + shown));
}

// Rows with the key's texts; the row's number (from 1) for a table that
// has no primary key.
template <class Visit>
void each_row(const jet::table& t, std::size_t column, const std::vector<std::size_t>& key_columns, Visit&& visit)
{
    jet::row_cursor cursor = t.open();
    std::vector<std::string> key;
    for (std::uint64_t row = 1; cursor.next(); ++row) {
        key.clear();
        if (key_columns.empty())
            key.push_back(std::to_string(row));
        for (const std::size_t k : key_columns) {
            std::string text;
            jet::append_text(text, cursor.value(k));
            key.push_back(std::move(text));
        }
        visit(key, cursor.value(column));
    }
}

} // namespace

std::string safe_file_name(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        out += b < 0x20 || b == 0x7F || c == '/' || c == '\\' ? '_' : c;
    }
    if (out.empty())
        out = "_";
    if (out.front() == '.')
        out.front() = '_';
    if (out.size() > name_max) {
        const std::size_t ext = extension_at(out);
        const std::string tail = out.substr(ext);
        out = std::string(cut(std::string_view(out).substr(0, ext), name_max - tail.size())) + tail;
    }
    return out;
}

void extract_column(const std::filesystem::path& file, std::string_view table, std::string_view column,
                    const std::filesystem::path& dir, jet::open_options&& options, bool force, byte_sink& out)
{
    const jet::database db = jet::database::open(file, std::move(options));
    // Looked up, and its definition read, once for everything below.
    const jet::table t = db.table(table);
    const std::vector<jet::column>& columns = t.columns();
    const std::ptrdiff_t found = t.find_column(column);
    if (found < 0)
        throw std::runtime_error(std::string(table) + " has no column " + std::string(column));
    const auto at = static_cast<std::size_t>(found);
    const source_column source(t, table, columns[at]);

    std::vector<std::size_t> key_columns;
    std::vector<std::string> key_names;
    for (const jet::index_def& x : t.indexes()) {
        if (!x.primary_key)
            continue;
        for (const auto& k : x.columns)
            if (const std::ptrdiff_t c = t.find_column(k.name); c >= 0) {
                key_columns.push_back(static_cast<std::size_t>(c));
                key_names.push_back(columns[static_cast<std::size_t>(c)].name);
            }
        break;
    }
    if (key_columns.empty())
        key_names.emplace_back("row");

    // First the names: all of them are checked before anything is written.
    std::vector<planned> plan;
    std::set<std::string> used{std::string(index_name)};
    each_row(t, at, key_columns, [&](const std::vector<std::string>& key, const jet::value_view& v) {
        std::string stem;
        for (std::size_t k = 0; k < key.size(); ++k)
            (stem += k ? "-" : "") += key[k];
        for (content& c : source.of(v)) {
            planned p;
            p.key = key;
            p.type = std::move(c.type);
            p.source = std::move(c.source);
            p.size = c.file ? c.data.size() : 0;
            if (c.file)
                p.file = unique_name(safe_file_name(c.name.empty() ? stem + c.suffix : stem + "-" + c.name), used);
            plan.push_back(std::move(p));
        }
    });

    const descriptor folder = open_folder(dir);
    check_free(folder.get(), dir, std::string(index_name), force);
    for (const planned& p : plan)
        if (!p.file.empty())
            check_free(folder.get(), dir, p.file, force);

    // Then the bytes, from a second read of the rows in the same order.
    std::size_t next = 0;
    std::size_t files = 0;
    const auto changed = [&] { return std::runtime_error(file.string() + ": " + std::string(table) + " changed while it was read"); };
    each_row(t, at, key_columns, [&](const std::vector<std::string>&, const jet::value_view& v) {
        for (const content& c : source.of(v)) {
            if (next == plan.size() || plan[next].size != (c.file ? c.data.size() : 0))
                throw changed();
            const planned& p = plan[next++];
            if (!p.file.empty()) {
                write_file(folder.get(), dir, p.file, c.data, force);
                ++files;
            }
        }
    });
    if (next != plan.size())
        throw changed();

    std::string index;
    {
        struct string_sink : byte_sink {
            std::string& s;
            explicit string_sink(std::string& into) : s(into) {}
            void write(const char* data, std::size_t size) override { s.append(data, size); }
        } sink(index);
        csv_writer csv(sink);
        for (const std::string& k : key_names)
            csv.text(k);
        for (const char* h : {"file", "type", "size", "source"})
            csv.text(h);
        csv.end_row();
        for (const planned& p : plan) {
            for (const std::string& k : p.key)
                csv.text(k);
            csv.text(p.file);
            csv.text(p.type);
            csv.text(std::to_string(p.size));
            csv.text(p.source);
            csv.end_row();
        }
        csv.flush();
    }
    write_file(folder.get(), dir, std::string(index_name), index, force);

    const std::string said = std::to_string(files) + (files == 1 ? " file" : " files") + " and " +
                             std::string(index_name) + " written to " + dir.string() + "\n";
    out.write(said.data(), said.size());
}

} // namespace jetdb
