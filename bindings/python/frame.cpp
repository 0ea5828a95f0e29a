/*
 * Reads a whole table into a pandas DataFrame. read_frame runs the engine's scan with a
 * frame_builder as its consumer; done appends each batch to one buffer per column, and frame then
 * turns the buffers into numpy or pandas arrays. Numbers and dates are gathered as raw bytes
 * without the GIL, while the other types become Python objects under it. The buffers are given
 * away when the frame is made, so a builder serves one scan and one call of frame, in that order.
 */
#include "frame.h"

#include "values.h"

#include "jet/dates.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace py = pybind11;

namespace jetdb_python {
namespace {

// How a column's values are gathered until the frame is made.
enum class gather { boolean, u8, i16, i32, i64, f32, f64, currency, date_time, date_time_ext, objects };

// Types without a fixed-size number to gather, such as text and decimal, go the slower way through
// Python objects.
gather gather_of(jet::column_type t)
{
    switch (t) {
    case jet::column_type::boolean: return gather::boolean;
    case jet::column_type::byte: return gather::u8;
    case jet::column_type::integer: return gather::i16;
    case jet::column_type::long_integer: return gather::i32;
    case jet::column_type::big_int: return gather::i64;
    case jet::column_type::currency: return gather::currency;
    case jet::column_type::single_float: return gather::f32;
    case jet::column_type::double_float: return gather::f64;
    case jet::column_type::date_time: return gather::date_time;
    case jet::column_type::date_time_ext: return gather::date_time_ext;
    case jet::column_type::binary:
    case jet::column_type::text:
    case jet::column_type::ole:
    case jet::column_type::memo:
    case jet::column_type::replication_id:
    case jet::column_type::decimal:
    case jet::column_type::complex:
    case jet::column_type::unknown: return gather::objects;
    }
    return gather::objects;
}

// Bytes of one column's values, grown without being filled first; handed
// to numpy whole at the end.
class raw_buffer {
public:
    raw_buffer() = default;
    // A copy would free data_ twice. Declaring these also leaves the class without a move, so a
    // vector of column_gather must be made at its full size and cannot grow.
    raw_buffer(const raw_buffer&) = delete;
    raw_buffer& operator=(const raw_buffer&) = delete;
    ~raw_buffer() { std::free(data_); }

    // Appends space for count values and returns it unset; the caller must write all of it. The
    // pointer is good only until the next call, which may move the buffer. Growth is by at least
    // half: 1000 full bytes and 100 more give a capacity of 1500, not 1100.
    template <typename T>
    T* room(std::size_t count)
    {
        const std::size_t need = size_ + count * sizeof(T);
        if (need > capacity_)
            reserve(std::max(need, capacity_ + capacity_ / 2));
        T* out = reinterpret_cast<T*>(data_ + size_);
        size_ = need;
        return out;
    }
    void reserve(std::size_t bytes)
    {
        if (bytes > capacity_) {
            void* p = std::realloc(data_, bytes);
            // realloc leaves the old block alone when it fails, so data_ is still valid for the
            // destructor.
            if (!p)
                throw std::bad_alloc();
            data_ = static_cast<char*>(p);
            capacity_ = bytes;
        }
    }
    template <typename T>
    T* as() const
    {
        return reinterpret_cast<T*>(data_);
    }
    std::size_t size() const { return size_; }

