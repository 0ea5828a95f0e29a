// The Python module jetdb: Access databases into Python values and pandas.

#include "errors.h"
#include "frame.h"
#include "values.h"

#include "jet/database.h"
#include "jet/secret.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace jetdb_python {
namespace {

// The engine's database may be used by one thread at a time; the module
// runs it without the GIL, so each holds a lock, taken only once the GIL
// is released (so that no thread waits for it holding the GIL).
struct open_database {
    explicit open_database(jet::database d) : db(std::move(d)) {}
    const jet::database db;
    // One mutex per open file: tables of the same database wait for each other, while two
    // databases can be read side by side.
    std::mutex lock;
};
using shared_database = std::shared_ptr<open_database>;

// The password as the engine's secret; a bytearray given is overwritten,
// so that no copy outlives the open. A str cannot be: Python keeps it.
jet::open_options password_options(const py::object& password)
{
    jet::open_options options;
    if (password.is_none())
        return options;
    if (PyByteArray_Check(password.ptr())) {
        char* data = PyByteArray_AsString(password.ptr());
        const auto size = static_cast<std::size_t>(PyByteArray_Size(password.ptr()));
        // Copies out of the bytearray's own buffer, so it has to come before the wipe of that
        // buffer on the next line.
        options.password = jet::secret_string(std::string_view(data, size));
        // Happens before the file is opened, so a failed open leaves the bytearray wiped too, and
        // passing the same bytearray to a second open no longer gives the password.
        jet::cleanse_memory(data, size);
        return options;
    }
    if (PyBytes_Check(password.ptr())) {
        options.password = jet::secret_string(std::string_view(PyBytes_AsString(password.ptr()),
                                                               static_cast<std::size_t>(PyBytes_Size(password.ptr()))));
        return options;
    }
    if (PyUnicode_Check(password.ptr())) {
        Py_ssize_t size = 0;
        // The UTF-8 buffer belongs to the str object and is not freed here. Null means the text
        // has no UTF-8 form (a lone surrogate, say), with Python's exception already set.
        const char* utf8 = PyUnicode_AsUTF8AndSize(password.ptr(), &size);
        if (!utf8)
            throw py::error_already_set();
        options.password = jet::secret_string(std::string_view(utf8, static_cast<std::size_t>(size)));
        return options;
    }
    throw py::type_error("password must be str, bytes or bytearray");
}

class table_handle;

// Python's Database: one share of the open file, which close gives up. Tables made from it hold
// shares of their own, so they go on working after the close.
class database_handle {
public:
    explicit database_handle(shared_database db) : db_(std::move(db)) {}

    // The way to the file for the methods that need it; after close they raise ValueError here
    // instead of following an empty pointer.
    const shared_database& shared() const
    {
        if (!db_)
            throw py::value_error("the database is closed");
        return db_;
    }
    const jet::database& db() const { return shared()->db; }
    // Drops this handle's share and nothing more; a second close finds the pointer empty and does
    // nothing.
    void close() { db_.reset(); }

    std::vector<std::string> tables(bool system, bool linked) const
    {
        open_database& d = *shared();
        py::gil_scoped_release released;
        // Declared after the GIL release, so it is destroyed first: the lock is free again before
        // the thread waits for the GIL. The other way round, one thread could hold the lock and
        // want the GIL while another held the GIL and wanted the lock.
        std::lock_guard lock(d.lock);
        std::vector<std::string> names = d.db.table_names(system);
        if (linked)
            for (jet::linked_table& link : d.db.linked_tables())
                names.push_back(std::move(link.name));
        return names;
    }

    py::list links() const
    {
        std::vector<jet::linked_table> found;
        {
            // The inner block ends before the dicts are made, because Python objects may be
            // created only with the GIL held; what the engine found is carried out of it in plain
            // C++ strings.
            open_database& d = *shared();
            py::gil_scoped_release released;
            std::lock_guard lock(d.lock);
            found = d.db.linked_tables();
        }
        py::list out;
        for (const jet::linked_table& link : found) {
            py::dict d;
            d["name"] = link.name;
            d["kind"] = jet::linked_kind(link);
            d["location"] = jet::linked_location(link);
            d["foreign_name"] = link.foreign_name;
            out.append(std::move(d));
        }
        return out;
    }

private:
    shared_database db_;
};

// A table of the database, the engine's handle: its columns, its rows one
// by one, and all of them as a DataFrame. It keeps the file open with it.
class table_handle {
public:
    table_handle(shared_database db, std::string_view name) : db_(std::move(db)), table_(find(*db_, name)) {}

    const jet::table& table() const { return table_; }
    const std::string& name() const { return table_.name(); }
    const std::vector<jet::column>& columns() const { return table_.columns(); }
    open_database& db() const { return *db_; }

