/*
 * Turns one cell read by the engine into a Python object, chosen by the column's type. Plain
 * numbers, text and bytes are made directly; Currency and Decimal pass as text to Python's
 * Decimal, and dates are split into seconds and a fraction for datetime. A complex cell becomes a
 * list whose fields go back through the same conversion. init_values has to run first, since it
 * sets the Decimal class and the datetime interface that the others use.
 */
#include "values.h"

#include "jet/dates.h"
#include "jet/value_text.h"

#include <datetime.h>

#include <array>

namespace py = pybind11;

namespace jetdb_python {
namespace {

// A bare handle holding a reference that is never given back, so no destructor touches Python at
// exit, when the interpreter may be gone.
py::handle decimal_class;

py::object decimal_of(std::string_view text)
{
    return py::reinterpret_steal<py::object>(
        PyObject_CallOneArg(decimal_class.ptr(), py::str(text.data(), text.size()).ptr()));
}

py::object datetime_of(std::int64_t unix_seconds, int microsecond)
{
    const jet::civil_time t = jet::civil_from_seconds(unix_seconds);
    PyObject* o = PyDateTime_FromDateAndTime(static_cast<int>(t.year), static_cast<int>(t.month),
                                             static_cast<int>(t.day), static_cast<int>(t.hour),
                                             static_cast<int>(t.minute), static_cast<int>(t.second), microsecond);
    if (!o)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

py::object items_of(std::int64_t key, const jet::complex_values& items)
{
    py::list out;
    const std::vector<jet::column>& fields = items.fields();
    for (const std::uint32_t item : items.items(static_cast<std::int32_t>(key))) {
        if (items.kind() == jet::complex_kind::multi_value) {
            // Called without items, so the conversion goes one level deep.
            out.append(to_python(items.field(item, 0)));
            continue;
        }
        py::dict d;
        for (std::size_t f = 0; f < fields.size(); ++f)
            d[py::str(fields[f].name)] = to_python(items.field(item, f));
        out.append(std::move(d));
    }
    return out;
}

} // namespace

void init_values()
{
    // Sets a pointer that datetime.h declares static, so it has to be done in this source file; it
    // stays null if the import fails.
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI)
        throw py::error_already_set();
    decimal_class = py::object(py::module_::import("decimal").attr("Decimal")).release();
}

py::object to_python(const jet::value_view& v, const jet::complex_values* items)
{
    if (v.null)
        return py::none();
    switch (v.type) {
    case jet::column_type::boolean: return py::bool_(v.integer != 0);
    case jet::column_type::byte:
    case jet::column_type::integer:
    case jet::column_type::long_integer:
    case jet::column_type::big_int: return py::int_(v.integer);
    case jet::column_type::complex:
        if (items)
            return items_of(v.integer, *items);
        return py::int_(v.integer);
    case jet::column_type::currency: {
        std::array<char, jet::max_number_chars> text;
        const char* end = jet::format_currency(text.data(), v.integer);
        return decimal_of({text.data(), static_cast<std::size_t>(end - text.data())});
    }
    case jet::column_type::decimal: return decimal_of(v.bytes);
    case jet::column_type::single_float:
    case jet::column_type::double_float: return py::float_(v.real);
    case jet::column_type::date_time:
        if (const auto ms = jet::date_time_milliseconds(v.real)) {
            // Ticks are 100 ns: 1500 ms is 15,000,000 ticks, split into 1 second and 5,000,000
            // ticks, which over 10 makes 500,000 microseconds.
            const jet::seconds_and_ticks split = jet::split_ticks(*ms * 10'000);
            return datetime_of(split.seconds, static_cast<int>(split.ticks / 10));
        }
        return py::float_(v.real);
    case jet::column_type::date_time_ext:
        if (const auto ticks = jet::date_time_ext_unix_ticks(v.integer)) {
            const jet::seconds_and_ticks split = jet::split_ticks(*ticks);
            // The division drops the seventh decimal: 1,234,567 ticks give 123,456 microseconds.
            return datetime_of(split.seconds, static_cast<int>(split.ticks / 10));
        }
        return py::int_(v.integer);
    case jet::column_type::text:
    // Decoded as UTF-8; bytes that are not valid UTF-8 raise an exception.
    case jet::column_type::memo: return py::str(v.bytes.data(), v.bytes.size());
    case jet::column_type::binary:
    case jet::column_type::ole:
    case jet::column_type::unknown: return py::bytes(v.bytes.data(), v.bytes.size());
    case jet::column_type::replication_id:
        // format_guid is given no length, so the size is tested first; other sizes come out as raw
        // bytes.
        if (v.bytes.size() == 16) {
            std::array<char, jet::guid_chars> text;
            jet::format_guid(text.data(), reinterpret_cast<const unsigned char*>(v.bytes.data()));
            return py::str(text.data(), text.size());
        }
        return py::bytes(v.bytes.data(), v.bytes.size());
    }
    return py::none();
}

} // namespace jetdb_python
