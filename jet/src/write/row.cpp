/*
 * Encodes one row of a planned table: column count, fixed area, variable data, offset table and
 * null mask, in that order. encode drives encode_row, which fills row, scratch and pending and
 * hands text, Decimal and long values to helpers. Values that leave the row wait in scratch, with
 * a pending entry telling where their header lies. These buffers are reused from row to row, so a
 * caller has to consume them before the next encode. After an exception their content is partial
 * and must not be written.
 */
#include "write/row.h"

#include "file/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace jet::detail {

// Long values of up to 64 bytes stay in the row on the first try. If the finished row is then too
// long, a second pass with a limit of 0 moves out all but the empty ones, leaving just their
// headers.
void row_encoder::encode(const table_plan& table, std::span<const cell> values)
{
    encode_row(table, values, inline_limit);
    if (row.size() > fmt_.max_row()) {
        bool has_long_values = false;
        for (const column_plan& c : table.columns)
            has_long_values = has_long_values || c.long_value;
        if (has_long_values)
            encode_row(table, values, 0);
    }
    if (row.size() > fmt_.max_row())
        throw std::invalid_argument("a row of " + std::to_string(row.size()) + " bytes does not fit a page of table "
                                    + table.name + " (at most " + std::to_string(fmt_.max_row()) + ")");
}

void row_encoder::encode_row(const table_plan& table, std::span<const cell> values, std::size_t limit)
{
    row.clear();
    scratch.clear();
    pending.clear();
    const std::size_t n = table.columns.size();
    if (values.size() != n)
        throw std::invalid_argument("a row of table " + table.name + " needs " + std::to_string(n)
                                    + " values, not " + std::to_string(values.size()));
    if (fmt_.jet3)
        row.u8(static_cast<std::uint8_t>(n));
    else
        row.u16(static_cast<std::uint16_t>(n));
    // The fixed area is reserved and zeroed up front, so a null fixed column needs no write and
    // the variable data starts right behind it.
    const std::size_t base = row.size();
    row.zeros(table.fixed_size);
    null_mask_.assign((n + 7) / 8, 0);
    var_offsets_.resize(table.var_count);

    for (std::size_t i = 0; i < n; ++i) {
        const column_plan& c = table.columns[i];
        const cell& v = values[i];
        // Recorded before the null test, so a null column also gets an offset and simply ends
        // where it begins. An offset cut by the cast never gets out: a row that long exceeds the
        // page and encode refuses it.
        if (!c.fixed)
            var_offsets_[c.var_index] = static_cast<std::uint16_t>(row.size());
        if (std::holds_alternative<std::monostate>(v))
            continue;  // null; a Boolean's null is False, which Jet cannot tell apart
        // Throws and does not return, as does range below, so the code after a failed check can
        // rely on the value.
        const auto mismatch = [&](const char* wanted) {
            const char* given = std::holds_alternative<std::int64_t>(v) ? "an integer"
                : std::holds_alternative<double>(v)                     ? "a real number"
                                                                        : "a string";
            throw std::invalid_argument("column " + describe(c.def) + " of table " + table.name + " takes "
                                        + wanted + ", not " + given);
        };
        const auto range = [&](auto value) {
            std::string shown;
            if constexpr (std::is_floating_point_v<decltype(value)>) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.17g", value);
                shown = buf;
            } else {
                shown = std::to_string(value);
            }
            throw std::invalid_argument("value " + shown + " does not fit column "
                                        + describe(c.def) + " of table " + table.name);
        };
        // Taken anew for each column, because appending variable data can move the buffer.
        std::uint8_t* at = row.data() + base + c.fixed_offset;
        switch (c.def.type) {
        case column_type::boolean:
        case column_type::byte:
        case column_type::integer:
        case column_type::long_integer:
        case column_type::currency:
        case column_type::big_int: {
            const auto* p = std::get_if<std::int64_t>(&v);
            if (!p)
                mismatch("an integer");
            const std::int64_t x = *p;
            if (c.def.type == column_type::boolean) {
                if (x != 0 && x != 1)
                    range(x);
                // False leaves its mask bit clear, as null does. True is recorded by the set bit
                // alone; its place in the fixed area stays zero.
                if (x == 0)
                    continue;
            } else if (c.def.type == column_type::byte) {
                if (x < 0 || x > 255)
                    range(x);
                *at = static_cast<std::uint8_t>(x);
            } else if (c.def.type == column_type::integer) {
                if (x < -32768 || x > 32767)
                    range(x);
                put_u16(at, static_cast<std::uint16_t>(x));
            } else if (c.def.type == column_type::long_integer) {
                if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max())
                    range(x);
                put_u32(at, static_cast<std::uint32_t>(x));
            } else {
                put_u64(at, static_cast<std::uint64_t>(x));
            }
            break;
        }
        case column_type::single_float:
        case column_type::double_float:
        case column_type::date_time: {
            const auto* p = std::get_if<double>(&v);
            if (!p)
                mismatch("a real number");
            if (c.def.type == column_type::single_float) {
                const auto f = static_cast<float>(*p);
                // Refuses a finite number that turns infinite as a float, such as 1e39. An
                // infinity or NaN passed in as such is stored.
                if (std::isfinite(*p) && !std::isfinite(f))
                    range(*p);
                put_u32(at, std::bit_cast<std::uint32_t>(f));
            } else {
                put_u64(at, std::bit_cast<std::uint64_t>(*p));
            }
            break;
        }
        case column_type::replication_id: {
            const auto* p = std::get_if<std::string>(&v);
            if (!p)
                mismatch("a string of 16 bytes");
            if (p->size() != guid_size)
                throw std::invalid_argument("column " + describe(c.def) + " of table " + table.name
                                            + " takes 16 bytes, not " + std::to_string(p->size()));
            std::copy(p->begin(), p->end(), at);
            break;
        }
        case column_type::text:
        case column_type::binary:
        case column_type::memo:
        case column_type::ole: {
            const auto* p = std::get_if<std::string>(&v);
            if (!p)
                mismatch(c.def.type == column_type::text || c.def.type == column_type::memo ? "text" : "bytes");
            if (c.long_value) {
                long_value(c, i, *p, limit);
            } else if (c.def.type == column_type::text) {
                text(c, *p);
            } else {
                if (p->size() > c.def.length)
                    throw std::invalid_argument("binary value of " + std::to_string(p->size())
                                                + " bytes does not fit column " + describe(c.def));
                row.append(*p);
            }
            break;
        }
        case column_type::decimal:
            if (const auto* p = std::get_if<std::int64_t>(&v))
                decimal(c, table, std::to_string(*p), at);
            else if (const auto* t = std::get_if<std::string>(&v))
                decimal(c, table, *t, at);
            else
                mismatch("decimal text or an integer");
            break;
        case column_type::complex:
        case column_type::date_time_ext:
        case column_type::unknown:
            // Planning refuses them.
            throw std::logic_error("column type " + std::string(type_name(c.def.type)) + " cannot be written");
        }
        // A set bit means the column has a value; nulls and False have skipped this line. Column
        // index 8 sets bit 0 of the second byte.
        null_mask_[i / 8] = static_cast<std::uint8_t>(null_mask_[i / 8] | (1u << (i % 8)));
    }

    if (fmt_.jet3) {
        finish_jet3(table.var_count);
    } else if (table.var_count > 0) {
        // The end of the variable data, the offsets from last to first, then their count. Two
        // variable columns at 6 and 11 with data ending at 20 give 20, 11, 6, 2, so the end of a
        // value is the number stored just before its own offset.
        row.u16(static_cast<std::uint16_t>(row.size()));
        for (std::size_t k = table.var_count; k-- > 0;)
            row.u16(var_offsets_[k]);
        row.u16(table.var_count);
    }
    row.append(null_mask_);
}