    // Every complex column's items, read once, when first needed.
    const std::vector<std::optional<jet::complex_values>>& items()
    {
        if (!items_) {
            py::gil_scoped_release released;
            std::lock_guard lock(db_->lock);
            const std::vector<jet::column>& columns = table_.columns();
            // One entry per column, so callers can index by column number; a column that is not
            // complex keeps an empty entry. Of two columns, Text then complex, entry 0 is empty
            // and entry 1 holds the items.
            std::vector<std::optional<jet::complex_values>> out(columns.size());
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (columns[c].type == jet::column_type::complex)
                    out[c].emplace(table_.complex_column(columns[c].name));
            // Stored once all the columns are read, so a read that throws leaves items_ empty and
            // the next call starts again.
            items_ = std::move(out);
        }
        return *items_;
    }

    py::object to_pandas(unsigned threads)
    {
        // The arguments are evaluated before the call, so items() has let go of the lock by the
        // time read_frame takes it; a std::mutex must not be locked twice by one thread.
        return read_frame(table_, db_->lock, items(), threads);
    }

private:
    // Static because the constructor calls it while table_ does not exist yet.
    static jet::table find(open_database& db, std::string_view name)
    {
        py::gil_scoped_release released;
        std::lock_guard lock(db.lock);
        return db.db.table(name);
    }

    // Must stay declared before table_: the constructor looks the table up through *db_, and
    // members are initialised in this order and destroyed in reverse.
    shared_database db_;
    jet::table table_;
    // The outer optional is empty until items() has run; an inner one is empty where the column is
    // not complex.
    std::optional<std::vector<std::optional<jet::complex_values>>> items_;
};

// The rows of a table one at a time, read through a cursor in chunks
// without the GIL.
class row_iterator {
public:
    // t.items() takes and frees the lock in the initialisers, before the body locks it again. The
    // cursor is opened here, so a failure to open is raised by iter() and not by the first row.
    explicit row_iterator(table_handle& t) : table_(t), items_(t.items()), columns_(t.columns().size())
    {
        py::gil_scoped_release released;
        std::lock_guard lock(t.db().lock);
        cursor_.emplace(t.table().open());
        for (const jet::column& c : cursor_->columns())
            types_.push_back(c.type);
    }

    // Hands out row at_ of the current chunk and refills when the chunk is used up, which is also
    // the state at the start, with both counters 0. No rows after a refill means the end.
    py::tuple next()
    {
        if (at_ == rows_) {
            fill();
            if (rows_ == 0) {
                // Damage ends the rows once those before it are out, as in export.
                if (error_)
                    std::rethrow_exception(std::exchange(error_, nullptr));
                // A stored error is raised once, since the exchange above clears it; calls after
                // that come here, because done_ keeps fill from reading on.
                throw py::stop_iteration();
            }
        }
        py::tuple row(columns_);
        for (std::size_t c = 0; c < columns_; ++c) {
            // Cells lie row after row: with 3 columns, column 1 of row 2 is cell 2 * 3 + 1 = 7.
            const cell& k = cells_[at_ * columns_ + c];
            jet::value_view v;
            v.type = types_[c];
            v.null = k.null;
            v.integer = k.integer;
            v.real = k.real;
            v.bytes = std::string_view(bytes_).substr(k.start, k.size);
            row[c] = to_python(v, items_[c] ? &*items_[c] : nullptr);
        }
        // Moves on after the whole row is converted, so if to_python throws, the next call tries
        // the same row again.
        ++at_;
        return row;
    }

private:
    // A value copied out of the cursor. Its bytes are given as an offset into bytes_, not a
    // pointer, because bytes_ may move in memory as it grows.
    struct cell {
        bool null;
        std::int64_t integer;
        double real;
        std::size_t start;
        std::size_t size;
    };

    void fill()
    {
        constexpr std::size_t chunk = 1024;
        cells_.clear();
        bytes_.clear();
        // Reset before the done_ test, so that a call after the end reports an empty chunk.
        rows_ = at_ = 0;
        if (done_)
            return;
        py::gil_scoped_release released;
        std::lock_guard lock(table_.db().lock);
        // Up to 1024 rows are read for one release of the GIL and one lock. If the 1500th row
        // fails, the first chunk has 1024 rows and the second 475; the error waits in error_ until
        // those are handed out.
        while (rows_ < chunk) {
            try {
                if (!cursor_->next()) {
                    done_ = true;
                    break;
                }
            } catch (...) {
                error_ = std::current_exception();
                done_ = true;
                break;
            }
            for (std::size_t c = 0; c < columns_; ++c) {
                const jet::value_view v = cursor_->value(c);
                // bytes_.size() is where this value will start, so the cell has to be recorded
                // before the append.
                cells_.push_back({v.null, v.integer, v.real, bytes_.size(), v.bytes.size()});
                bytes_.append(v.bytes);
            }
            ++rows_;
        }
    }

