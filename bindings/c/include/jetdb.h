/* jetdb: reads Access databases (Jet 3 .mdb, Jet 4 .mdb, ACE .accdb).
 *
 * Plain C over opaque handles. No function throws, aborts or keeps a pointer
 * given to it beyond the call, unless it says so.
 *
 * Ownership, for every function:
 * - A handle that a function returns (jetdb_database, jetdb_table,
 *   jetdb_complex, jetdb_error) belongs to the caller, who frees it with its
 *   own function: jetdb_close, jetdb_table_close, jetdb_complex_free,
 *   jetdb_error_free. Each of these accepts NULL.
 * - A string or array that a function returns belongs to the handle it came
 *   from and lives as long as that handle, unless the function says less.
 * - A table and a complex column's values hold the file open with them, and
 *   may outlive the database they came from.
 * - Functions that can fail take `jetdb_error **error` last. On failure they
 *   return NULL (or -1) and, when error is not NULL, store a new error there
 *   for the caller to free; on success they leave *error alone.
 *
 * Threads: a database and the tables made from it share the open file and
 * may be used by one thread at a time; a jetdb_complex, immutable once made,
 * by any number at once. Databases opened separately are independent.
 */
#ifndef JETDB_H
#define JETDB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JETDB_VERSION_MAJOR 1
#define JETDB_VERSION_MINOR 0
#define JETDB_VERSION_PATCH 0

typedef struct jetdb_database jetdb_database;
typedef struct jetdb_table jetdb_table;
typedef struct jetdb_batch jetdb_batch;
typedef struct jetdb_complex jetdb_complex;
typedef struct jetdb_error jetdb_error;

/* What went wrong. */
typedef enum jetdb_error_kind {
    JETDB_ERROR_OTHER = 1,
    JETDB_ERROR_NO_FILE_NAMED,     /* the path is empty */
    JETDB_ERROR_NOT_FOUND,         /* the file or a folder of its path does not exist */
    JETDB_ERROR_ACCESS_DENIED,
    JETDB_ERROR_UNREADABLE,        /* detail: the system's reason */
    JETDB_ERROR_NOT_A_FILE,        /* detail: "directory", "fifo", "socket", "device" or empty */
    JETDB_ERROR_EMPTY_FILE,
    JETDB_ERROR_NOT_A_DATABASE,
    JETDB_ERROR_ENCRYPTED,         /* an encryption scheme that is not supported; detail: the scheme */
    JETDB_ERROR_MSISAM_FORMAT,     /* Microsoft Money */
    JETDB_ERROR_UNKNOWN_VERSION,   /* detail: the version byte */
    JETDB_ERROR_TRUNCATED,         /* detail: the size in bytes */
    JETDB_ERROR_TOO_LARGE,
    JETDB_ERROR_PASSWORD_REQUIRED,
    JETDB_ERROR_PASSWORD_WRONG,
    JETDB_ERROR_DAMAGED,           /* page and offset; detail: what is wrong there */
    JETDB_ERROR_NO_SUCH_TABLE,     /* detail: the name */
    JETDB_ERROR_LINKED_TABLE,      /* its rows are in another file or an ODBC source; detail: where */
    JETDB_ERROR_OUT_OF_MEMORY,
    JETDB_ERROR_INVALID_ARGUMENT,  /* a NULL handle, an index past the end, a column that is not complex */
    JETDB_ERROR_UNKNOWN_CODE_PAGE  /* Jet 3 text in a code page without a decoder; detail: its number */
} jetdb_error_kind;

/* Column kinds, numbered as the file stores them. */
typedef enum jetdb_kind {
    JETDB_BOOLEAN = 0x01,
    JETDB_BYTE = 0x02,
    JETDB_INTEGER = 0x03,        /* 16-bit */
    JETDB_LONG_INTEGER = 0x04,   /* 32-bit */
    JETDB_CURRENCY = 0x05,       /* 64-bit, in units of 1/10,000 */
    JETDB_SINGLE = 0x06,
    JETDB_DOUBLE = 0x07,
    JETDB_DATE_TIME = 0x08,      /* days since 1899-12-30 */
    JETDB_BINARY = 0x09,
    JETDB_TEXT = 0x0A,
    JETDB_OLE = 0x0B,
    JETDB_MEMO = 0x0C,
    JETDB_REPLICATION_ID = 0x0F, /* a GUID */
    JETDB_DECIMAL = 0x10,
    JETDB_COMPLEX = 0x12,        /* attachments, multi-valued fields, version history */
    JETDB_BIG_INT = 0x13,        /* Large Number, 64-bit */
    JETDB_DATE_TIME_EXT = 0x14   /* Date/Time Extended, to 100 ns */
} jetdb_kind;