    // A numpy array over the bytes, which it then owns.
    py::array release(const py::dtype& type, std::size_t count)
    {
        // The buffer may be null here, so numpy makes its own empty array and the destructor keeps
        // whatever was reserved.
        if (count == 0)
            return py::array(type, std::vector<py::ssize_t>{0});
        char* data = data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        // The capsule is the array's base and frees the bytes when the last array or view over
        // them goes. data_ is null by now, so the destructor does not free them as well.
        py::capsule owner(data, [](void* p) { std::free(p); });
        return py::array(type, std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)},
                         std::vector<py::ssize_t>{static_cast<py::ssize_t>(type.itemsize())}, data, owner);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct column_gather {
    gather how;
    // Points into the items passed to read_frame, which must therefore outlive the builder; null
    // for a column without complex values.
    const jet::complex_values* items = nullptr;
    raw_buffer values;
    raw_buffer nulls;  // a byte per row, 1 where NULL; only for integers and booleans
    bool any_null = false;
    std::vector<PyObject*> objects;  // owned references
};

class frame_builder final : public jet::batch_consumer {
public:
    frame_builder(const std::vector<jet::column>& columns,
                  const std::vector<std::optional<jet::complex_values>>& items, std::uint64_t expected_rows)
        : columns_(columns), gathers_(columns.size())
    {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            column_gather& g = gathers_[c];
            // items must have an entry for every column, as both are read with the same index.
            g.how = gather_of(columns[c].type);
            g.items = items[c] ? &*items[c] : nullptr;
            // The row count the table records: a hint, not a promise.
            if (g.how == gather::objects)
                g.objects.reserve(expected_rows);
            else
                g.values.reserve(expected_rows * width(g.how));
        }
    }
    // Drops the references left when a scan fails part way; finish empties the list once they have
    // moved into an array. Needs the GIL, which read_frame has taken back by the time the builder
    // goes.
    ~frame_builder()
    {
        for (column_gather& g : gathers_)
            for (PyObject* o : g.objects)
                Py_XDECREF(o);
    }

    void done(jet::row_batch& rows, std::size_t) override
    {
        // Nothing here is locked, and rows are appended in the order they come, so the calls must
        // arrive one at a time and in table order. The first loop touches no Python object and so
        // runs before the GIL is taken.
        const std::size_t n = rows.row_count();
        for (std::size_t c = 0; c < gathers_.size(); ++c)
            if (gathers_[c].how != gather::objects)
                add_numbers(gathers_[c], rows.values(c), n);
        // The GIL for the Python objects, and for Ctrl+C between batches.
        py::gil_scoped_acquire gil;
        // A signal handler that raised, as Ctrl+C does, has set a Python error; throwing it ends
        // the scan and carries it back to the caller.
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        for (std::size_t c = 0; c < gathers_.size(); ++c) {
            column_gather& g = gathers_[c];
            if (g.how != gather::objects)
                continue;
            for (std::size_t r = 0; r < n; ++r)
                g.objects.push_back(to_python(rows.value(r, c), g.items).release().ptr());
        }
        // Counted last, when each column holds the batch: finish trusts rows_ as the length of
        // every buffer.
        rows_ += n;
    }

    py::object frame()
    {
        py::module_ pandas = py::module_::import("pandas");
        py::dict data;
        for (std::size_t c = 0; c < gathers_.size(); ++c)
            data[py::str(columns_[c].name)] = finish(pandas, gathers_[c]);
        return pandas.attr("DataFrame")(data);
    }

private:
    // Must agree with the type that add_numbers writes for the same gather, as the reservation is
    // made from it.
    static std::size_t width(gather how)
    {
        switch (how) {
        case gather::boolean:
        case gather::u8: return 1;
        case gather::i16: return 2;
        case gather::i32:
        case gather::f32: return 4;
        case gather::i64:
        case gather::f64:
        case gather::currency:
        case gather::date_time:
        case gather::date_time_ext: return 8;
        case gather::objects: return sizeof(PyObject*);
        }
        return 8;
    }

    template <typename T, typename From>
    static void copy_integers(column_gather& g, const jet::column_values& v, const std::vector<From>& from,
                              std::size_t n)
    {
        T* out = g.values.room<T>(n);
        auto* nulls = g.nulls.room<std::uint8_t>(n);
        for (std::size_t r = 0; r < n; ++r) {
            // The number is copied for a NULL row too; the nulls byte beside it is what marks the
            // row as missing.
            out[r] = static_cast<T>(from[r]);
            nulls[r] = v.is_present(r) ? 0 : 1;
        }
        if (!g.any_null)
            for (std::size_t r = 0; r < n; ++r)
                g.any_null = g.any_null || nulls[r];
    }

    // Reals need no nulls buffer, since NaN stands for NULL. finish_dates relies on this for
    // date_time columns.
    template <typename T, typename From, typename F>
    static void copy_reals(column_gather& g, const jet::column_values& v, const std::vector<From>& from,
                           std::size_t n, F convert)
    {
        T* out = g.values.room<T>(n);
        for (std::size_t r = 0; r < n; ++r)
            out[r] = v.is_present(r) ? convert(from[r]) : std::numeric_limits<T>::quiet_NaN();
    }