    table_handle& table_;  // kept alive by the iterator's Python object
    const std::vector<std::optional<jet::complex_values>>& items_;
    std::size_t columns_;
    std::optional<jet::row_cursor> cursor_;
    std::vector<jet::column_type> types_;
    std::vector<cell> cells_;
    std::string bytes_;
    std::size_t rows_ = 0;
    std::size_t at_ = 0;
    bool done_ = false;
    std::exception_ptr error_;  // what ended the rows early
};

// The name goes through Python's own repr, which picks the quotes and escapes: It's gives
// Column("It's", 'Text').
std::string column_repr(const jet::column& c)
{
    return "Column(" + py::repr(py::str(c.name)).cast<std::string>() + ", '" + std::string(jet::type_name(c.type)) + "')";
}

} // namespace
} // namespace jetdb_python

PYBIND11_MODULE(jetdb, m)
{
    using namespace jetdb_python;
    m.doc() = "Reads Access databases (Jet 3 and Jet 4 .mdb, ACE .accdb) into Python values and pandas.";
    m.attr("__version__") = JETDB_VERSION_TEXT;
    add_errors(m);
    init_values();

    // Classes are registered before those whose methods return them, so that the signatures
    // pybind11 writes into the docstrings show Python names instead of C++ ones.
    py::class_<jet::column>(m, "Column", "A column of a table: its name and kind.")
        .def_property_readonly("name", [](const jet::column& c) { return c.name; })
        .def_property_readonly("kind", [](const jet::column& c) { return std::string(jet::type_name(c.type)); },
                               "The kind as Access names it: 'Long Integer', 'Text', 'Date/Time', ...")
        .def_property_readonly("precision", [](const jet::column& c) { return c.precision; })
        .def_property_readonly("scale", [](const jet::column& c) { return c.scale; })
        .def_property_readonly("auto_number", [](const jet::column& c) { return c.auto_number; })
        .def("__repr__", &column_repr);

    py::class_<row_iterator>(m, "RowIterator")
        .def("__iter__", [](row_iterator& it) -> row_iterator& { return it; })
        .def("__next__", &row_iterator::next);

    // A new cursor is opened by each __iter__, so two loops over one table do not disturb each
    // other. keep_alive<0, 1> ties the table's life to the iterator, which holds references into
    // it.
    py::class_<table_handle>(m, "Table", "A table of a database.")
        .def_property_readonly("name", &table_handle::name, "The name as the catalog spells it.")
        .def_property_readonly("system", [](const table_handle& t) { return t.table().system(); },
                               "Whether it is one of Access's own tables.")
        .def_property_readonly("columns", &table_handle::columns, "The columns, in the table's order.")
        .def("__iter__", [](table_handle& t) { return row_iterator(t); }, py::keep_alive<0, 1>(),
             "The rows, in the order export writes them, as tuples of Python values.")
        .def("to_pandas", &table_handle::to_pandas, py::arg("threads") = 0,
             "Every row as a pandas DataFrame, decoded on `threads` threads (0: one per processor).")
        .def("__repr__", [](const table_handle& t) { return "<jetdb.Table " + py::repr(py::str(t.name())).cast<std::string>() + ">"; });

    // Has no constructor for Python; objects come from open. __exit__ returns None, so an
    // exception raised inside the with block goes on to the caller.
    py::class_<database_handle>(m, "Database", "An Access database, open for reading.")
        .def("tables", &database_handle::tables, py::arg("system") = false, py::arg("linked") = false,
             "The names of the user tables; with system=True Access's own tables too, with linked=True "
             "(after the others) those whose rows are in another file or an ODBC source.")
        .def("links", &database_handle::links,
             "The linked tables, each a dict of name, kind ('access', 'odbc' or the file's driver), location "
             "(an ODBC source's password hidden) and foreign_name, its name there.")
        .def(
            "table", [](const database_handle& d, std::string_view name) { return table_handle(d.shared(), name); },
            py::arg("name"), "The table of that name, matched as Access does, ignoring case.")
        .def_property_readonly("format", [](const database_handle& d) { return std::string(jet::format_name(d.db().format())); })
        .def_property_readonly("path", [](const database_handle& d) { return d.db().path(); })
        .def("close", &database_handle::close, "Closes the file once no table of it is left.")
        .def("__enter__", [](database_handle& d) -> database_handle& { return d; })
        .def("__exit__", [](database_handle& d, const py::args&) { d.close(); });

    m.def(
        "open",
        [](const std::filesystem::path& path, const py::object& password) {
            // Reads and may wipe a Python object, so it must run before the GIL is released.
            jet::open_options options = password_options(password);
            py::gil_scoped_release released;
            auto db = std::make_shared<open_database>(jet::database::open(path, std::move(options)));
            return database_handle(std::move(db));
        },
        py::arg("path"), py::arg("password") = py::none(),
        "Opens an Access file read-only. Raises FileNotFoundError, PermissionError, jetdb.NotADatabase, "
        "jetdb.Unsupported, jetdb.Damaged, jetdb.PasswordNeeded or jetdb.WrongPassword.");
}
