#pragma once

#include "cell_path.h"
#include "json.h"
#include "row_buffer.h"

#include "jet/row_batch.h"
#include "jet/value_text.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace jetdb {

// Writes CSV as RFC 4180 quotes it, one line per row ending in "\n",
// through a row_buffer.
class csv_writer : public row_buffer {
public:
    explicit csv_writer(byte_sink& sink, std::size_t block_size = std::size_t{1} << 20);

    // A text field, quoted when it holds a comma, a double quote, CR or LF.
    // An empty text is written as "" so that it stays apart from NULL.
    void text(std::string_view utf8);
    // A typed cell as the reader hands it out; NULL is an empty field. A
    // complex cell is its key here: complex() writes its items.
    void value(const jet::value_view& v)
    {
        // Integers and texts, the usual cells, without a call.
        if (!v.null) {
            switch (path_of(v.type, true)) {
            case cell_path::integer: integer(v.integer); return;
            case cell_path::text: text(v.bytes); return;
            case cell_path::other: break;
            }
        }
        other_value(v);
    }
    // A complex cell: the JSON array of its items (see
    // append_complex_json), as a text field.
    void complex(const jet::complex_values& values, std::int32_t key);
    void end_row();
    // Every row of a batch, as value() and end_row() would write them; the
    // cells of a complex column that has its values in complex as complex()
    // writes them. complex must outlive the writer.
    void rows(const jet::row_batch& batch);
    void use_complex(const complex_sources* complex) { complex_ = complex; }

private:
    // What an integer of 32 bits and its separator may take, the 8 bytes
    // that format_integer writes whatever the length included.
    static constexpr std::size_t integer_room = 12;
    void other_value(const jet::value_view& v);
    void integer(std::int64_t v)
    {
        separate();
        char* const start = reserve(jet::max_number_chars);
        size_ += static_cast<std::size_t>(jet::format_integer(start, v) - start);
    }
    const complex_sources* complex_ = nullptr;
    std::string scratch_;

    void separate()
    {
        if (row_started_)
            put(',');
        row_started_ = true;
    }
};

} // namespace jetdb