    static void add_numbers(column_gather& g, const jet::column_values& v, std::size_t n)
    {
        const auto same = [](auto x) { return x; };
        switch (g.how) {
        case gather::boolean:
        case gather::u8: copy_integers<std::uint8_t>(g, v, v.narrow, n); break;
        case gather::i16: copy_integers<std::int16_t>(g, v, v.narrow, n); break;
        case gather::i32: copy_integers<std::int32_t>(g, v, v.narrow, n); break;
        case gather::i64: copy_integers<std::int64_t>(g, v, v.wide, n); break;
        case gather::date_time_ext: copy_integers<std::int64_t>(g, v, v.wide, n); break;
        case gather::f32:
            copy_reals<float>(g, v, v.reals, n, [](double x) { return static_cast<float>(x); });
            break;
        case gather::f64:
        case gather::date_time: copy_reals<double>(g, v, v.reals, n, same); break;
        case gather::currency:
            // Currency is an integer count of ten-thousandths: 12500 becomes 1.25. A double holds
            // such counts exactly only up to 2^53, so very large amounts may be rounded.
            copy_reals<double>(g, v, v.wide, n, [](std::int64_t x) { return static_cast<double>(x) / 10000.0; });
            break;
        case gather::objects: break;
        }
    }

    // Nanoseconds since 1970 for datetime64[ns], whose int64 holds the years
    // 1677 to 2262; nothing outside them.
    static std::optional<std::int64_t> unix_nanoseconds(std::int64_t seconds, std::int64_t extra_ns)
    {
        // The limit is 9,223,372,035 seconds, one below what the division gives, so that adding up
        // to 999,999,999 extra nanoseconds cannot overflow. It also keeps results away from the
        // lowest int64, which numpy reads as NaT.
        constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
        if (seconds < -limit || seconds > limit)
            return std::nullopt;
        return seconds * 1'000'000'000 + extra_ns;
    }

    static std::optional<std::int64_t> date_time_ns(double days)
    {
        const auto ms = jet::date_time_milliseconds(days);
        if (!ms)
            return std::nullopt;
        // A millisecond is 10,000 ticks of 100 ns. 1500 ms are 15,000,000 ticks, which split into
        // 1 second and 5,000,000 ticks, or 500,000,000 ns.
        const jet::seconds_and_ticks split = jet::split_ticks(*ms * 10'000);
        return unix_nanoseconds(split.seconds, std::int64_t{split.ticks} * 100);
    }

    static std::optional<std::int64_t> date_time_ext_ns(std::int64_t ticks)
    {
        const auto t = jet::date_time_ext_unix_ticks(ticks);
        if (!t)
            return std::nullopt;
        const jet::seconds_and_ticks split = jet::split_ticks(*t);
        return unix_nanoseconds(split.seconds, std::int64_t{split.ticks} * 100);
    }

    py::object finish_dates(column_gather& g)
    {
        constexpr std::int64_t nat = std::numeric_limits<std::int64_t>::min();
        // In place: each 8-byte value becomes its 8-byte nanoseconds.
        auto* cells = g.values.as<std::int64_t>();
        bool fits = true;
        // A first pass that only looks, because the second overwrites the values. One date outside
        // the range of datetime64[ns] sends the whole column to dates_as_objects, which needs them
        // unchanged.
        for (std::size_t r = 0; r < rows_ && fits; ++r) {
            if (g.how == gather::date_time) {
                double days;
                // The cells of a date_time column hold the bytes of doubles; memcpy reads them
                // without breaking C++'s aliasing rules.
                std::memcpy(&days, &cells[r], sizeof days);
                fits = std::isnan(days) || date_time_ns(days);
            } else {
                fits = g.nulls.as<std::uint8_t>()[r] || date_time_ext_ns(cells[r]);
            }
        }
        if (!fits)
            return dates_as_objects(g);
        for (std::size_t r = 0; r < rows_; ++r) {
            if (g.how == gather::date_time) {
                double days;
                std::memcpy(&days, &cells[r], sizeof days);
                // The dereference is sound because the first pass found a result for every row
                // that is not NULL.
                cells[r] = std::isnan(days) ? nat : *date_time_ns(days);
            } else {
                cells[r] = g.nulls.as<std::uint8_t>()[r] ? nat : *date_time_ext_ns(cells[r]);
            }
        }
        return g.values.release(py::dtype("datetime64[ns]"), rows_);
    }

    py::object dates_as_objects(column_gather& g)
    {
        py::array out(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows_)});
        auto* slots = static_cast<PyObject**>(out.mutable_data());
        const jet::column_type type =
            g.how == gather::date_time ? jet::column_type::date_time : jet::column_type::date_time_ext;
        for (std::size_t r = 0; r < rows_; ++r) {
            // Rebuilds the view the engine would have given, with NULL read back from NaN or from
            // the nulls byte, so that to_python makes the same object as for any other value.
            jet::value_view v;
            v.type = type;
            if (g.how == gather::date_time) {
                std::memcpy(&v.real, &g.values.as<std::int64_t>()[r], sizeof v.real);
                v.null = std::isnan(v.real);
            } else {
                v.integer = g.values.as<std::int64_t>()[r];
                v.null = g.nulls.as<std::uint8_t>()[r] != 0;
            }
            PyObject* o = to_python(v).release().ptr();
            // A new object array may already hold references, such as None, in its slots; they are
            // dropped before being replaced.
            Py_XDECREF(slots[r]);
            slots[r] = o;
        }
        return out;
    }

