/*
 * Turns the stored bytes of a row's cells into values. reader_of picks three function pointers for
 * a kind of cell: one returns a single value_view, one appends to a column's arrays, one fills the
 * arrays for a run of rows. Apart from plain booleans and the fixed-place loop of number_fill,
 * they go through locate, which settles null and length before a reader such as int32_cell or
 * text_cell touches the bytes. The append paths return whether the value is present, while the
 * fill paths set the presence bits themselves.
 */
#include "read/cells.h"

#include "jet/error.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>

namespace jet::detail::reading {
namespace {

// Copies nothing, so the view lives only as long as the bytes behind it.
std::string_view as_view(bytes b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Where a cell's bytes are in its row: the null mask, the column's place,
// and for a type of fixed size stored among the variable-length columns
// the length its bytes must have (none: null, as Access leaves it).
struct located {
    // False means NULL. True with an empty field is a value of no bytes, such as an empty text.
    bool on;
    bytes field;
};

// Kept out of line so that building the message adds no code to locate, which is inlined into its
// callers.
[[noreturn, gnu::cold, gnu::noinline]] void wrong_length(const cell_env& env, const column_layout& cl, std::size_t col,
                                                          std::size_t size)
{
    env.where->row_damaged("column \"" + env.def->columns[col].name + "\" holds " + std::to_string(size)
                           + " bytes, but a " + std::string(type_name(cl.type)) + " takes "
                           + std::to_string(cl.length));
}

[[noreturn, gnu::cold, gnu::noinline]] void bad_wrapping(const cell_env& env, std::size_t col, std::size_t size)
{
    env.where->row_damaged("the calculated column \"" + env.def->columns[col].name + "\" holds " + std::to_string(size)
                           + " bytes, which do not wrap a value");
}

// A calculated column's value inside its wrapping.
bytes unwrap_calculated(bytes stored, std::size_t col, const cell_env& env)
{
    // A field shorter than the wrapping's own head is rejected first; the subtraction below would
    // otherwise wrap around to a huge size and let a bad length pass.
    if (stored.size() < calculated_data_offset)
        bad_wrapping(env, col, stored.size());
    const std::uint32_t length = u32(stored, calculated_length_offset);
    // Bytes after the value are tolerated: with 10 bytes behind the offset, a length of 8 gives
    // the first 8, and a length of 11 is damage.
    if (length > stored.size() - calculated_data_offset)
        bad_wrapping(env, col, stored.size());
    return stored.subspan(calculated_data_offset, length);
}

// Settles whether a cell is null and where its bytes lie; they stay in the row and are not copied.
// A fixed-place cell relies on the row reaching past fixed_offset plus length, which must hold
// before the call.
[[gnu::always_inline]] inline located locate(const cracked_row& c, const column_layout& cl, std::size_t col,
                                              const cell_env& env)
{
    if (!cell_present(c, cl.number))
        return {false, {}};
    switch (cl.place) {
    case cell_place::fixed: return {true, bytes(c.data + env.rcs + cl.fixed_offset, cl.length)};
    case cell_place::variable: {
        // A row may record fewer variable-length columns than the table defines; a column past its
        // count reads as NULL, not as damage.
        if (cl.var_index >= c.var_len)
            return {false, {}};
        // This entry is the cell's start and the next one its end, so var_at needs one entry more
        // than var_len, in rising order. Offsets 12 and 17 give 5 bytes at data + 12; equal
        // offsets give an empty field.
        const std::uint16_t* const o = c.var_at + cl.var_index;
        bytes field(c.data + o[0], static_cast<std::size_t>(o[1] - o[0]));
        // The wrapping comes off before the length check, because cl.length is compared with the
        // value inside. Long kinds are left alone: their row holds only a header, and
        // long_cell::fetch unwraps the bytes it gets for it.
        if (cl.calculated && !field.empty() && !is_long(cl.kind)) [[unlikely]]
            field = unwrap_calculated(field, col, env);
        // A length of 0 switches the check off. With a length of 8, a field of 8 bytes passes, an
        // empty one reads as NULL and one of 5 is damage. The number readers depend on this, since
        // they take a bare pointer.
        if (cl.length > 0 && field.size() != cl.length) [[unlikely]] {
            if (field.empty())
                return {false, {}};
            wrong_length(env, cl, col, field.size());
        }
        return {true, field};
    }
    case cell_place::mask: break;
    }
    return {true, {}};
}

// Readers of numbers: the value from its first byte, whose length the
// table definition or locate has checked.
struct int8_cell {
    using type = std::int32_t;
    // Unsigned: a stored 0xFF reads as 255, not -1.
    static type read(const std::uint8_t* p) { return p[0]; }
    static auto& array(column_values& cv) { return cv.narrow; }
};
struct int16_cell {
    using type = std::int32_t;
    // The cast to 16 bits comes before widening and so keeps the sign: a stored 0xFFFF reads as
    // -1, not 65535.
    static type read(const std::uint8_t* p) { return static_cast<std::int16_t>(u16(bytes(p, 2), 0)); }
    static auto& array(column_values& cv) { return cv.narrow; }
};
struct int32_cell {
    using type = std::int32_t;
    static type read(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(bytes(p, 4), 0)); }
    static auto& array(column_values& cv) { return cv.narrow; }
};
struct int64_cell {
    using type = std::int64_t;
    static type read(const std::uint8_t* p) { return static_cast<std::int64_t>(u64(bytes(p, 8), 0)); }
    static auto& array(column_values& cv) { return cv.wide; }
};
struct real32_cell {
    using type = double;
    static type read(const std::uint8_t* p) { return f32(bytes(p, 4), 0); }
    static auto& array(column_values& cv) { return cv.reals; }
};
struct real64_cell {
    using type = double;
    static type read(const std::uint8_t* p) { return f64(bytes(p, 8), 0); }
    static auto& array(column_values& cv) { return cv.reals; }
};

// Readers of values held as bytes: room(n) bounds what write makes of n
// stored bytes.
struct bytes_cell {
    static std::size_t room(std::size_t n) { return n; }
    static std::size_t write(bytes f, const column_layout&, cell_env&, char* out)
    {
        // An empty span may hold a null pointer, which memcpy must not be given even for a length
        // of 0.
        if (!f.empty())
            std::memcpy(out, f.data(), f.size());
        return f.size();
    }
    static std::string_view view(bytes f, const column_layout&, std::size_t, cell_env&, std::string&) { return as_view(f); }
};

struct text_cell {
    // The decoders take a bare output pointer and no limit, so this much must be reserved before
    // they run.
    static std::size_t room(std::size_t n) { return n * utf8_per_stored_byte + padded_slack; }
    // Picks the decoder: the code page's when env.jet4 is false, the padded one when block_end
    // tells how far reads may go, and the plain one when block_end is null, as bytes_append
    // arranges for fetched long values.
    static std::size_t write(bytes f, const column_layout&, cell_env& env, char* out)
    {
        if (f.empty())
            return 0;
        if (!env.jet4)
            return env.text_page->decode(f, out);
        if (env.block_end) {
            // The padded decoder reads past the value's end, into the rest of
            // the block the row lies in.
            assert(f.data() + f.size() + read_slack <= env.block_end);
            return decode_jet4_text_padded(f, out);
        }
        return decode_jet4_text(f, out);
    }
    static std::string_view view(bytes f, const column_layout&, std::size_t, cell_env& env, std::string& buf)
    {
        // The common case needs no copy: the row outlives the view.
        if (env.jet4 && compressed_ascii(f))
            return as_view(f.subspan(2));
        const std::size_t need = room(f.size());
        // Grows at least twofold, so a run of ever longer values seldom resizes: with 100 bytes
        // held and 120 needed, buf becomes 200. Its size is room and not the text's length, which
        // only the returned view carries.
        if (buf.size() < need)
            buf.resize(std::max(need, 2 * buf.size()));
        const std::size_t n = env.jet4 ? decode_jet4_text(f, buf.data()) : env.text_page->decode(f, buf.data());
        return {buf.data(), n};
    }
};

struct decimal_cell {
    static std::size_t room(std::size_t) { return 64; }  // a decimal's text is shorter
    static std::size_t write(bytes f, const column_layout& cl, cell_env& env, char* out)
    {
        // The text is built in scratch and then copied, since append_decimal appends to a string
        // while out is raw memory. Clearing first matters, as scratch still holds the text of an
        // earlier value.
        env.scratch.clear();
        append_decimal(f, cl.scale, env.scratch);
        std::memcpy(out, env.scratch.data(), env.scratch.size());
        return env.scratch.size();
    }
    static std::string_view view(bytes f, const column_layout& cl, std::size_t, cell_env&, std::string& buf)
    {
        buf.clear();
        append_decimal(f, cl.scale, buf);
        return buf;
    }
};

// A calculated Decimal: a length, the scale, a sign byte, then the
// magnitude in at most 16 bytes, a multiple of 4: its 32-bit lead word first
// when the count is not a multiple of 8, then 64-bit words, the most
// significant first, each little-endian. Access stores no precision.
struct calc_decimal_cell {
    static std::size_t room(std::size_t) { return 64; }
    // Rearranges the magnitude into the form append_decimal reads, in two steps: first into big,
    // purely most significant byte first, then into d with its little-endian words. Going through
    // big lets one final loop serve each magnitude size.
    static void text(bytes f, std::size_t col, cell_env& env, std::string& out)
    {
        if (f.size() < 4) [[unlikely]]
            env.where->row_damaged("the calculated column \"" + env.def->columns[col].name + "\" holds "
                                   + std::to_string(f.size()) + " bytes, too few for a Decimal");
        const std::uint16_t stored = u16(f, 0);
        const unsigned scale = f[2];
        // The stored length also counts the scale and sign bytes, hence the 2. A stored length of
        // 2 or less says nothing about a magnitude, so the field's own size is used instead.
        std::size_t n = (stored > 2 ? stored : f.size()) - 2;
        // Rounded down to whole 32-bit words, and capped at 16 and at the bytes present after the
        // 4-byte head. A stored length of 14 in a field of 16 bytes gives min(12, 16, 12) = 12.
        n = std::min<std::size_t>({n / 4 * 4, 16, (f.size() - 4) / 4 * 4});
        constexpr unsigned max_decimal_scale = 28;
        if (scale > max_decimal_scale) [[unlikely]]
            env.where->row_damaged("the calculated column \"" + env.def->columns[col].name + "\" holds a Decimal of scale "
                                   + std::to_string(scale));
        // The magnitude most significant byte first, right-aligned in 16.
        std::array<std::uint8_t, 16> big{};
        const bytes m = f.subspan(4, n);
        // With n = 12, at starts at 4: the lead word m[0..3] goes reversed to big[4..7], then the
        // 64-bit word m[4..11] reversed to big[8..15]. With n = 8 or 16 there is no lead word, and
        // with n = 0 big stays zero.
        std::size_t at = 16 - n;
        std::size_t from = 0;
        if (n % 8 != 0) {
            for (std::size_t i = 0; i < 4; ++i)
                big[at + i] = m[3 - i];
            at += 4;
            from = 4;
        }
        for (; from < n; from += 8, at += 8)
            for (std::size_t i = 0; i < 8; ++i)
                big[at + i] = m[from + 7 - i];
        // As the table's own Decimal stores it: a sign byte, then four
        // 32-bit little-endian words, the most significant first.
        std::array<std::uint8_t, 17> d{};
        // Whatever nonzero sign byte is stored becomes 0x80.
        d[0] = f[3] != 0 ? 0x80 : 0;
        // d[1..4] takes big[3], big[2], big[1], big[0], and the next three words follow alike:
        // bytes turn round within a word while the words keep their order.
        for (std::size_t w = 0; w < 4; ++w)
            for (std::size_t i = 0; i < 4; ++i)
                d[1 + 4 * w + i] = big[4 * w + 3 - i];
        append_decimal(d, scale, out);
    }
    // No column number is passed here, so the layout's position in env.def->layouts gives it, for
    // use in error messages. Passing a copy of the layout would make that subtraction meaningless.
    static std::size_t write(bytes f, const column_layout& cl, cell_env& env, char* out)
    {
        env.scratch.clear();
        // cl is the definition's own layout of the column.
        text(f, static_cast<std::size_t>(&cl - env.def->layouts.data()), env, env.scratch);
        std::memcpy(out, env.scratch.data(), env.scratch.size());
        return env.scratch.size();
    }
    static std::string_view view(bytes f, const column_layout&, std::size_t col, cell_env& env, std::string& buf)
    {
        buf.clear();
        text(f, col, env, buf);
        return buf;
    }
};

// A long value: the row holds its header, the fetcher its bytes, which are
// then read as Inner reads them (never padded: they lie in no block).
template <class Inner>
struct long_cell {
    // Needs env.longs set, and env.row_page and env.where describing the current row, since the
    // fetcher is handed them along with the names of column and table.
    static bytes fetch(bytes header, std::size_t col, cell_env& env)
    {
        const bytes raw = env.longs->fetch(header, env.def->columns[col].name, env.def->name, env.row_page, *env.where);
        return env.def->layouts[col].calculated ? unwrap_calculated(raw, col, env) : raw;
    }
    // The result always lies in buf: text is decoded into it and binary is copied, so the view
    // does not depend on how long the fetcher keeps its bytes.
    static std::string_view view(bytes f, const column_layout&, std::size_t col, cell_env& env, std::string& buf)
    {
        const bytes raw = fetch(f, col, env);
        if constexpr (std::is_same_v<Inner, text_cell>) {
            const std::size_t need = text_cell::room(raw.size());
            if (buf.size() < need)
                buf.resize(std::max(need, 2 * buf.size()));
            const std::size_t n = env.jet4 ? decode_jet4_text(raw, buf.data())
                                           : env.text_page->decode(raw, buf.data());
            return {buf.data(), n};
        } else {
            return buf.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
        }
    }
};

// Date/Time Extended: its ASCII digits as 100-ns ticks since 0001-01-01.
struct date_ext_cell {
    // Reads n characters from at without a bounds check, so the caller tests the size first. Signs
    // and blanks fail like other non-digits, and out may then hold part of a number.
    static bool digits(bytes f, std::size_t at, std::size_t n, std::int64_t& out)
    {
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (f[i] < '0' || f[i] > '9')
                return false;
            out = out * 10 + (f[i] - '0');
        }
        return true;
    }
    static std::int64_t read(bytes f, std::size_t col, const cell_env& env)
    {
        std::int64_t days = 0, seconds = 0, fraction = 0;
        constexpr std::int64_t last_day = 3'652'058;  // 9999-12-31
        // The order matters: || stops at the first failure, so digits runs only once the size is
        // known to suffice, and the limits are tested only on numbers that were fully read.
        if (f.size() < date_time_ext_fraction_at + date_time_ext_fraction || !digits(f, 0, date_time_ext_days, days)
            || !digits(f, date_time_ext_seconds_at, date_time_ext_seconds, seconds)
            || !digits(f, date_time_ext_fraction_at, date_time_ext_fraction, fraction) || days > last_day
            || seconds >= 86'400) [[unlikely]]
            env.where->row_damaged("column \"" + env.def->columns[col].name
                                   + "\" holds no Date/Time Extended value: \"" + std::string(as_view(f)) + "\"");
        // Day 1, second 2 and fraction 5 give (86,400 + 2) * 10,000,000 + 5 = 864,020,000,005. The
        // limits on days and seconds hold the total to about 3.16e18, well inside a signed 64-bit
        // integer.
        return (days * 86'400 + seconds) * 10'000'000 + fraction;
    }
};

value_view date_ext_value(const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env, std::string&)
{
    value_view v;
    v.type = cl.type;
    const located at = locate(c, cl, col, env);
    // v starts out null, so an absent cell goes back with just its type set.
    if (!at.on)
        return v;
    v.null = false;
    v.integer = date_ext_cell::read(at.field, col, env);
    return v;
}

bool date_ext_append(column_values& cv, const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env)
{
    const located at = locate(c, cl, col, env);
    // A null still adds an element, which keeps the array in step with the rows. Its 0 is told
    // from a real 0 only by the returned flag.
    cv.wide.push_back(at.on ? date_ext_cell::read(at.field, col, env) : 0);
    return at.on;
}

[[noreturn, gnu::cold, gnu::noinline]] void too_large(const std::string& column)
{
    throw error("the values of column " + column + " are too large to hold in memory",
                {error_kind::out_of_memory, {}, {}, {}, column});
}

// Room for a value of up to n bytes at the end of a column's bytes.
inline char* value_room(column_values& cv, std::size_t n, const std::string& column)
{
    // ends holds 32-bit offsets, so the arena may not grow past 0xFFFFFFFF bytes. n is the upper
    // bound from room rather than the final length, so a value can be refused slightly before the
    // limit is truly reached.
    if (n > 0xFFFFFFFFu - cv.arena.size()) [[unlikely]]
        too_large(column);
    return cv.arena.room(n);
}

// Call it after the bytes are written into the space from value_room. Only the end is kept, as a
// value starts where the previous one ends; n = 0 repeats the last end, so null and empty differ
// in the presence flag alone.
inline void end_value(column_values& cv, std::size_t n)
{
    cv.arena.commit(n);
    cv.ends.push_back(static_cast<std::uint32_t>(cv.arena.size()));
}

// The three paths for each sort of reader.

value_view boolean_value(const cracked_row& c, const column_layout& cl, std::size_t, cell_env&, std::string&)
{
    value_view v;
    v.type = cl.type;
    v.null = false;
    // The presence bit is itself the value of a plain Boolean: a clear bit means false, and the
    // cell is never null.
    v.integer = cell_present(c, cl.number) ? 1 : 0;
    return v;
}

bool boolean_append(column_values& cv, const cracked_row& c, const column_layout& cl, std::size_t, cell_env&)
{
    cv.narrow.push_back(cell_present(c, cl.number) ? 1 : 0);
    return true;
}

// ORs the bit in because a word may also hold bits of earlier rows: row 70 is bit 6 of words[1].
// It cannot clear a bit, so cv.present must already be long enough and zero at the new rows.
inline void mark(std::uint64_t* words, std::size_t row, bool on)
{
    words[row / 64] |= std::uint64_t{on} << (row % 64);
}

void boolean_fill(column_values& cv, const cracked_row* rows, std::size_t count, std::size_t base, std::size_t,
                  const column_layout& cl, std::size_t, cell_env&)
{
    cv.narrow.resize(base + count);
    std::int32_t* const v = cv.narrow.data() + base;
    std::uint64_t* const words = cv.present.data();
    for (std::size_t k = 0; k < count; ++k) {
        v[k] = cell_present(rows[k], cl.number) ? 1 : 0;
        // Marked present even when the value is false, to agree with boolean_append returning
        // true.
        mark(words, base + k, true);
    }
}

// A calculated Boolean: its byte among the variable-length columns; none
// (or no bytes) is NULL.
value_view calc_boolean_value(const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env,
                              std::string&)
{
    value_view v;
    v.type = cl.type;
    const located at = locate(c, cl, col, env);
    if (!at.on || at.field.empty())
        return v;
    v.null = false;
    v.integer = at.field[0] != 0 ? 1 : 0;
    return v;
}

bool calc_boolean_append(column_values& cv, const cracked_row& c, const column_layout& cl, std::size_t col,
                         cell_env& env)
{
    const located at = locate(c, cl, col, env);
    // Both tests are needed: a present cell may have no bytes, and field[0] may be read only when
    // there is one.
    const bool on = at.on && !at.field.empty();
    cv.narrow.push_back(on && at.field[0] != 0 ? 1 : 0);
    return on;
}

template <class R>
value_view number_value(const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env, std::string&)
{
    value_view v;
    v.type = cl.type;
    const located at = locate(c, cl, col, env);
    if (!at.on)
        return v;
    v.null = false;
    // Both widths of floating-point cell go to v.real and the integer cells to v.integer, so a
    // consumer chooses the member by v.type.
    if constexpr (std::is_floating_point_v<typename R::type>)
        v.real = R::read(at.field.data());
    else
        v.integer = R::read(at.field.data());
    return v;
}

template <class R>
bool number_append(column_values& cv, const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env)
{
    const located at = locate(c, cl, col, env);
    R::array(cv).push_back(at.on ? R::read(at.field.data()) : 0);
    return at.on;
}

template <class R>
void number_fill(column_values& cv, const cracked_row* rows, std::size_t count, std::size_t base, std::size_t,
                 const column_layout& cl, std::size_t col, cell_env& env)
{
    auto& array = R::array(cv);
    array.resize(base + count);
    auto* const v = array.data() + base;
    std::uint64_t* const words = cv.present.data();
    // The address and the null test match locate's fixed case, but the offset is worked out once,
    // before the loop. A change to how locate finds fixed cells must be made here too.
    if (cl.place == cell_place::fixed) {
        // A loop without a choice per cell.
        const std::size_t at = env.rcs + cl.fixed_offset;
        const std::size_t bit = cl.number;
        for (std::size_t k = 0; k < count; ++k) {
            const bool on = cell_present(rows[k], bit);
            v[k] = on ? R::read(rows[k].data + at) : 0;
            mark(words, base + k, on);
        }
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const located at = locate(rows[k], cl, col, env);
        v[k] = at.on ? R::read(at.field.data()) : 0;
        mark(words, base + k, at.on);
    }
}

template <class R>
value_view bytes_value(const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env, std::string& buf)
{
    value_view v;
    v.type = cl.type;
    const located at = locate(c, cl, col, env);
    if (!at.on)
        return v;
    v.null = false;
    // The view may point into the row, as for bytes_cell, or into buf, so it must be used or
    // copied before either is reused.
    v.bytes = R::view(at.field, cl, col, env, buf);
    return v;
}

template <class R>
bool bytes_append(column_values& cv, const cracked_row& c, const column_layout& cl, std::size_t col, cell_env& env)
{
    const located at = locate(c, cl, col, env);
    bytes field = at.on ? at.field : bytes{};
    if constexpr (std::is_same_v<R, long_cell<text_cell>> || std::is_same_v<R, long_cell<bytes_cell>>) {
        if (at.on)
            field = R::fetch(field, col, env);
        using inner = std::conditional_t<std::is_same_v<R, long_cell<text_cell>>, text_cell, bytes_cell>;
        // Fetched bytes lie outside the row's block, so block_end is cleared during the write to
        // steer text_cell to the plain decoder, then put back for the cells that follow. A null
        // arrives here as an empty field and writes nothing.
        const std::uint8_t* const keep = env.block_end;
        env.block_end = nullptr;
        char* d = value_room(cv, inner::room(field.size()), env.def->columns[col].name);
        const std::size_t n = inner::write(field, cl, env, d);
        env.block_end = keep;
        end_value(cv, n);
    } else {
        char* d = value_room(cv, at.on ? R::room(field.size()) : 0, env.def->columns[col].name);
        end_value(cv, at.on ? R::write(field, cl, env, d) : 0);
    }
    return at.on;
}

// Reserves space once for the whole run, so most must cover what all its cells may write, by the
// measure of R::room. The arena must also stay within 32 bits, the range of the offsets in ends.
template <class R>
void bytes_fill(column_values& cv, const cracked_row* rows, std::size_t count, std::size_t base, std::size_t most,
                const column_layout& cl, std::size_t col, cell_env& env)
{
    cv.ends.resize(base + count);
    std::uint32_t* const ends = cv.ends.data() + base;
    std::uint64_t* const words = cv.present.data();
    char* const start = cv.arena.room(most);
    // Ends count from the start of the arena, not of this run, so the size before the run is added
    // to each.
    const auto size_before = static_cast<std::uint32_t>(cv.arena.size());
    char* d = start;
    if constexpr (std::is_same_v<R, text_cell>) {
        if (env.jet4 && cl.place == cell_place::variable && env.block_end) {
            // Gathered first, then decoded in one call, in a loop that keeps
            // the decoder's constants in registers.
            if (env.spans.size() < count)
                env.spans.resize(count);
            text_span* const spans = env.spans.data();
            for (std::size_t k = 0; k < count; ++k) {
                const located at = locate(rows[k], cl, col, env);
                assert(at.field.data() + at.field.size() + read_slack <= env.block_end || at.field.empty());
                // A null becomes an empty span that still points into its row. The decoder thus
                // gets one entry per row, and the ends it writes line up with the rows.
                spans[k] = at.on ? text_span{at.field.data(), at.field.size()} : text_span{rows[k].data, 0};
                mark(words, base + k, at.on);
            }
            // The decoder writes the ends itself, counting from size_before, and its result moves
            // d past the text, so the loop below must not run as well.
            d += decode_jet4_texts_padded(spans, count, d, ends, size_before);
            cv.arena.commit(static_cast<std::size_t>(d - start));
            return;
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        const located at = locate(rows[k], cl, col, env);
        if (at.on)
            d += R::write(at.field, cl, env, d);
        mark(words, base + k, at.on);
        // With 10 bytes in the arena and cells of 3 bytes, null and 4 bytes, the ends are 13, 13
        // and 17. A null needs its end written too, or later values would start at the wrong
        // place.
        ends[k] = size_before + static_cast<std::uint32_t>(d - start);
    }
    // Only the 7 bytes of such a run are committed, not the larger reserve of most.
    cv.arena.commit(static_cast<std::size_t>(d - start));
}

// Long values and the kinds whose bytes may be damage come in row order
// through append_row, never in a fill.
void no_fill(column_values&, const cracked_row*, std::size_t, std::size_t, std::size_t, const column_layout&,
             std::size_t, cell_env&)
{
    assert(false);
}

template <class R>
constexpr cell_reader number_reader{number_value<R>, number_append<R>, number_fill<R>};
template <class R>
constexpr cell_reader bytes_reader{bytes_value<R>, bytes_append<R>, bytes_fill<R>};
template <class R>
constexpr cell_reader long_reader{bytes_value<R>, bytes_append<R>, no_fill};

// The reader of each kind of cell, named by its kind: -Werror=switch keeps
// the switch whole, so a kind without its reader does not compile.
constexpr cell_reader reader_for(cell_kind k)
{
    switch (k) {
    case cell_kind::boolean: return {boolean_value, boolean_append, boolean_fill};
    case cell_kind::int8: return number_reader<int8_cell>;
    case cell_kind::int16: return number_reader<int16_cell>;
    case cell_kind::int32: return number_reader<int32_cell>;
    case cell_kind::int64: return number_reader<int64_cell>;
    case cell_kind::real32: return number_reader<real32_cell>;
    case cell_kind::real64: return number_reader<real64_cell>;
    case cell_kind::bytes: return bytes_reader<bytes_cell>;
    case cell_kind::text: return bytes_reader<text_cell>;
    case cell_kind::decimal: return bytes_reader<decimal_cell>;
    case cell_kind::date_ext: return {date_ext_value, date_ext_append, no_fill};
    case cell_kind::long_text: return long_reader<long_cell<text_cell>>;
    case cell_kind::long_binary: return long_reader<long_cell<bytes_cell>>;
    case cell_kind::calc_boolean: return {calc_boolean_value, calc_boolean_append, no_fill};
    case cell_kind::calc_decimal: return {bytes_value<calc_decimal_cell>, bytes_append<calc_decimal_cell>, no_fill};
    }
    return {};
}

// Entry K is the reader of the kind whose number is K, so the enumerators must run from 0 to
// cell_kind_count - 1 without gaps for reader_of to find the right one.
template <std::size_t... K>
constexpr std::array<cell_reader, sizeof...(K)> make_readers(std::index_sequence<K...>)
{
    return {reader_for(static_cast<cell_kind>(K))...};
}

// Indexed by cell_kind.
constexpr std::array<cell_reader, cell_kind_count> readers = make_readers(std::make_index_sequence<cell_kind_count>{});

} // namespace

// The kind is used as an index without a range check, so it must be a real enumerator. The
// reference is into a constant table and stays valid for the program's life.
const cell_reader& reader_of(cell_kind kind)
{
    return readers[static_cast<std::size_t>(kind)];
}

} // namespace jet::detail::reading