/* One cell (or one part of a complex column's item). The field that holds
 * the value depends on the kind:
 *   BOOLEAN (0/1), BYTE, INTEGER, LONG_INTEGER, BIG_INT   integer
 *   CURRENCY                  integer, in units of 1/10,000
 *   COMPLEX                   integer, the key of the cell's items (jetdb_complex_items)
 *   DATE_TIME_EXT             integer, 100-ns ticks since 0001-01-01 00:00:00
 *   SINGLE, DOUBLE, DATE_TIME real
 *   TEXT, MEMO                bytes and size: UTF-8, not NUL-terminated
 *   DECIMAL                   bytes and size: the exact decimal as text ("-12.3400")
 *   BINARY, OLE               bytes and size: the raw bytes
 *   REPLICATION_ID            bytes and size: the GUID's 16 bytes as stored
 * When is_null is set, no field holds anything. The bytes belong to the
 * batch (or jetdb_complex) that gave the value and live as long as it. */
typedef struct jetdb_value {
    jetdb_kind kind;
    int is_null;
    int64_t integer;
    double real;
    const char *bytes;
    size_t size;
} jetdb_value;

/* A date and time of day of the proleptic Gregorian calendar. */
typedef struct jetdb_date {
    int year;
    int month;       /* 1..12 */
    int day;         /* 1..31 */
    int hour;
    int minute;
    int second;
    int nanosecond;  /* DATE_TIME_EXT only; 0 for DATE_TIME, which is rounded to the second */
} jetdb_date;

/* A column of a table. */
typedef struct jetdb_column {
    const char *name;  /* UTF-8, owned by the table */
    jetdb_kind kind;
    int precision;     /* DECIMAL: digits in all */
    int scale;         /* DECIMAL: digits after the point */
    int auto_number;   /* the column numbers its rows itself */
} jetdb_column;

/* The library's version, "1.0.0"; a static string. */
const char *jetdb_version(void);

/* The error's kind, its message (English, naming the file and, where it
 * applies, the page and offset: ready to be shown) and its parts. The
 * strings belong to the error. */
jetdb_error_kind jetdb_error_get_kind(const jetdb_error *error);
const char *jetdb_error_message(const jetdb_error *error);
const char *jetdb_error_path(const jetdb_error *error);    /* "" when no file is concerned */
const char *jetdb_error_detail(const jetdb_error *error);  /* "" when there is none */
/* The page (and byte offset in the file) where damage was found: 1 and
 * stored in *page (*offset) if known, else 0. Either pointer may be NULL. */
int jetdb_error_page(const jetdb_error *error, uint32_t *page);
int jetdb_error_offset(const jetdb_error *error, uint64_t *offset);
void jetdb_error_free(jetdb_error *error);

/* Opens the file at path (in the system's encoding) read-only, without a
 * lock. password is NUL-terminated UTF-8, or NULL for none; it is consumed:
 * its bytes are overwritten with zeros before the call returns, whether it
 * succeeds or not. The database belongs to the caller (jetdb_close). */
jetdb_database *jetdb_open(const char *path, char *password, jetdb_error **error);
void jetdb_close(jetdb_database *db);

/* "Jet 3 (Access 97)", "Jet 4 (Access 2000-2003)", "ACE 12 (Access 2007)", ...;
 * a static string. */
const char *jetdb_format(const jetdb_database *db);

/* Which tables jetdb_tables lists. */
#define JETDB_TABLES_USER 1u
#define JETDB_TABLES_SYSTEM 2u /* Access's own (MSys...) */
#define JETDB_TABLES_LINKED 4u /* those whose rows are in another file or an ODBC source */

/* The names (UTF-8) of the tables that `which` selects, in catalog order
 * (the linked ones after the others), as an array ending with NULL; *count (if count is not NULL) is their
 * number. The array and its strings belong to db and live until the next
 * jetdb_tables on db or its close. */
