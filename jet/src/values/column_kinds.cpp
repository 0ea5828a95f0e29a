/*
 * Checks the table of column kinds while compiling, and looks up type names in it at run time. The
 * constexpr functions count the enumerators and compare each row's facts, and the static_asserts
 * turn a missing or inconsistent row into a build error. Of all this only type_name() is there for
 * callers.
 */
#include "jet/column_kinds.h"

namespace jet {
namespace {

// The enumerators of column_type, counted through a switch that -Wswitch
// keeps whole: a new type must be named here, and then needs its row.
constexpr std::size_t column_type_count()
{
    // Tries each code from 0 to 255 and counts those that name an enumerator, so a type must have
    // a value in that range to be counted. There is no default case on purpose: one would silence
    // the warning about a type not listed.
    std::size_t n = 0;
    for (unsigned code = 0; code < 256; ++code) {
        switch (static_cast<column_type>(code)) {
        case column_type::boolean:
        case column_type::byte:
        case column_type::integer:
        case column_type::long_integer:
        case column_type::currency:
        case column_type::single_float:
        case column_type::double_float:
        case column_type::date_time:
        case column_type::binary:
        case column_type::text:
        case column_type::ole:
        case column_type::memo:
        case column_type::replication_id:
        case column_type::decimal:
        case column_type::complex:
        case column_type::big_int:
        case column_type::date_time_ext:
        case column_type::unknown: ++n; break;
        }
    }
    return n;
}

// The same for the kinds of cell, each of which has its reader.
constexpr std::size_t cell_kind_enumerators()
{
    std::size_t n = 0;
    for (unsigned k = 0; k < 256; ++k) {
        switch (static_cast<cell_kind>(k)) {
        case cell_kind::boolean:
        case cell_kind::int8:
        case cell_kind::int16:
        case cell_kind::int32:
        case cell_kind::int64:
        case cell_kind::real32:
        case cell_kind::real64:
        case cell_kind::bytes:
        case cell_kind::text:
        case cell_kind::decimal:
        case cell_kind::date_ext:
        case cell_kind::long_text:
        case cell_kind::long_binary:
        case cell_kind::calc_boolean:
        case cell_kind::calc_decimal: ++n; break;
        }
    }
    return n;
}
static_assert(cell_kind_enumerators() == cell_kind_count, "cell_kind_count counts every kind of cell");

constexpr bool one_row_each()
{
    // Counts the codes that kind_index maps to a row. That count has to equal both the number of
    // rows and the number of types, so adding to one of them without the others stops the build.
    std::size_t rows = 0;
    for (const std::uint8_t row : detail::kind_index)
        rows += row != detail::no_kind;
    return rows == std::size(column_kinds) && rows == column_type_count();
}
static_assert(one_row_each(), "every column type has one row in column_kinds, and no more");

// What a cell reader reads decides how the values are held and what a row
// stores, so a row whose facts disagree is a mistake in the table.
constexpr bool agrees(cell_kind cell, const column_kind& k)
{
    // Booleans must have a fixed size of 0, while numbers must have the exact width their reader
    // takes: int32 needs narrow storage and 4 bytes, int64 wide storage and 8. For bytes, text and
    // decimals the size is left open, and only the two long kinds may, and must, be long values.
    switch (cell) {
    case cell_kind::boolean:
    case cell_kind::calc_boolean: return k.storage == column_storage::narrow && k.fixed_size == 0 && !k.long_value;
    case cell_kind::int8: return k.storage == column_storage::narrow && k.fixed_size == 1 && !k.long_value;
    case cell_kind::int16: return k.storage == column_storage::narrow && k.fixed_size == 2 && !k.long_value;
    case cell_kind::int32: return k.storage == column_storage::narrow && k.fixed_size == 4 && !k.long_value;
    case cell_kind::int64: return k.storage == column_storage::wide && k.fixed_size == 8 && !k.long_value;
    case cell_kind::real32: return k.storage == column_storage::real && k.fixed_size == 4 && !k.long_value;
    case cell_kind::real64: return k.storage == column_storage::real && k.fixed_size == 8 && !k.long_value;
    case cell_kind::date_ext: return k.storage == column_storage::wide && k.fixed_size > 0 && !k.long_value;
    case cell_kind::bytes:
    case cell_kind::text:
    case cell_kind::decimal:
    case cell_kind::calc_decimal: return k.storage == column_storage::bytes && !k.long_value;
    case cell_kind::long_text:
    case cell_kind::long_binary: return k.storage == column_storage::bytes && k.fixed_size == 0 && k.long_value;
    }
    // Reached only by a value that is no enumerator; it counts as a disagreement and so fails the
    // assertion.
    return false;
}

constexpr bool every_row_agrees()
{
    // A row names two readers, one for plain and one for calculated columns, but has a single
    // storage and size, so both must fit them. Boolean with calc_boolean passes; int32 with int64
    // would not.
    for (const column_kind& k : column_kinds)
        if (!agrees(k.cell, k) || !agrees(k.calculated, k))
            return false;
    return true;
}
static_assert(every_row_agrees(), "a row of column_kinds whose cell kinds, storage and size disagree");

} // namespace

std::string_view type_name(column_type t)
{
    // The check comes first because a code without a row has no kind to look up; it gets a name
    // all the same, so messages can show any type.
    return is_column_type(t) ? kind_of(t).name : "unknown";
}

} // namespace jet