// Sign byte, then the unscaled magnitude in four 32-bit words, the most
// significant first.
void row_encoder::decimal(const column_plan& c, const table_plan& table, std::string_view s, std::uint8_t* at)
{
    const auto bad = [&](const std::string& why) {
        throw std::invalid_argument("\"" + std::string(s.substr(0, 40)) + "\" does not fit column " + describe(c.def)
                                    + " of table " + table.name + ": " + why);
    };
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        ++i;
    std::array<std::uint32_t, 4> words{};  // least significant first while building
    unsigned digits = 0;
    unsigned fraction = 0;
    bool point = false;
    bool any = false;
    bool nonzero = false;
    // Multiplies the four words by ten and adds the digit, passing the carry upward. At most 28
    // significant digits get here, so nothing is carried out of the top word.
    const auto push = [&](unsigned d) {
        std::uint64_t carry = d;
        for (auto& w : words) {
            const std::uint64_t cur = std::uint64_t{w} * 10 + carry;
            w = static_cast<std::uint32_t>(cur);
            carry = cur >> 32;
        }
    };
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9')
            bad("not a decimal number");
        any = true;
        if (point && ++fraction > c.def.scale)
            bad("more than " + std::to_string(c.def.scale) + " digits after the point");
        // Leading zeros do not use up precision: 0.05 counts as one digit.
        nonzero = nonzero || ch != '0';
        if (nonzero && ++digits > c.def.precision)
            bad("more than " + std::to_string(c.def.precision) + " digits");
        push(static_cast<unsigned>(ch - '0'));
    }
    if (!any)
        bad("not a decimal number");
    // Pads to the declared scale, as the magnitude is stored without a point: 12.5 at scale 2
    // becomes 1250. The padding counts against the precision, so 123 does not fit a Decimal 4,2.
    for (; fraction < c.def.scale; ++fraction) {
        if (nonzero && ++digits > c.def.precision)
            bad("more than " + std::to_string(c.def.precision) + " digits");
        push(0);
    }
    at[0] = negative && nonzero ? 0x80 : 0x00;
    for (std::size_t k = 0; k < 4; ++k)
        put_u32(at + 1 + 4 * k, words[3 - k]);
}

