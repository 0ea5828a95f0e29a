#pragma once

#include "jet/complex.h"
#include "jet/table_data.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jet::detail {

struct complex_values_impl {
    complex_kind kind = complex_kind::multi_value;
    std::vector<column> fields;
    table_data flat;                         // the hidden table, whole
    std::vector<std::size_t> field_columns;  // per field, its column in flat; attachment data: FileData
    std::vector<std::string> files;          // attachment: each item's bytes, inflated
    std::vector<std::uint32_t> order;        // items (rows of flat), grouped by key
    struct key_range {
        std::int32_t key;
        std::uint32_t begin, end;  // in order
    };
    std::vector<key_range> keys;  // sorted by key
};

// What a template table's columns (MSysComplexType_*) say the items are;
// nothing for a shape this reader does not know.
std::optional<complex_kind> kind_of_template(const std::vector<column>& template_columns);

// Where each part lives in a hidden table of that kind: the column of the
// key, and the columns of the fields of complex_values::fields(), in order.
struct flat_layout {
    static constexpr std::size_t no_column = static_cast<std::size_t>(-1);  // an optional part it lacks
    std::vector<column> fields;
    std::vector<std::size_t> field_columns;
    std::size_t key_column = 0;
};
// auto_number[i]: whether column i of the hidden table numbers its rows
// itself (its own item id, not the key). Returns what is wrong instead when
// the table lacks a part.
std::variant<flat_layout, std::string> layout_of_flat_table(complex_kind kind,
                                                            const std::vector<column>& template_columns,
                                                            const std::vector<column>& flat_columns,
                                                            const std::vector<bool>& auto_number);

// The file's bytes from an attachment's stored data (see the notes in
// complex.cpp); what is wrong with it instead when it is damaged.
// Never inflates past the length that the data declares.
std::optional<std::string> decode_attachment_data(std::string_view stored, std::string& file);

// Indexes a hidden table's rows by key and inflates its attachments.
// Throws jet::error (damaged) for a damaged item, naming the file `path` and
// `where` in it.
std::shared_ptr<const complex_values_impl> index_complex_values(complex_kind kind, flat_layout layout, table_data flat,
                                                                const std::string& path, const std::string& where);

// A jet::error of kind damaged without a page: "PATH: the database is damaged: WHAT".
[[noreturn]] void complex_damaged(const std::string& path, const std::string& what);

} // namespace jet::detail
