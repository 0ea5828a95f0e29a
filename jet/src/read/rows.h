#pragma once

#include "catalog/definition.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace jet::detail::reading {

// Where the parts of one row are, as the row cracker found them.
struct cracked_row {
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint32_t null_at;   // where the null mask starts
    std::uint64_t present;   // its first 64 bits
    std::uint32_t row_cols;
    std::uint32_t var_len;
    const std::uint16_t* var_at;  // the variable-length columns' offsets (at least those the table uses)
};

// The one home of the null-mask test: whether column bit holds a value
// (for a Boolean: whether it is true).
inline bool cell_present(const cracked_row& c, std::size_t bit)
{
    return bit < 64 ? ((c.present >> bit) & 1) : bit < c.row_cols && ((c.data[c.null_at + bit / 8] >> (bit % 8)) & 1);
}

// Says where a row is, for the messages of damage found in it.
class row_context {
public:
    [[noreturn]] void row_damaged(std::string_view what) const
    {
        report(what);
        __builtin_unreachable();
    }

protected:
    ~row_context() = default;

private:
    // Throws the error of damage in the row.
    virtual void report(std::string_view what) const = 0;
};

// Checks a row and finds its parts.
class row_cracker {
public:
    row_cracker(const table_definition& def, bool jet4, std::size_t rcs) : def_(def), jet4_(jet4), rcs_(rcs) {}

    // Cracks row into c; its offsets go to where sink(var_len) says:
    // {where, how many to keep}. Padded: the row lies in a buffer that goes
    // on for at least 8 bytes past it.
    template <bool Padded, class Sink>
    void crack(bytes row, cracked_row& c, Sink&& sink, const row_context& where);

private:
    template <class F>
    [[noreturn, gnu::cold, gnu::noinline]] static void fail(const row_context& where, F&& what)
    {
        where.row_damaged(what());
    }

    const table_definition& def_;
    const bool jet4_;
    const std::size_t rcs_;
    std::vector<std::uint16_t> jet3_at_;  // Jet 3: offsets, decoded before they are checked
};

struct var_sink {
    std::uint16_t* out;
    std::size_t keep;
};

template <bool Padded, class Sink>
inline void row_cracker::crack(bytes row, cracked_row& c, Sink&& sink, const row_context& where)
{
    const std::size_t len = row.size();
    const std::size_t rcs = rcs_;
    if (len < rcs)
        fail(where, [&] { return std::string("the row is empty"); });
    const std::size_t row_cols = rcs == 2 ? u16(row, 0) : row[0];
    const std::size_t mask_len = (row_cols + 7) / 8;
    if (rcs + mask_len > len)
        fail(where, [&] {
            return "the row claims " + std::to_string(row_cols) + " columns, too many for its " + std::to_string(len)
                + " bytes";
        });
    const std::size_t null_at = len - mask_len;
    // The first 64 bits of the null mask, read once for the row's cells.
    std::uint64_t present = 0;
    if constexpr (Padded) {
        // Eight bytes at once, whatever follows the mask in the buffer.
        std::memcpy(&present, row.data() + null_at, 8);
    } else {
        for (std::size_t k = 0; k < mask_len && k < 8; ++k)
            present |= static_cast<std::uint64_t>(row[null_at + k]) << (8 * k);
    }
    if (row_cols < 64)
        present &= (std::uint64_t{1} << row_cols) - 1;
    std::size_t limit = null_at;  // where the trailer (offsets, counts) begins
    std::size_t var_len = 0;
    const std::uint16_t* var_at_out = nullptr;
    if (def_.var_column_count > 0) {
        if (null_at < 2 * rcs)
            fail(where, [&] { return std::string("the row has no room for its variable-length column count"); });
        const std::size_t vpos = null_at - rcs;
        var_len = rcs == 2 ? u16(row, vpos) : row[vpos];
        const auto [var_out, keep] = sink(var_len);
        var_at_out = var_out;
        const auto bad_offset = [&](std::size_t i, std::size_t at) {
            fail(where, [&] { return "variable-length column slot " + std::to_string(i) + " has the bad offset " + hex(at); });
        };
        if (jet4_) {
            if (2 * (var_len + 1) > vpos - rcs)
                fail(where, [&] {
                    return "the row claims " + std::to_string(var_len) + " variable-length columns, too many for its size";
                });
            limit = vpos - 2 * (var_len + 1);
            std::size_t prev = rcs;
            for (std::size_t i = 0; i <= var_len; ++i) {
                const std::uint16_t at = u16(row, vpos - 2 * (i + 1));
                if (at < prev || at > limit) [[unlikely]]
                    bad_offset(i, at);
                prev = at;
                if (i < keep)
                    var_out[i] = at;
            }
        } else {
            // One-byte offsets, with a table of where they pass each 256.
            const std::size_t jumps = (len - 1) / 256;
            if (jumps + var_len + 1 > vpos - rcs)
                fail(where, [&] {
                    return "the row claims " + std::to_string(var_len) + " variable-length columns, too many for its size";
                });
            if (jet3_at_.size() < var_len + 1)
                jet3_at_.resize(var_len + 1);
            std::uint16_t* const var_at = jet3_at_.data();
            for (std::size_t i = 0; i <= var_len; ++i) {
                std::size_t at = row[vpos - jumps - 1 - i];
                for (std::size_t k = 0; k < jumps; ++k)
                    if (row[vpos - 1 - k] <= i)
                        at += 256;
                if (at > 0xFFFF)
                    fail(where, [&] { return std::string("a variable-length column lies beyond the row"); });
                var_at[i] = static_cast<std::uint16_t>(at);
            }
            limit = vpos - jumps - (var_len + 1);
            std::size_t prev = rcs;
            for (std::size_t i = 0; i <= var_len; ++i) {
                if (var_at[i] < prev || var_at[i] > limit) [[unlikely]]
                    bad_offset(i, var_at[i]);
                prev = var_at[i];
            }
            for (std::size_t i = 0; i < keep && i <= var_len; ++i)
                var_out[i] = var_at[i];
        }
    }
    if (row_cols > def_.highest_number) {
        if (def_.fixed_end > limit)
            fail(where, [&] { return std::string("the row is too short for its fixed-length columns"); });
    } else {
        for (const auto& cl : def_.layouts)
            if (cl.number < row_cols && cl.place == cell_place::fixed && cl.length > 0
                && rcs + cl.fixed_offset + cl.length > limit)
                fail(where, [&] { return std::string("the row is too short for its fixed-length columns"); });
    }
    c.data = row.data();
    c.size = static_cast<std::uint32_t>(len);
    c.null_at = static_cast<std::uint32_t>(null_at);
    c.present = present;
    c.row_cols = static_cast<std::uint32_t>(row_cols);
    c.var_len = static_cast<std::uint32_t>(var_len);
    c.var_at = var_at_out;
}

} // namespace jet::detail::reading
