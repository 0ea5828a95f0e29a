// Opens the input as a database and reads every value of every table, with
// a cursor and in batches on several threads, and its indexes, Required
// columns, properties and relationships. Only jet::error may come out,
// and both ways must read the same rows and meet the same error; anything
// else (a crash, a sanitizer report, a hang, runaway memory) is a bug. The
// complex columns' items are read too, and the input is also taken as an
// attachment's stored data, which is inflated with a bound, and as an OLE
// Object field, which is unwrapped. The saved queries are rebuilt and
// translated into each dialect's views.
#include "read/complex.h"
#include "view_sql.h"

#include "jet/database.h"
#include "jet/ole.h"
#include "jet/queries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The reader takes a path, so the input goes into an anonymous in-memory
// file reached through /proc.
class memory_file {
public:
    memory_file(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("fuzz.mdb", MFD_CLOEXEC))
    {
        std::size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    ~memory_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

std::size_t consume(const jet::value_view& v)
{
    return static_cast<std::size_t>(v.null) + static_cast<std::size_t>(v.integer) + v.bytes.size()
        + (v.real == v.real ? 1u : 0u);
}

// The password of the encrypted seeds that Access made (first: a wrong try
// costs an agile file a key derivation, a Jet file nothing), then that of
// the protected seed made by our writer.
jet::database open_seed(const std::string& path)
{
    try {
        return jet::database::open(path, {"password"});
    } catch (const jet::error& e) {
        if (e.kind() != jet::error_kind::password_wrong)
            throw;
    }
    return jet::database::open(path, {"fuzz"});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    memory_file file(data, size);
    volatile std::size_t sink = 0;
    try {
        const auto db = open_seed(file.path());
        for (const auto& name : db.table_names(true)) {
            std::size_t cursor_rows = 0;
            std::string cursor_error;
            try {
                auto cursor = db.open_table(name);
                const std::size_t columns = cursor.columns().size();
                while (cursor.next()) {
                    for (std::size_t c = 0; c < columns; ++c)
                        sink = sink + consume(cursor.value(c));
                    ++cursor_rows;
                }
            } catch (const jet::error& e) {
                cursor_error = e.what();
            }
            std::string batch_error;
            try {
                // Batches of one page on three threads, so that even a small
                // input is split among them.
                jet::scan_options scan;
                scan.threads = 3;
                scan.pages_per_batch = 1;
                const jet::table_data all = db.read_table(name, scan);
                for (std::size_t r = 0; r < all.row_count(); ++r)
                    for (std::size_t c = 0; c < all.column_count(); ++c)
                        sink = sink + consume(all.value(r, c));
                sink = sink + all.memory_bytes() + static_cast<std::size_t>(all.find_column("id") + 1);
                if (all.row_count() != cursor_rows)
                    std::abort();
            } catch (const jet::error& e) {
                batch_error = e.what();
            }
            if (batch_error != cursor_error)
                std::abort();
            // What the definition and the catalog say of keys.
            try {
                for (const auto& x : db.table_indexes(name))
                    sink = sink + x.columns.size() + x.name.size();
                for (const bool required : db.required_columns(name))
                    sink = sink + required;
            } catch (const jet::error&) {
            }
            try {
                const jet::table_properties props = db.table_properties(name);
                for (const jet::property& p : props.table)
                    sink = sink + p.name.size() + consume(p.value());
                for (const auto& column : props.columns)
                    for (const jet::property& p : column)
                        sink = sink + p.name.size() + consume(p.value());
            } catch (const jet::error&) {
            }
            try {
                for (const jet::column& c : db.table_columns(name)) {
                    if (c.type != jet::column_type::complex)
                        continue;
                    const jet::complex_values values = db.complex_column(name, c.name);
                    for (std::uint32_t i = 0; i < values.item_count(); ++i)
                        for (std::size_t f = 0; f < values.fields().size(); ++f)
                            sink = sink + consume(values.field(i, f));
                }
            } catch (const jet::error&) {
            }
        }
        try {
            for (const auto& r : db.relationships())
                sink = sink + r.columns.size() + r.referenced_columns.size();
        } catch (const jet::error&) {
        }
        // The saved queries' SQL, and its translation into each dialect.
        try {
            const auto queries = jet::read_queries(db);
            for (const auto& q : queries) {
                try {
                    const std::string sql = jet::access_sql(q);
                    sink = sink + sql.size();
                    for (const auto* d : {&jetdb::sqlite_views(), &jetdb::postgres_views(), &jetdb::mysql_views()})
                        try {
                            sink = sink + jetdb::translate_select(sql, *d).sql.size();
                        } catch (const jetdb::untranslatable&) {
                        }
                } catch (const jet::error&) {
                }
            }
            for (const auto& v : jetdb::plan_views(queries, jetdb::sqlite_views()))
                sink = sink + v.create.size() + jetdb::view_comment(v).size();
        } catch (const jet::error&) {
        }
    } catch (const jet::error&) {
    }
    const jet::ole_content ole = jet::unwrap_ole(std::string_view(reinterpret_cast<const char*>(data), size));
    sink = sink + ole.data.size() + ole.name.size() + ole.class_name.size();
    std::string attachment;
    if (!jet::detail::decode_attachment_data(std::string_view(reinterpret_cast<const char*>(data), size), attachment))
        sink = sink + attachment.size();
    return 0;
}
