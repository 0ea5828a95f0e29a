/*
 * Turns the engine's errors into Python exceptions. add_errors makes the exception classes, keeps
 * them in one static struct and registers a translator with pybind11; from then on a jet::error
 * leaving a bound function goes through the translator to raise, which picks the class by kind,
 * builds the instance and sets it as Python's current error. Some kinds become Python's built-in
 * exceptions, such as FileNotFoundError, instead of the module's own. The classes must exist
 * before the first error is translated, so add_errors belongs in the module's initialisation.
 */
#include "errors.h"

#include "jet/error.h"

#include <cerrno>

namespace py = pybind11;

namespace jetdb_python {
namespace {

// Plain handles, which count no references: they are null until add_errors has run, and the
// reference that new_class leaves over keeps each class alive.
struct classes {
    py::handle error, not_a_database, unsupported, damaged, password_needed, wrong_password, no_such_table, linked_table;
};
// Made once, with the module, and kept for the interpreter's life.
classes made;

// bases may be one class or a tuple of them, as Python's own call allows. That call also needs the
// dotted name, from which it takes the class's module.
py::handle new_class(py::module_& m, const char* name, const char* doc, py::handle bases)
{
    const std::string qualified = std::string("jetdb.") + name;
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (!cls)
        throw py::error_already_set();
    // add_object takes a reference of its own for the module, so the one from the creation is left
    // for the handle returned, even if a script deletes the module's attribute.
    m.add_object(name, py::handle(cls));
    return cls;
}

// These strings become the exception's kind attribute, which Python code may compare with, so
// changing one changes the interface.
const char* kind_name(jet::error_kind k)
{
    switch (k) {
    case jet::error_kind::other: return "other";
    case jet::error_kind::no_file_named: return "no_file_named";
    case jet::error_kind::not_found: return "not_found";
    case jet::error_kind::access_denied: return "access_denied";
    case jet::error_kind::unreadable: return "unreadable";
    case jet::error_kind::not_a_file: return "not_a_file";
    case jet::error_kind::empty_file: return "empty_file";
    case jet::error_kind::not_a_database: return "not_a_database";
    case jet::error_kind::encrypted: return "encrypted";
    case jet::error_kind::msisam_format: return "msisam_format";
    case jet::error_kind::unknown_version: return "unknown_version";
    case jet::error_kind::truncated: return "truncated";
    case jet::error_kind::too_large: return "too_large";
    case jet::error_kind::password_required: return "password_required";
    case jet::error_kind::password_wrong: return "password_wrong";
    case jet::error_kind::damaged: return "damaged";
    case jet::error_kind::no_such_table: return "no_such_table";
    case jet::error_kind::linked_table: return "linked_table";
    case jet::error_kind::out_of_memory: return "out_of_memory";
    case jet::error_kind::unknown_code_page: return "unknown_code_page";
    }
    return "other";
}

// The class for a kind, and the errno of those that are the system's
// own errors (0 for the rest).
std::pair<py::handle, int> class_of(const jet::error_details& d)
{
    switch (d.kind) {
    case jet::error_kind::other: return {made.error, 0};
    case jet::error_kind::no_file_named: return {PyExc_ValueError, 0};
    case jet::error_kind::not_found: return {PyExc_FileNotFoundError, ENOENT};
    case jet::error_kind::access_denied: return {PyExc_PermissionError, EACCES};
    case jet::error_kind::unreadable: return {PyExc_OSError, 0};
    // The detail tells a directory from other things that are not files: exactly "directory" gives
    // IsADirectoryError, anything else NotADatabase.
    case jet::error_kind::not_a_file:
        if (d.detail == "directory")
            return {PyExc_IsADirectoryError, EISDIR};
        return {made.not_a_database, 0};
    case jet::error_kind::empty_file:
    case jet::error_kind::not_a_database: return {made.not_a_database, 0};
    case jet::error_kind::encrypted:
    case jet::error_kind::msisam_format:
    case jet::error_kind::unknown_version:
    case jet::error_kind::unknown_code_page:
    case jet::error_kind::too_large: return {made.unsupported, 0};
    case jet::error_kind::truncated:
    case jet::error_kind::damaged: return {made.damaged, 0};
    case jet::error_kind::password_required: return {made.password_needed, 0};
    case jet::error_kind::password_wrong: return {made.wrong_password, 0};
    case jet::error_kind::no_such_table: return {made.no_such_table, 0};
    case jet::error_kind::linked_table: return {made.linked_table, 0};
    case jet::error_kind::out_of_memory: return {PyExc_MemoryError, 0};
    }
    // Reached only by a value outside the enumeration, which still raises the general class.
    return {made.error, 0};
}

void raise(const jet::error& e)
{
    const jet::error_details& d = e.details();
    const auto [cls, code] = class_of(d);
    // The system's errors take the errno and the message as two arguments, which is how OSError
    // fills errno and strerror. With code 0 the message is the only argument.
    py::object exc = code ? cls(code, e.what()) : cls(e.what());
    // OSError shows filename in its text. A plain OSError for an unreadable file has code 0, so
    // its path is found only in the path attribute set below.
    if (code && !d.path.empty())
        exc.attr("filename") = py::str(d.path);
    // Every one carries the engine's account in parts.
    exc.attr("kind") = kind_name(d.kind);
    exc.attr("path") = d.path.empty() ? py::object(py::none()) : py::object(py::str(d.path));
    exc.attr("page") = d.page ? py::object(py::int_(*d.page)) : py::object(py::none());
    exc.attr("offset") = d.offset ? py::object(py::int_(*d.offset)) : py::object(py::none());
    exc.attr("detail") = d.detail;
    // Takes its own references, so exc may go at the end of the scope.
    PyErr_SetObject(cls.ptr(), exc.ptr());
}

} // namespace

void add_errors(py::module_& m)
{
    // Error has to come first, as the classes below use it as their base; except jetdb.Error
    // therefore catches them all, but not the built-in exceptions that class_of picks for some
    // kinds.
    made.error = new_class(m, "Error", "An error the engine reports: kind, path, page, offset and detail say it in parts.",
                           PyExc_Exception);
    made.not_a_database = new_class(m, "NotADatabase", "The file is not an Access database.", made.error);
    made.unsupported = new_class(m, "Unsupported",
                                 "An Access file of a kind that is not read: an encryption scheme, a version.",
                                 made.error);
    made.damaged = new_class(m, "Damaged", "The file is damaged or cut short; page and offset say where.", made.error);
    made.password_needed = new_class(m, "PasswordNeeded", "The database is protected and no password was given.",
                                     made.error);
    made.wrong_password = new_class(m, "WrongPassword", "The password given is not the database's.", made.error);
    // With LookupError as a second base, code that handles failed lookups in general catches this
    // too.
    made.no_such_table = new_class(m, "NoSuchTable", "The database has no table of that name.",
                                   py::make_tuple(made.error, py::handle(PyExc_LookupError)));
    made.linked_table = new_class(m, "LinkedTable",
                                  "The table's rows are in another file or an ODBC source; detail says where.",
                                  made.error);

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // Whatever is not a jet::error, including a Python error thrown inside raise, leaves
            // the translator again, and pybind11 offers it to the next one registered.
            if (p)
                std::rethrow_exception(p);
        } catch (const jet::error& e) {
            raise(e);
        }
    });
}

} // namespace jetdb_python
