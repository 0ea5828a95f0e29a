#pragma once

#include "jet/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet {

// What the items of a complex column (an ACE file's column type 0x12) are.
enum class complex_kind : std::uint8_t {
    attachment,       // files: name, type (extension) and bytes
    multi_value,      // values of one type
    version_history,  // the earlier texts of an append-only memo, with when each was written
};

// The fields of an attachment's items, in fields()' order: the file's name,
// its type (extension) and bytes (inflated), and what only some files have.
enum class attachment_field : std::size_t { name, type, data, url, timestamp, flags };
// The fields of a version history's items.
enum class version_field : std::size_t { value, modified };

namespace detail {
struct complex_values_impl;
}

// The values of one complex column of a table. A row's cell holds a key
// (a 32-bit integer); the items that belong to it are kept in a hidden table
// of their own, which this reads whole and indexes by key.
//
// Immutable once made, so that one object may be read from several threads
// at once; copies share the data.
class complex_values {
public:
    complex_kind kind() const;

    // The parts of each item, in this order:
    //   attachment       attachment_field: name (text), type (text), data (binary: the file's
    //                    bytes, inflated), url (memo), timestamp (date_time), flags (long_integer);
    //                    the last three NULL where the hidden table lacks them
    //   multi_value      value (the type of the values)
    //   version_history  version_field: value (memo), modified (date_time)
    const std::vector<column>& fields() const;

    // The items of the cell that holds key, in the order of the hidden
    // table; none for a key that has no items (an empty cell).
    std::span<const std::uint32_t> items(std::int32_t key) const;
    std::size_t item_count() const;

    // A part of an item; the views stay valid as long as this object (or a
    // copy) lives.
    value_view field(std::uint32_t item, std::size_t field) const;
    value_view field(std::uint32_t item, attachment_field f) const { return field(item, static_cast<std::size_t>(f)); }
    value_view field(std::uint32_t item, version_field f) const { return field(item, static_cast<std::size_t>(f)); }

    // Heap bytes held.
    std::size_t memory_bytes() const;

    explicit complex_values(std::shared_ptr<const detail::complex_values_impl> impl);

private:
    std::shared_ptr<const detail::complex_values_impl> impl_;
};

} // namespace jet
