#include "sqlite_export.h"

#include "schema_sql.h"
#include "staged_file.h"
#include "view_sql.h"

#include "jet/database.h"
#include "jet/names.h"
#include "jet/queries.h"
#include "jet/value_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>
#include <vector>

namespace jetdb {
namespace {

namespace fs = std::filesystem;

std::string system_reason(int err)
{
    return std::strerror(err);
}

struct db_closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct stmt_closer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

class sqlite_out {
public:
    sqlite_out(const fs::path& name, const std::string& temp) : name_(name.string()), temp_(temp)
    {
        // One connection, used by the calling thread alone: SQLite's own
        // locks and its count of the memory it holds are a cost without a
        // use (some 6% of the time, each row taking and freeing mutexes).
        // The count can only be turned off before SQLite starts.
        static const bool configured = [] {
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
            return true;
        }();
        (void)configured;
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        db_.reset(db);
        check(rc, "cannot open it");
        // A name in double quotes that names nothing is an error, not a
        // string, so that a view's unknown name shows when it is checked.
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // The file is renamed into place only when complete and synced, so
        // SQLite need not guard it against a crash on its own.
        exec("PRAGMA journal_mode = OFF");
        exec("PRAGMA synchronous = OFF");
        exec("PRAGMA locking_mode = EXCLUSIVE");
    }

    void exec(const std::string& sql)
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            std::string why = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            if (const int err = sqlite3_system_errno(db_.get()))
                why += " (" + system_reason(err) + ")";
            fail(why);
        }
    }

    std::unique_ptr<sqlite3_stmt, stmt_closer> prepare(const std::string& sql)
    {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v3(db_.get(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                                 nullptr),
              "cannot prepare a statement");
        return std::unique_ptr<sqlite3_stmt, stmt_closer>(s);
    }

    // Whether a table, view or index of that name is in the file already.
    bool has_object(const std::string& name)
    {
        auto s = prepare("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE");
        check(sqlite3_bind_text(s.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT));
        const int rc = sqlite3_step(s.get());
        check(rc);
        return rc == SQLITE_ROW;
    }

    // SQLite's reason if the view does not run: made, then its first row
    // taken, and dropped again if that fails. The journal is off, so that
    // SQLite could not roll it back.
    std::optional<std::string> try_view(const std::string& create, const std::string& name)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_.get(), create.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string why = message ? message : sqlite3_errmsg(db_.get());
            sqlite3_free(message);
            return why;
        }
        sqlite3_stmt* s = nullptr;
        const std::string select = "SELECT * FROM " + quote_name(name);
        int rc = sqlite3_prepare_v2(db_.get(), select.c_str(), -1, &s, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s);
        std::optional<std::string> why;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            why = sqlite3_errmsg(db_.get());
        sqlite3_finalize(s);
        if (why)
            exec("DROP VIEW " + quote_name(name));
        return why;
    }

    void check(int rc, const char* what = "cannot write it")
    {
        if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
            return;
        std::string why = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc));
        // SQLite's "disk I/O error" alone does not say a full disk from a
        // broken one; the system's reason does.
        if (const int err = db_ ? sqlite3_system_errno(db_.get()) : 0)
            why += " (" + system_reason(err) + ")";
        fail(why);
    }

    [[noreturn]] void fail(std::string why)
    {
        const int code = db_ ? sqlite3_extended_errcode(db_.get()) : 0;
        if (code == SQLITE_FULL || code == SQLITE_IOERR_WRITE)
            why += room_left();
        throw std::runtime_error(name_ + ": " + why);
    }

    void close()
    {
        check(sqlite3_close(db_.get()), "cannot close it");
        (void)db_.release();
    }

