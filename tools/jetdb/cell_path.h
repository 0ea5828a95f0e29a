#pragma once

#include "jet/column_kinds.h"
#include "jet/types.h"

#include <cstdint>

namespace jetdb {

// How the CSV and JSON writers take a column's cells: integers and texts,
// nearly every cell, straight from a batch's arrays (or a value's integer or
// bytes), the rest through the format's own writing of a value. Decided from
// the column's kind, once a column.
enum class cell_path : std::uint8_t {
    integer,  // held as a 32-bit integer and written as its digits
    text,     // held as bytes that are its UTF-8 text
    other,
};

// booleans_as_integers: whether the format writes a Boolean as 0 or 1 (CSV)
// rather than as a word of its own (JSON's true and false).
constexpr cell_path path_of(jet::column_type type, bool booleans_as_integers)
{
    const jet::column_kind& k = jet::kind_of(type);
    if (k.storage == jet::column_storage::narrow && k.text == jet::text_form::number
        && (booleans_as_integers || k.cell != jet::cell_kind::boolean))
        return cell_path::integer;
    if (k.storage == jet::column_storage::bytes && k.text == jet::text_form::verbatim)
        return cell_path::text;
    return cell_path::other;
}

} // namespace jetdb
