#pragma once

// Encoding a row of a planned table into the bytes a data page holds.

#include "jet/table_def.h"
#include "write/encode.h"
#include "write/plan.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail {

// A long value whose bytes go to LVAL pages once the row is known to be
// good; the row's 12-byte header at header_offset gets the pointer.
struct pending_long_value {
    std::size_t column = 0;
    std::size_t header_offset = 0;
    std::size_t data_offset = 0;  // in the scratch buffer
    std::size_t length = 0;
};

// Encodes one row into row. Long values too big to stay in the row are
// copied into scratch and listed in pending. Throws std::invalid_argument
// when a value does not fit its column; nothing outside the buffers changes.
class row_encoder {
public:
    explicit row_encoder(const write_format& fmt) : fmt_(fmt) {}
    void encode(const table_plan& table, std::span<const cell> values);

    byte_buffer row;
    byte_buffer scratch;
    std::vector<pending_long_value> pending;

    // Long values up to this many bytes stay in the row, unless the row
    // would then not fit its page.
    static constexpr std::size_t inline_limit = 64;

private:
    void encode_row(const table_plan& table, std::span<const cell> values, std::size_t limit);
    void text(const column_plan& c, const std::string& s);
    void decimal(const column_plan& c, const table_plan& table, std::string_view s, std::uint8_t* at);
    void long_value(const column_plan& c, std::size_t column, const std::string& s, std::size_t limit);
    void finish_jet3(std::size_t nvar);

    const write_format& fmt_;
    std::u16string units_;
    std::vector<std::uint16_t> var_offsets_;
    std::vector<std::uint8_t> null_mask_;
};

} // namespace jet::detail