private:
    // Why a write failed, where SQLite's own word leaves it open: SQLite
    // may report the system's reason only for the write itself, not after
    // the rollback that follows a failed commit.
    std::string room_left() const
    {
        struct stat st {};
        const bool sized = ::stat(temp_.c_str(), &st) == 0;
        rlimit limit {};
        if (sized && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && static_cast<rlim_t>(st.st_size) + (1 << 16) >= limit.rlim_cur)
            return "; the file reached the size limit of " + std::to_string(limit.rlim_cur)
                + " bytes that this process may write";
        struct statvfs fs_info {};
        if (::statvfs(fs::path(temp_).parent_path().c_str(), &fs_info) == 0
            && static_cast<std::uint64_t>(fs_info.f_bavail) * fs_info.f_frsize < (1u << 20))
            return "; there is no room left on the disk";
        return {};
    }

    std::string name_;
    std::string temp_;
    std::unique_ptr<sqlite3, db_closer> db_;
};

// Binds each batch's rows to the table's INSERT, in the table's order.
class table_loader final : public jet::batch_consumer {
public:
    table_loader(sqlite_out& out, sqlite3_stmt* insert, const std::string& table, std::uint64_t expected,
                 bool progress)
        : out_(out), insert_(insert), table_(table), expected_(expected), progress_(progress)
    {
    }

    // A complex column's items go to their own table as each row goes in.
    void add_items(std::size_t column, sqlite3_stmt* insert, const jet::complex_values* values)
    {
        items_.push_back({column, insert, values});
    }

    void done(jet::row_batch& rows, std::size_t) override
    {
        const std::size_t columns = rows.column_count();
        if (scratch_.size() < columns)
            scratch_.resize(columns);
        for (std::size_t r = 0; r < rows.row_count(); ++r) {
            for (std::size_t c = 0; c < columns; ++c)
                bind(insert_, static_cast<int>(c + 1), rows.value(r, c), scratch_[c]);
            out_.check(sqlite3_step(insert_));
            sqlite3_reset(insert_);
            for (const item_table& t : items_) {
                const jet::value_view key = rows.value(r, t.column);
                if (key.null)
                    continue;
                const std::size_t fields = t.values->fields().size();
                if (scratch_.size() < fields)
                    scratch_.resize(fields);
                for (const std::uint32_t item : t.values->items(static_cast<std::int32_t>(key.integer))) {
                    out_.check(sqlite3_bind_int64(t.insert, 1, key.integer));
                    for (std::size_t f = 0; f < fields; ++f)
                        bind(t.insert, static_cast<int>(f + 2), t.values->field(item, f), scratch_[f]);
                    out_.check(sqlite3_step(t.insert));
                    sqlite3_reset(t.insert);
                }
            }
        }
        rows_ += rows.row_count();
        show();
    }