    py::object integers(py::module_& pandas, column_gather& g, const char* numpy_type, const char* array_class)
    {
        py::array values = g.values.release(py::dtype(numpy_type), rows_);
        // Without a NULL the column is a plain numpy array; with one it becomes a pandas masked
        // array, where a mask byte of 1 means missing. The column's dtype thus depends on the
        // data, not only on the table.
        if (!g.any_null)
            return values;
        py::array mask = g.nulls.release(py::dtype("bool"), rows_);
        return pandas.attr("arrays").attr(array_class)(values, mask);
    }

    py::object finish(py::module_& pandas, column_gather& g)
    {
        switch (g.how) {
        case gather::boolean: return integers(pandas, g, "bool", "BooleanArray");
        case gather::u8: return integers(pandas, g, "uint8", "IntegerArray");
        case gather::i16: return integers(pandas, g, "int16", "IntegerArray");
        case gather::i32: return integers(pandas, g, "int32", "IntegerArray");
        case gather::i64: return integers(pandas, g, "int64", "IntegerArray");
        case gather::f32: return g.values.release(py::dtype("float32"), rows_);
        case gather::f64:
        case gather::currency: return g.values.release(py::dtype("float64"), rows_);
        case gather::date_time:
        case gather::date_time_ext: return finish_dates(g);
        case gather::objects: {
            py::array out(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows_)});
            auto* slots = static_cast<PyObject**>(out.mutable_data());
            for (std::size_t r = 0; r < rows_; ++r) {
                Py_XDECREF(slots[r]);
                slots[r] = g.objects[r];  // the reference moves into the array
            }
            // Without this the destructor would drop references that now belong to the array.
            g.objects.clear();
            return out;
        }
        }
        return py::none();
    }

    const std::vector<jet::column>& columns_;
    std::vector<column_gather> gathers_;
    std::size_t rows_ = 0;
};

} // namespace

py::object read_frame(const jet::table& table, std::mutex& lock,
                      const std::vector<std::optional<jet::complex_values>>& items, unsigned threads)
{
    std::uint64_t expected = 0;
    {
        // The GIL is let go before the lock is awaited. Otherwise a thread holding the GIL could
        // wait for the lock while the scan that has it waits for the GIL in done, and neither
        // would go on.
        py::gil_scoped_release released;
        std::lock_guard guard(lock);
        expected = table.stored_row_count();
    }
    // Caps the hint at 268,435,456 rows, so an absurd recorded count cannot ask for more up front;
    // a longer table still works, as the buffers grow. The builder stands outside the block below,
    // so it is destroyed with the GIL held even when the scan throws.
    frame_builder builder(table.columns(), items, std::min<std::uint64_t>(expected, std::uint64_t{1} << 28));
    {
        py::gil_scoped_release released;
        // Declared after released, so it is undone first: the lock is free before this thread
        // waits to get the GIL back.
        std::lock_guard guard(lock);
        jet::scan_options options;
        options.threads = threads;
        table.scan(builder, options);
    }
    return builder.frame();
}

} // namespace jetdb_python
