// The C API over the engine's C++ one. Every exported function catches
// everything: no exception crosses into C.

#include "jetdb.h"

#include "jet/database.h"
#include "jet/dates.h"
#include "jet/secret.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Filled by store_current and owned by the caller until jetdb_error_free. The accessors lend
// pointers into these strings, so they end with it; page and offset stay empty unless the engine's
// error carried them.
struct jetdb_error {
    jetdb_error_kind kind = JETDB_ERROR_OTHER;
    std::string message;
    std::string path;
    std::string detail;
    std::optional<std::uint32_t> page;
    std::optional<std::uint64_t> offset;
};

struct jetdb_database {
    // Optional so that the handle can be allocated before the engine opens the file. jetdb_open
    // gives out a handle only once this is filled, which is why the other calls dereference it
    // without asking.
    std::optional<const jet::database> db;
    std::vector<std::string> names;  // the last jetdb_tables
    std::vector<const char*> name_array;
};

// The engine's table handle, which keeps the file open with it.
struct jetdb_table {
    jet::table table;
    // Their name pointers lead into the table's own columns, so they are made once the table sits
    // in its final place and are not changed afterwards.
    std::vector<jetdb_column> c_columns;
};

// A view lent for one callback: c_consumer::done makes it on its stack over the engine's rows, so
// a callback must not keep the pointer after it returns.
struct jetdb_batch {
    const jet::row_batch* rows;
    std::uint64_t first_row;
};

struct jetdb_complex {
    jet::complex_values values;
    std::vector<jetdb_column> c_fields;
};