    void show(bool last = false)
    {
        if (!progress_)
            return;
        const std::uint64_t all = std::max(expected_, rows_);
        std::string line = "\r" + table_ + ": " + std::to_string(rows_) + " of " + std::to_string(all) + " rows";
        line += last ? "\033[K\n" : "\033[K";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    std::uint64_t rows() const { return rows_; }

private:
    void text(sqlite3_stmt* s, int i, const char* begin, const char* end)
    {
        out_.check(sqlite3_bind_text(s, i, begin, static_cast<int>(end - begin), SQLITE_STATIC));
    }

    void bind(sqlite3_stmt* s, int i, const jet::value_view& v, std::string& scratch)
    {
        using jet::column_type;
        if (v.null) {
            out_.check(sqlite3_bind_null(s, i));
            return;
        }
        char* const buf = scratch_buffer(scratch, 64);
        switch (v.type) {
        case column_type::boolean:
        case column_type::byte:
        case column_type::integer:
        case column_type::long_integer:
        case column_type::big_int:
        case column_type::complex:
            out_.check(sqlite3_bind_int64(s, i, v.integer));
            return;
        case column_type::currency: text(s, i, buf, jet::format_currency(buf, v.integer)); return;
        case column_type::single_float: {
            // The double that the Single's shortest text reads as, so that
            // 1.1 stays 1.1 rather than 1.10000002384186.
            const char* end = jet::format_single(buf, static_cast<float>(v.real));
            double d = v.real;
            std::from_chars(buf, end, d);
            out_.check(sqlite3_bind_double(s, i, d));
            return;
        }
        case column_type::double_float: out_.check(sqlite3_bind_double(s, i, v.real)); return;
        case column_type::date_time: text(s, i, buf, jet::format_date_time(buf, v.real)); return;
        case column_type::date_time_ext: text(s, i, buf, jet::format_date_time_ext(buf, v.integer)); return;
        case column_type::text:
        case column_type::memo:
        case column_type::decimal: text(s, i, v.bytes.data(), v.bytes.data() + v.bytes.size()); return;
        case column_type::binary:
        case column_type::unknown:
        case column_type::ole:
            out_.check(sqlite3_bind_blob64(s, i, v.bytes.data(), v.bytes.size(), SQLITE_STATIC));
            return;
        case column_type::replication_id:
            if (v.bytes.size() == 16) {
                text(s, i, buf, jet::format_guid(buf, reinterpret_cast<const unsigned char*>(v.bytes.data())));
                return;
            }
            break;
        }
        // Any other kind as the text export writes it.
        char* const wide = scratch_buffer(scratch, jet::text_size_limit(v));
        text(s, i, wide, jet::format_value(wide, v));
    }

    static char* scratch_buffer(std::string& s, std::size_t n)
    {
        if (s.size() < n)
            s.resize(std::max<std::size_t>(n, 64));
        return s.data();
    }

    sqlite_out& out_;
    sqlite3_stmt* insert_;
    std::string table_;
    std::uint64_t expected_;
    bool progress_;
    std::uint64_t rows_ = 0;
    std::vector<std::string> scratch_;
    struct item_table {
        std::size_t column;
        sqlite3_stmt* insert;
        const jet::complex_values* values;
    };
    std::vector<item_table> items_;
};

// The select queries as views, each checked by running it; the rest, and
// those that do not run, as rows of a table of their own with their Access
// SQL and the reason, since SQLite keeps no comment outside a statement.
views_made add_views(const jet::database& db, const database_schema& schema, sqlite_out& target)
{
    views_made made;
    std::vector<view_entry> plan = plan_views(jet::read_queries(db), sqlite_views());
    made.queries = plan.size();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].create.empty())
            continue;
        if (const auto why = target.try_view(plan[i].create, plan[i].name))
            keep_as_comment(plan, i, "SQLite does not run it: " + *why);
        else
            ++made.views;
    }
    if (made.views == made.queries)
        return made;
    std::string table = "access_queries_not_views";
    const auto taken = [&](const std::string& n) {
        if (names_a_table(schema, n))
            return true;
        for (const view_entry& e : plan)
            if (!e.create.empty() && jet::names_equal(e.name, n))
                return true;
        return false;
    };
    for (int n = 2; taken(table); ++n)
        table = "access_queries_not_views_" + std::to_string(n);
    made.table = table;
    target.exec("CREATE TABLE " + quote_name(table)
                + " (\"name\" TEXT NOT NULL, \"kind\" TEXT NOT NULL, \"reason\" TEXT NOT NULL, \"access_sql\" TEXT,"
                  " \"comment\" TEXT NOT NULL)");
    auto insert = target.prepare("INSERT INTO " + quote_name(table) + " VALUES (?, ?, ?, ?, ?)");
    for (const view_entry& e : plan) {
        if (!e.create.empty())
            continue;
        const std::string kind(jet::query_kind_name(e.kind));
        const std::string comment = view_comment(e);
        sqlite3_stmt* s = insert.get();
        target.check(sqlite3_bind_text(s, 1, e.name.data(), static_cast<int>(e.name.size()), SQLITE_TRANSIENT));
        target.check(sqlite3_bind_text(s, 2, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT));
        target.check(sqlite3_bind_text(s, 3, e.reason.data(), static_cast<int>(e.reason.size()), SQLITE_TRANSIENT));
        if (e.access_sql.empty())
            target.check(sqlite3_bind_null(s, 4));
        else
            target.check(sqlite3_bind_text(s, 4, e.access_sql.data(), static_cast<int>(e.access_sql.size()),
                                           SQLITE_TRANSIENT));
        target.check(sqlite3_bind_text(s, 5, comment.data(), static_cast<int>(comment.size()), SQLITE_TRANSIENT));
        target.check(sqlite3_step(s));
        sqlite3_reset(s);
    }
    return made;
}