// The quick path compares bytes with a limit in characters, which works because the two are equal
// for ASCII. Other text is decoded first, since UTF-8 can take more bytes than characters. ASCII
// that is too long also falls through and gets its error there.
void row_encoder::text(const column_plan& c, const std::string& s)
{
    if (!fmt_.jet3 && s.size() <= c.def.length && plain_ascii(s)) {
        append_jet4_ascii(s, row);
        return;
    }
    if (!decode_utf8(s, units_))
        throw std::invalid_argument("text for column " + c.def.name + " is not valid UTF-8");
    if (units_.size() > c.def.length)
        throw std::invalid_argument("text value of " + std::to_string(units_.size())
                                    + " characters does not fit column " + describe(c.def));
    if (fmt_.jet3) {
        if (!append_cp1252(units_, row))
            throw std::invalid_argument("text for column " + c.def.name
                                        + " has characters outside the Jet 3 code page (Windows-1252)");
    } else {
        append_jet4_text(units_, true, row);
    }
}

// Converts the value at the end of scratch, then decides by its encoded length. Within the limit
// it is copied into the row and scratch is cut back to start; otherwise it stays there and is
// listed in pending. With a limit of 64, 64 bytes stay in the row and 65 leave it.
void row_encoder::long_value(const column_plan& c, std::size_t column, const std::string& s, std::size_t limit)
{
    const std::size_t start = scratch.size();
    if (c.def.type == column_type::memo) {
        if (!decode_utf8(s, units_))
            throw std::invalid_argument("text for column " + c.def.name + " is not valid UTF-8");
        if (fmt_.jet3) {
            if (!append_cp1252(units_, scratch))
                throw std::invalid_argument("text for column " + c.def.name
                                            + " has characters outside the Jet 3 code page (Windows-1252)");
        } else {
            // Jet compresses memo values only up to 1024 characters.
            append_jet4_text(units_, units_.size() <= 1024, scratch);
        }
    } else {
        scratch.append(s);
    }
    // The length shares a 32-bit word with flags such as memo_inline, so it has to stay within the
    // mask.
    const std::size_t length = scratch.size() - start;
    if (length > memo_length_mask)
        throw std::invalid_argument("a value of " + std::to_string(length) + " bytes does not fit column "
                                    + describe(c.def) + " (at most 1 GiB)");
    const std::size_t header = row.size();
    row.zeros(memo_header_size);
    if (length <= limit) {
        row.set_u32(header, static_cast<std::uint32_t>(length) | memo_inline);
        row.append(scratch.view().subspan(start));
        scratch.shrink(start);
    } else {
        // The header stays zeroed until the value has its pages. Positions are kept as offsets,
        // not pointers, because both buffers may still grow and move.
        pending.push_back({column, header, start, length});
    }
}

void row_encoder::finish_jet3(std::size_t nvar)
{
    if (nvar == 0)
        return;
    // One-byte offsets: a jump table names, for each 256-byte boundary, the
    // first offset that lies beyond it.
    const std::size_t eod = row.size();
    const std::size_t tail = 1 + nvar + 1 + null_mask_.size();
    std::size_t jumps = 0;
    // The jump table lengthens the row and can itself push it over a boundary, so the count is
    // repeated until it settles. With eod 252 and a tail of 5 the row has 257 bytes and needs one
    // jump; at 258 bytes it is still one.
    for (;;) {
        const std::size_t next = (eod + tail + jumps - 1) / 256;
        if (next == jumps)
            break;
        jumps = next;
    }
    const auto offset_of = [&](std::size_t i) -> std::size_t { return i < nvar ? var_offsets_[i] : eod; };
    row.u8(static_cast<std::uint8_t>(eod));
    for (std::size_t k = nvar; k-- > 0;)
        row.u8(static_cast<std::uint8_t>(var_offsets_[k]));
    // Highest boundary first, like the offsets. With offsets 10 and 300 and eod 400, the boundary
    // at 256 gets entry 1: from the second offset on, stored as 44, 256 has to be added.
    for (std::size_t j = jumps; j-- > 0;) {
        std::uint8_t entry = 0xFF;  // a boundary past eod: a placeholder
        for (std::size_t i = 0; i <= nvar; ++i)
            if (offset_of(i) >= (j + 1) * 256) {
                entry = static_cast<std::uint8_t>(i);
                break;
            }
        row.u8(entry);
    }
    row.u8(static_cast<std::uint8_t>(nvar));
}

} // namespace jet::detail