namespace {

// Two steps are needed: # does not expand its argument, so JETDB_TEXT_OF alone would give the
// macro's name. With 1, 2 and 3 for the numbers, the pieces join to "1.2.3", which the assertion
// compares with the version text.
#define JETDB_TEXT_OF(x) #x
#define JETDB_TEXT(x) JETDB_TEXT_OF(x)
static_assert(std::string_view(JETDB_VERSION_TEXT)
                  == JETDB_TEXT(JETDB_VERSION_MAJOR) "." JETDB_TEXT(JETDB_VERSION_MINOR) "." JETDB_TEXT(JETDB_VERSION_PATCH),
              "jetdb.h's version is not the library's");

// A misuse of the API, reported as JETDB_ERROR_INVALID_ARGUMENT.
struct invalid_argument {
    // Held as a bare pointer, so it must outlive the throw, as a string literal does;
    // store_current copies it.
    const char* what;
};

// Stopping a scan from the callback; carries its value out through the
// engine.
struct stopped {
    // Not zero: c_consumer throws this only when the callback returned something other than 0.
    int value;
};

// Mapped case by case, so the C numbers need not follow the engine's. A value outside the list
// comes back as JETDB_ERROR_OTHER.
jetdb_error_kind kind_of(jet::error_kind k)
{
    switch (k) {
    case jet::error_kind::other: return JETDB_ERROR_OTHER;
    case jet::error_kind::no_file_named: return JETDB_ERROR_NO_FILE_NAMED;
    case jet::error_kind::not_found: return JETDB_ERROR_NOT_FOUND;
    case jet::error_kind::access_denied: return JETDB_ERROR_ACCESS_DENIED;
    case jet::error_kind::unreadable: return JETDB_ERROR_UNREADABLE;
    case jet::error_kind::not_a_file: return JETDB_ERROR_NOT_A_FILE;
    case jet::error_kind::empty_file: return JETDB_ERROR_EMPTY_FILE;
    case jet::error_kind::not_a_database: return JETDB_ERROR_NOT_A_DATABASE;
    case jet::error_kind::encrypted: return JETDB_ERROR_ENCRYPTED;
    case jet::error_kind::msisam_format: return JETDB_ERROR_MSISAM_FORMAT;
    case jet::error_kind::unknown_version: return JETDB_ERROR_UNKNOWN_VERSION;
    case jet::error_kind::truncated: return JETDB_ERROR_TRUNCATED;
    case jet::error_kind::too_large: return JETDB_ERROR_TOO_LARGE;
    case jet::error_kind::password_required: return JETDB_ERROR_PASSWORD_REQUIRED;
    case jet::error_kind::password_wrong: return JETDB_ERROR_PASSWORD_WRONG;
    case jet::error_kind::damaged: return JETDB_ERROR_DAMAGED;
    case jet::error_kind::no_such_table: return JETDB_ERROR_NO_SUCH_TABLE;
    case jet::error_kind::linked_table: return JETDB_ERROR_LINKED_TABLE;
    case jet::error_kind::out_of_memory: return JETDB_ERROR_OUT_OF_MEMORY;
    case jet::error_kind::unknown_code_page: return JETDB_ERROR_UNKNOWN_CODE_PAGE;
    }
    return JETDB_ERROR_OTHER;
}

// The error being handled, for the caller; an error that cannot even be
// allocated is dropped (the function still fails).
void store_current(jetdb_error** out) noexcept
{
    // A caller may pass no place for the error; it then learns of the failure from the returned
    // value alone.
    if (!out)
        return;
    auto* e = new (std::nothrow) jetdb_error;
    if (!e)
        return;
    try {
        try {
            // Rethrows the exception in flight to sort it by type, so this function may be called
            // only from within a catch block. std::bad_alloc has to stand before std::exception,
            // its base, or it would be reported as JETDB_ERROR_OTHER.
            throw;
        } catch (const jet::error& x) {
            const jet::error_details& d = x.details();
            // The kind is set before the strings, so that it survives when copying one of them
            // throws.
            e->kind = kind_of(d.kind);
            e->message = x.what();
            e->path = d.path;
            e->detail = d.detail;
            e->page = d.page;
            e->offset = d.offset;
        } catch (const invalid_argument& x) {
            e->kind = JETDB_ERROR_INVALID_ARGUMENT;
            e->message = x.what;
        } catch (const std::bad_alloc&) {
            e->kind = JETDB_ERROR_OUT_OF_MEMORY;
            e->message = "out of memory";
        } catch (const std::exception& x) {
            e->message = x.what();
        } catch (...) {
            e->message = "unknown error";
        }
    } catch (...) {
        // Copying the message ran out of memory: the kind alone.
    }
    *out = e;
}

// Runs f, turning whatever it throws into an error and the value failed.
template <typename T, typename F>
T guarded(jetdb_error** error, T failed, F&& f) noexcept
{
    // Success leaves *error as it was. Callers have to judge by the returned value, and can rely
    // on error only after a failure.
    try {
        return f();
    } catch (...) {
        store_current(error);
        return failed;
    }
}

// Lends c.name instead of copying it, so c must outlive the result. The type is cast, not mapped,
// which is right only while jetdb_kind and jet::column_type give their members the same numbers.
jetdb_column c_column(const jet::column& c)
{
    jetdb_column out{};
    out.name = c.name.c_str();
    out.kind = static_cast<jetdb_kind>(c.type);
    out.precision = c.precision;
    out.scale = c.scale;
    out.auto_number = c.auto_number ? 1 : 0;
    return out;
}

// Copies the numbers but only points at the bytes, so out->bytes lasts no longer than what v
// views. integer and real are copied for a null value too; is_null has to be read first.
void fill(jetdb_value* out, const jet::value_view& v)
{
    out->kind = static_cast<jetdb_kind>(v.type);
    out->is_null = v.null ? 1 : 0;
    out->integer = v.integer;
    out->real = v.real;
    out->bytes = v.bytes.data();
    out->size = v.bytes.size();
}

void set_date(jetdb_date* out, const jet::civil_time& t, int nanosecond)
{
    out->year = static_cast<int>(t.year);
    out->month = static_cast<int>(t.month);
    out->day = static_cast<int>(t.day);
    out->hour = static_cast<int>(t.hour);
    out->minute = static_cast<int>(t.minute);
    out->second = static_cast<int>(t.second);
    out->nanosecond = nanosecond;
}

class c_consumer final : public jet::batch_consumer {
public:
    c_consumer(jetdb_batch_fn fn, void* context) : fn_(fn), context_(context) {}