// The linked tables as rows of a table of their own, each with the note
// that `jetdb schema` prints: SQLite keeps no comment outside a statement.
void add_linked(const database_schema& schema, sqlite_out& target, views_made& made)
{
    if (schema.linked.empty())
        return;
    const auto taken = [&](const std::string& n) {
        if (jet::names_equal(n, made.table))
            return true;
        if (names_a_table(schema, n))
            return true;
        return target.has_object(n);
    };
    std::string table = "access_linked_tables";
    for (int n = 2; taken(table); ++n)
        table = "access_linked_tables_" + std::to_string(n);
    made.linked = schema.linked.size();
    made.linked_table = table;
    target.exec("CREATE TABLE " + quote_name(table)
                + " (\"name\" TEXT NOT NULL, \"kind\" TEXT NOT NULL, \"location\" TEXT NOT NULL,"
                  " \"foreign_name\" TEXT NOT NULL, \"comment\" TEXT NOT NULL)");
    auto insert = target.prepare("INSERT INTO " + quote_name(table) + " VALUES (?, ?, ?, ?, ?)");
    for (const jet::linked_table& l : schema.linked) {
        const std::string fields[] = {l.name, jet::linked_kind(l), jet::linked_location(l), l.foreign_name,
                                      linked_note(l)};
        sqlite3_stmt* s = insert.get();
        for (int i = 0; i < 5; ++i) {
            const std::string& f = fields[i];
            target.check(sqlite3_bind_text(s, i + 1, f.data(), static_cast<int>(f.size()), SQLITE_TRANSIENT));
        }
        target.check(sqlite3_step(s));
        sqlite3_reset(s);
    }
}

} // namespace

views_made write_sqlite(const fs::path& file, const fs::path& out, jet::open_options&& options,
                  const sqlite_request& request)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(out, ec);
    if (fs::exists(st)) {
        if (!fs::is_regular_file(st))
            throw std::runtime_error(out.string() + ": not a regular file; it is left as it is");
        if (!request.force)
            throw std::runtime_error(out.string() + ": file exists (use --force to replace it)");
        if (fs::equivalent(file, out, ec))
            throw std::runtime_error(out.string() + ": is the database to read; it is left as it is");
    }

    const jet::database db = jet::database::open(file, std::move(options));
    const database_schema schema = read_schema(db);
    const schema_sql sql = make_schema_sql(schema, schema_options{});

    staged_file temp(out, mode_no_wider_than(file));
    sqlite_out target(out, temp.path());
    // Rows that Access took before a rule was added stay: the checks apply
    // to what is written after the load.
    target.exec("PRAGMA ignore_check_constraints = ON");
    target.exec("BEGIN");
    for (const auto& s : sql.tables)
        target.exec(s);
    jet::scan_options scan;
    scan.threads = request.threads;
    for (const table_schema& t : schema.tables) {
        std::string insert = "INSERT INTO " + quote_name(t.name) + " VALUES (";
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            insert += i ? ",?" : "?";
        insert += ")";
        auto stmt = target.prepare(insert);
        table_loader loader(target, stmt.get(), t.name, request.progress ? t.source->stored_row_count() : 0,
                            request.progress);
        std::vector<std::unique_ptr<sqlite3_stmt, stmt_closer>> item_inserts;
        for (const complex_table& c : t.complex) {
            std::string sql_items = "INSERT INTO " + quote_name(c.name) + " VALUES (?";
            for (std::size_t f = 0; f < c.values.fields().size(); ++f)
                sql_items += ",?";
            sql_items += ")";
            item_inserts.push_back(target.prepare(sql_items));
            loader.add_items(c.column, item_inserts.back().get(), &c.values);
        }
        t.source->scan(loader, scan);
        loader.show(true);
    }
    // Indexes after the rows: one sort each instead of a tree grown row by row.
    for (const auto& s : sql.constraints)
        target.exec(s);
    views_made views = add_views(db, schema, target);
    add_linked(schema, target, views);
    target.exec("COMMIT");
    target.exec("PRAGMA ignore_check_constraints = OFF");
    target.close();
    temp.put_in_place(request.force);
    return views;
}

} // namespace jetdb