const char *const *jetdb_tables(jetdb_database *db, unsigned which, size_t *count, jetdb_error **error);

/* The table named name (UTF-8, matched as Access matches names, ignoring
 * case). It belongs to the caller (jetdb_table_close). A linked table fails
 * with JETDB_ERROR_LINKED_TABLE, whose detail says where its rows are. */
jetdb_table *jetdb_table_open(jetdb_database *db, const char *name, jetdb_error **error);
void jetdb_table_close(jetdb_table *table);

/* The table's name as the file spells it; owned by the table. */
const char *jetdb_table_name(const jetdb_table *table);
size_t jetdb_table_column_count(const jetdb_table *table);
/* The column at index (0-based), or NULL past the end; owned by the table. */
const jetdb_column *jetdb_table_column(const jetdb_table *table, size_t index);
/* "Long Integer", "Text", ...; a static string, "" for a kind not listed. */
const char *jetdb_kind_name(jetdb_kind kind);

/* Called once per batch of consecutive rows, in the table's order, on the
 * thread that called jetdb_table_scan. The batch lives until the call
 * returns. Return 0 to go on; any other value stops the scan, which then
 * returns it. */
typedef int (*jetdb_batch_fn)(const jetdb_batch *batch, void *context);

/* Reads every row of the table in batches. threads is the number of threads
 * that decode at once: 0 for one per processor this process may run on, 1
 * to do everything on the calling thread; the batches are the same for any
 * number. Returns 0 once every row was handed over, the callback's value if
 * it stopped the scan, or -1 on an error. Damage found part way is reported
 * after the rows before it have been handed over. */
int jetdb_table_scan(jetdb_table *table, unsigned threads, jetdb_batch_fn callback, void *context,
                     jetdb_error **error);

size_t jetdb_batch_row_count(const jetdb_batch *batch);
/* The table's row number of the batch's first row (0-based). */
uint64_t jetdb_batch_first_row(const jetdb_batch *batch);
/* The cell at row (of the batch) and column into *out. Returns 0, or -1 for
 * an index past the end. */
int jetdb_batch_value(const jetdb_batch *batch, size_t row, size_t column, jetdb_value *out);

/* A DATE_TIME or DATE_TIME_EXT value as a calendar date. Returns 0, or -1
 * for a NULL, for another kind and for a value outside the years the kind
 * holds (100 to 9999, 1 to 9999), which *out is then left without. */
int jetdb_value_date(const jetdb_value *value, jetdb_date *out);

/* The items of a COMPLEX column (ACE files): attachments, the values of a
 * multi-valued field, or a memo's version history. Fails with
 * JETDB_ERROR_INVALID_ARGUMENT for a column that is not complex. It belongs
 * to the caller (jetdb_complex_free). */
jetdb_complex *jetdb_table_complex(jetdb_table *table, size_t column, jetdb_error **error);
void jetdb_complex_free(jetdb_complex *values);

typedef enum jetdb_complex_kind {
    JETDB_ATTACHMENTS = 1,    /* fields: name (TEXT), type (TEXT), data (BINARY, inflated) */
    JETDB_MULTI_VALUE = 2,    /* field: value */
    JETDB_VERSION_HISTORY = 3 /* fields: value (MEMO), modified (DATE_TIME) */
} jetdb_complex_kind;

jetdb_complex_kind jetdb_complex_get_kind(const jetdb_complex *values);
size_t jetdb_complex_field_count(const jetdb_complex *values);
/* The field at index, or NULL past the end; owned by values. */
const jetdb_column *jetdb_complex_field(const jetdb_complex *values, size_t index);
/* The items of the cell whose value (a COMPLEX cell's integer) is key, as
 * item numbers in *items (owned by values) in the order Access keeps them;
 * returns their number, 0 for an empty cell. */
size_t jetdb_complex_items(const jetdb_complex *values, int64_t key, const uint32_t **items);
/* A field of an item into *out. Returns 0, or -1 for an index past the end. */
int jetdb_complex_value(const jetdb_complex *values, uint32_t item, size_t field, jetdb_value *out);

#ifdef __cplusplus
}
#endif

#endif