    void done(jet::row_batch& rows, std::size_t) override
    {
        // The batch gets the count of rows before it, then first_ moves on. Batches of 100, 0 and
        // 50 rows reach the callback as two, with first_row 0 and 100. first_ has no lock, so the
        // calls must come one at a time and in row order.
        const jetdb_batch batch{&rows, first_};
        first_ += rows.row_count();
        if (rows.row_count() == 0)
            return;
        // Throwing is how the scan is left early: it unwinds through the engine to
        // jetdb_table_scan, which returns r to the caller.
        if (const int r = fn_(&batch, context_))
            throw stopped{r};
    }

private:
    jetdb_batch_fn fn_;
    void* context_;
    std::uint64_t first_ = 0;
};

} // namespace

extern "C" {

const char* jetdb_version(void)
{
    return JETDB_VERSION_TEXT;
}

// A null error counts as a misuse here, while the text accessors below answer it with an empty
// string, so that their results can be printed unchecked.
jetdb_error_kind jetdb_error_get_kind(const jetdb_error* error)
{
    return error ? error->kind : JETDB_ERROR_INVALID_ARGUMENT;
}

const char* jetdb_error_message(const jetdb_error* error)
{
    return error ? error->message.c_str() : "";
}

const char* jetdb_error_path(const jetdb_error* error)
{
    return error ? error->path.c_str() : "";
}

const char* jetdb_error_detail(const jetdb_error* error)
{
    return error ? error->detail.c_str() : "";
}

// Returns 1 if the error names a page and 0 if not, in which case *page is left alone. page may be
// null to ask only whether there is one; jetdb_error_offset works alike.
int jetdb_error_page(const jetdb_error* error, uint32_t* page)
{
    if (!error || !error->page)
        return 0;
    if (page)
        *page = *error->page;
    return 1;
}

int jetdb_error_offset(const jetdb_error* error, uint64_t* offset)
{
    if (!error || !error->offset)
        return 0;
    if (offset)
        *offset = *error->offset;
    return 1;
}

void jetdb_error_free(jetdb_error* error)
{
    delete error;
}

// The password must lie in writable memory, as it is wiped in place whether or not the open
// succeeds. The wipe leaves out the terminator, so the second strlen still finds an end.
jetdb_database* jetdb_open(const char* path, char* password, jetdb_error** error)
{
    jet::open_options options;
    jetdb_database* db = guarded(error, static_cast<jetdb_database*>(nullptr), [&] {
        // Taken before the path is checked and before the file is opened, so the caller's copy is
        // already gone while the engine works.
        if (password) {
            options.password = jet::secret_string(password);
            jet::cleanse_memory(password, std::strlen(password));
        }
        if (!path)
            throw invalid_argument{"no path given"};
        // The unique_ptr frees the half-made handle if opening throws; release gives it to the
        // caller, who ends it with jetdb_close.
        auto out = std::make_unique<jetdb_database>();
        out->db.emplace(jet::database::open(path, std::move(options)));
        return out.release();
    });
    // Also when the open failed before the password was taken.
    if (password)
        jet::cleanse_memory(password, std::strlen(password));
    return db;
}

void jetdb_close(jetdb_database* db)
{
    delete db;
}

const char* jetdb_format(const jetdb_database* db)
{
    return db ? jet::format_name(db->db->format()).data() : "";
}

// Changes the handle: each success replaces the stored lists and ends the pointers given out
// before, so two threads must not call it on one handle at once. Null means failure; an empty
// choice gives an array holding only the null terminator.
const char* const* jetdb_tables(jetdb_database* db, unsigned which, size_t* count, jetdb_error** error)
{
    return guarded(error, static_cast<const char* const*>(nullptr), [&]() -> const char* const* {
        if (!db)
            throw invalid_argument{"no database given"};
        // The system tables are those that only the full list has.
        std::vector<std::string> user = db->db->table_names(false);
        std::vector<std::string> names;
        if (which & JETDB_TABLES_SYSTEM) {
            std::size_t u = 0;
            for (std::string& name : db->db->table_names(true)) {
                // Walks both lists side by side, which needs them in the same order. With all = A,
                // S, B and user = A, B: A matches and u becomes 1, S differs from B and so is a
                // system table, then B matches.
                const bool is_user = u < user.size() && name == user[u];
                if (is_user)
                    ++u;
                if (!is_user || (which & JETDB_TABLES_USER))
                    names.push_back(std::move(name));
            }
        } else if (which & JETDB_TABLES_USER) {
            names = std::move(user);
        }
        // Linked tables follow the others, whatever their names, so the result as a whole is not
        // sorted.
        if (which & JETDB_TABLES_LINKED)
            for (jet::linked_table& link : db->db->linked_tables())
                names.push_back(std::move(link.name));
        std::vector<const char*> array;
        array.reserve(names.size() + 1);
        for (const std::string& n : names)
            array.push_back(n.c_str());
        array.push_back(nullptr);
        // Moving a vector hands over its storage without moving the strings, so the pointers in
        // array stay good. The handle changes only here, after everything that may run out of
        // memory, so a failed call leaves the earlier result usable.
        db->names = std::move(names);
        db->name_array = std::move(array);
        if (count)
            *count = db->names.size();
        return db->name_array.data();
    });
}

jetdb_table* jetdb_table_open(jetdb_database* db, const char* name, jetdb_error** error)
{
    return guarded(error, static_cast<jetdb_table*>(nullptr), [&] {
        if (!db || !name)
            throw invalid_argument{"no database or no table name given"};
        // The table is moved into *t first and its columns are converted after, so that the
        // borrowed names belong to the table that stays.
        auto t = std::make_unique<jetdb_table>(jetdb_table{db->db->table(name), {}});
        t->c_columns.reserve(t->table.columns().size());
        for (const jet::column& c : t->table.columns())
            t->c_columns.push_back(c_column(c));
        return t.release();
    });
}

void jetdb_table_close(jetdb_table* table)
{
    delete table;
}

const char* jetdb_table_name(const jetdb_table* table)
{
    return table ? table->table.name().c_str() : "";
}

size_t jetdb_table_column_count(const jetdb_table* table)
{
    return table ? table->c_columns.size() : 0;
}

// The pointer stays good until jetdb_table_close; an index past the end gives null.
const jetdb_column* jetdb_table_column(const jetdb_table* table, size_t index)
{
    return table && index < table->c_columns.size() ? &table->c_columns[index] : nullptr;
}

// The switch lets through only kinds the engine has a name for, so the cast back to
// jet::column_type is not made for a stray number from C, which gets an empty string.
const char* jetdb_kind_name(jetdb_kind kind)
{
    switch (kind) {
    case JETDB_BOOLEAN:
    case JETDB_BYTE:
    case JETDB_INTEGER:
    case JETDB_LONG_INTEGER:
    case JETDB_CURRENCY:
    case JETDB_SINGLE:
    case JETDB_DOUBLE:
    case JETDB_DATE_TIME:
    case JETDB_BINARY:
    case JETDB_TEXT:
    case JETDB_OLE:
    case JETDB_MEMO:
    case JETDB_REPLICATION_ID:
    case JETDB_DECIMAL:
    case JETDB_COMPLEX:
    case JETDB_BIG_INT:
    case JETDB_DATE_TIME_EXT: return jet::type_name(static_cast<jet::column_type>(kind)).data();
    }
    return "";
}

int jetdb_table_scan(jetdb_table* table, unsigned threads, jetdb_batch_fn callback, void* context,
                     jetdb_error** error)
{
    if (!table || !callback)
        return guarded(error, -1, []() -> int { throw invalid_argument{"no table or no callback given"}; });
    // Not done with guarded, as a stop is no error: stopped has to be caught ahead of the general
    // handler. The result is 0 after a full scan, the callback's own value after a stop, with
    // *error untouched, or -1 after a failure.
    try {
        c_consumer consumer(callback, context);
        jet::scan_options options;
        options.threads = threads;
        table->table.scan(consumer, options);
        return 0;
    } catch (const stopped& s) {
        return s.value;
    } catch (...) {
        store_current(error);
        return -1;
    }
}

size_t jetdb_batch_row_count(const jetdb_batch* batch)
{
    return batch ? batch->rows->row_count() : 0;
}

uint64_t jetdb_batch_first_row(const jetdb_batch* batch)
{
    return batch ? batch->first_row : 0;
}

// Both indexes are checked before the engine is asked, and *out is left as it was on -1.
int jetdb_batch_value(const jetdb_batch* batch, size_t row, size_t column, jetdb_value* out)
{
    if (!batch || !out || row >= batch->rows->row_count() || column >= batch->rows->column_count())
        return -1;
    fill(out, batch->rows->value(row, column));
    return 0;
}

// Works on a value as fill left it: real holds a date-time, integer an extended one. A null,
// another kind or a number the engine cannot turn into a date gives -1 without touching *out.
int jetdb_value_date(const jetdb_value* value, jetdb_date* out)
{
    if (!value || !out || value->is_null)
        return -1;
    if (value->kind == JETDB_DATE_TIME) {
        const auto seconds = jet::date_time_seconds(value->real);
        if (!seconds)
            return -1;
        set_date(out, jet::civil_from_seconds(*seconds), 0);
        return 0;
    }
    if (value->kind == JETDB_DATE_TIME_EXT) {
        const auto ticks = jet::date_time_ext_unix_ticks(value->integer);
        if (!ticks)
            return -1;
        const jet::seconds_and_ticks split = jet::split_ticks(*ticks);
        // A tick is 100 nanoseconds, so 1,234,567 ticks past the second become 123,456,700.
        set_date(out, jet::civil_from_seconds(split.seconds), static_cast<int>(split.ticks * 100));
        return 0;
    }
    return -1;
}

jetdb_complex* jetdb_table_complex(jetdb_table* table, size_t column, jetdb_error** error)
{
    return guarded(error, static_cast<jetdb_complex*>(nullptr), [&] {
        if (!table || column >= table->c_columns.size())
            throw invalid_argument{"no table given, or a column past its end"};
        // c_columns was built from this list in the same order, so the index checked above fits
        // here too.
        const jet::column& c = table->table.columns()[column];
        if (c.type != jet::column_type::complex)
            throw invalid_argument{"the column is not complex"};
        auto out = std::make_unique<jetdb_complex>(
            jetdb_complex{table->table.complex_column(c.name), {}});
        // Read from out->values, not from the temporary it was moved from, since c_column keeps
        // pointers to the names.
        for (const jet::column& f : out->values.fields())
            out->c_fields.push_back(c_column(f));
        return out.release();
    });
}

void jetdb_complex_free(jetdb_complex* values)
{
    delete values;
}

// A null handle gives JETDB_MULTI_VALUE, the same as a real multi-value column, so the caller has
// to check for null itself.
jetdb_complex_kind jetdb_complex_get_kind(const jetdb_complex* values)
{
    if (values) {
        switch (values->values.kind()) {
        case jet::complex_kind::attachment: return JETDB_ATTACHMENTS;
        case jet::complex_kind::multi_value: return JETDB_MULTI_VALUE;
        case jet::complex_kind::version_history: return JETDB_VERSION_HISTORY;
        }
    }
    return JETDB_MULTI_VALUE;
}

size_t jetdb_complex_field_count(const jetdb_complex* values)
{
    return values ? values->c_fields.size() : 0;
}

const jetdb_column* jetdb_complex_field(const jetdb_complex* values, size_t index)
{
    return values && index < values->c_fields.size() ? &values->c_fields[index] : nullptr;
}

// Gives the count and, if items is not null, a pointer to the item numbers that
// jetdb_complex_value takes. They belong to values and end with jetdb_complex_free.
size_t jetdb_complex_items(const jetdb_complex* values, int64_t key, const uint32_t** items)
{
    // The engine's keys have 32 bits. Without this check 2147483648 would wrap to -2147483648 in
    // the cast and look up another key; now it just has no items.
    if (!values || key < INT32_MIN || key > INT32_MAX) {
        if (items)
            *items = nullptr;
        return 0;
    }
    const auto span = values->values.items(static_cast<std::int32_t>(key));
    if (items)
        *items = span.data();
    return span.size();
}

int jetdb_complex_value(const jetdb_complex* values, uint32_t item, size_t field, jetdb_value* out)
{
    if (!values || !out || item >= values->values.item_count() || field >= values->c_fields.size())
        return -1;
    fill(out, values->values.field(item, field));
    return 0;
}

} // extern "C"
