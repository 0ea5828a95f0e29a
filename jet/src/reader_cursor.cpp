/*
 * Walks a table's data pages and turns the stored rows into values, one cell at a time or a whole
 * batch at once. next finds a live row, has crack check it and leaves its parts in members, from
 * which value reads cells. read_all fills column arrays instead: it cracks the rows of a page into
 * pending_ and flushes them column by column, or appends them singly where the table has long
 * values. Both ways share row_, block_ and the scratch buffers, so a view or a pending row lasts
 * only until the bytes under it are overwritten.
 */
#include "reader_cursor.h"

#include "jet/row_cursor.h"

#include "reader_text.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace jet::detail {

using namespace reading;

namespace {
// The most pages one read brings in, and the number block_ has room for: with pages of 4096 bytes,
// 64 KiB and the slack.
constexpr std::uint32_t read_ahead_pages = 16;
}

// Delegates with no pages given and then sets walk_, whose presence makes next_page follow the
// usage map. The parameter def has been moved from by the time the body runs, so the body reads
// def_.
cursor_impl::cursor_impl(std::shared_ptr<void> keep_alive, page_source& src,
                         std::shared_ptr<const table_definition> def)
    : cursor_impl(std::move(keep_alive), src, std::move(def), {}, 0)
{
    // The whole table: its pages come from the usage map as they are needed.
    walk_.emplace(src, def_->usage_map, def_->tdef_page);
}

// Visits just the pages given, in their order. pages_ is a span, so the caller's array must
// outlive the walk. Counting starts at spent_before, so bytes charged earlier fall under the same
// limit in spend. Several members are built from def_, which therefore has to be declared before
// them in the class.
cursor_impl::cursor_impl(std::shared_ptr<void> keep_alive, page_source& src, std::shared_ptr<const table_definition> def,
                         std::span<const std::uint32_t> pages, std::uint64_t spent_before)
    : keep_alive_(std::move(keep_alive)),
      src_(src),
      def_(std::move(def)),
      pages_(pages),
      jet4_(src.format() == file_format::jet4),
      rcs_(src.layout().row_count_size),
      row_table_(src.layout().data_row_count + 2),
      // The text decoder reads a little past the end of a value.
      block_(static_cast<std::size_t>(read_ahead_pages) * src.page_size() + read_slack),
      text_(def_->columns.size()),
      long_row_(def_->columns.size(), 0),
      long_view_(def_->columns.size()),
      layouts_(def_->layouts.data()),
      column_count_(def_->layouts.size()),
      spent_(spent_before)
{
    // Enough for 255 variable-length columns, the most a one-byte count can give, and the offset
    // that ends the last of them.
    var_at_.reserve(256);
    // One column of long values is enough to send the whole table down the row-by-row path of
    // read_all.
    for (const column_layout& cl : def_->layouts) {
        if (cl.kind == cell_kind::long_text || cl.kind == cell_kind::long_binary)
            by_column_ = false;
        // A value ends where the next slot begins, so a column with var_index 3 needs slots 3 and
        // 4, and var_slots_ becomes at least 5. The comparison relies on cell_kind listing the
        // kinds found through var_index from var_text on.
        if (cl.kind >= cell_kind::var_text)
            var_slots_ = std::max<std::size_t>(var_slots_, cl.var_index + std::size_t{2});
    }
}

// The message names the row by its entry in the table's own page, while the position passed on is
// where its bytes lie; for an overflow row these are two different pages. Callers count on this
// not returning: long_value has no return after its last call.
void cursor_impl::row_damaged(std::string_view what) const
{
    src_.damaged(row_page_, row_at_,
                 "table \"" + def_->name + "\", row " + std::to_string(row_no_) + " of page "
                     + std::to_string(page_no_) + ": " + std::string(what));
}

// p is taken off the front of pages_, so load_next_page finds there only the pages still to come
// after p.
bool cursor_impl::next_page(std::uint32_t& p)
{
    if (walk_)
        return walk_->next(p);
    if (pages_.empty())
        return false;
    p = pages_.front();
    pages_ = pages_.subspan(1);
    return true;
}

// Moves to the next page that belongs to the table and reads from the source only when that page
// is outside the block held. Such a read overwrites block_, and with it the bytes that row_ and
// the pending rows point to, which is why read_all flushes before it calls this.
bool cursor_impl::load_next_page()
{
    const std::size_t ps = src_.page_size();
    std::uint32_t p;
    while (next_page(p)) {
        if (p < block_first_ || p - block_first_ >= block_count_) {
            // Near the end of the file fewer pages are left: from page 95 of 100 the count is 5.
            std::uint32_t count = std::min(read_ahead_pages, src_.page_count() - p);
            if (!walk_) {
                // No further than the last page this cursor will visit.
                std::uint32_t last = p;
                // Stretches the read over the pages that come next in the list, up to the first
                // that lies before p or too far on. With p = 10 and 11, 14 and 40 left, last
                // becomes 14 and five pages are read, 12 and 13 among them although they are not
                // visited.
                for (const std::uint32_t q : pages_)
                    if (q > p && q - p < count)
                        last = std::max(last, q);
                    else
                        break;
                count = last - p + 1;
            }
            src_.read_pages(p, count, block_);
            block_first_ = p;
            block_count_ = count;
        }
        page_ = bytes(block_).subspan(static_cast<std::size_t>(p - block_first_) * ps, ps);
        // A usage map may still mark pages the table gave up; only its own
        // data pages count, and a page no object could hold is damage.
        if (page_[0] != page_data || u32(page_, data_tdef_offset) != def_->tdef_page) [[unlikely]] {
            check_page_given_up(src_, p, page_, *def_);
            continue;
        }
        page_no_ = p;
        page_rows_ = page_row_count(src_, p, page_);
        next_row_ = 0;
        return true;
    }
    return false;
}

// Steps to the next row that is not deleted. It has to loop, since a page may hold no rows or only
// deleted ones. done_ stays set, so a call after the end returns false without going back to the
// source.
bool cursor_impl::next()
{
    while (!done_) {
        if (next_row_ >= page_rows_) {
            if (!load_next_page()) {
                done_ = true;
                break;
            }
            continue;
        }
        // Moved on before the row is looked at, so that after a damaged row has thrown, a further
        // call goes on with the row behind it.
        const std::uint16_t r = next_row_++;
        row_extent x;
        if (!row_entry(r, x))
            continue;
        // Set before the row's bytes are examined, because row_damaged reports them.
        row_no_ = r;
        row_page_ = page_no_;
        if (x.flags & row_lookup_flag) {
            load_overflow_row(r, x.start, x.end);
        } else {
            row_ = page_.subspan(x.start, x.end - x.start);
            row_at_ = x.start;
        }
        crack_row();
        // value compares this serial with long_row_, so raising it makes the long values cached
        // for the row before stale.
        ++row_serial_;
        return true;
    }
    return false;
}

// Replaces row_ with the row that the four-byte pointer in the page leads to, copied into
// overflow_. The next overflow row is copied to the same place, so nothing may still depend on
// this one by then. One step is all that is followed: a target that is itself a pointer is damage.
void cursor_impl::load_overflow_row(std::uint16_t r, std::size_t start, std::size_t end)
{
    if (end - start < 4)
        src_.damaged(page_no_, start, "row " + std::to_string(r) + " should point to an overflow row but is "
                                          + std::to_string(end - start) + " bytes long");
    const std::uint32_t target = u32(page_, start);
    const std::uint16_t flags = copy_pointed_row(src_, target, page_no_, overflow_, "an overflow row");
    // Charged because several rows could point to one overflow row, and each would copy it again.
    spend(overflow_.size(), "overflow rows");
    if (flags & row_lookup_flag)
        src_.damaged(page_no_, start, "row " + std::to_string(r) + " points to an overflow row that points on");
    row_ = overflow_;
    // long_value passes this page on as the place its pointers come from, so it must be the page
    // that holds the row's bytes. The copy does not tell its offset in that page, hence 0 for
    // row_at_.
    row_page_ = pointer_page(target);
    row_at_ = 0;
}

// Checks the row in row_ and finds its parts; its first var offsets go to
// where sink(var_len) says: {where, how many}.
template <bool Padded, class Sink>
inline void cursor_impl::crack(cracked_row& c, Sink&& sink)
{
    // Works inwards from the end of the row: the null mask, before it the count of variable-length
    // columns, before that their offsets. Each part is checked against the room left before it is
    // read. The readers of cells rely on this and check no offset again. rcs is the width of the
    // row's counts, two bytes or one.
    const bytes row = row_;
    const std::size_t len = row.size();
    const std::size_t rcs = rcs_;
    if (len < rcs)
        row_fail([&] { return std::string("the row is empty"); });
    const std::size_t row_cols = rcs == 2 ? u16(row, 0) : row[0];
    // One bit per column, rounded up to whole bytes: 10 columns take 2.
    const std::size_t mask_len = (row_cols + 7) / 8;
    if (rcs + mask_len > len)
        row_fail([&] { return std::string("the row claims " + std::to_string(row_cols) + " columns, too many for its " + std::to_string(len)
                    + " bytes"); });
    const std::size_t null_at = len - mask_len;
    // The first 64 bits of the null mask, read once for the row's cells.
    std::uint64_t present = 0;
    // This form needs eight readable bytes from null_at on, even where the mask is shorter. Rows
    // within block_ have them; a copy such as overflow_ may end with the mask's last byte. On a
    // little-endian machine the result equals that of the loop below.
    if constexpr (Padded) {
        // Eight bytes at once, whatever follows the mask in the buffer.
        std::memcpy(&present, row.data() + null_at, 8);
    } else {
        for (std::size_t k = 0; k < mask_len && k < 8; ++k)
            present |= static_cast<std::uint64_t>(row[null_at + k]) << (8 * k);
    }
    // Clears what was read past the row's last column: with 10 columns, the bits above 0x3FF. A
    // column the row does not have thus reads as absent. The test is needed as well because
    // shifting by 64 is undefined.
    if (row_cols < 64)
        present &= (std::uint64_t{1} << row_cols) - 1;
    std::size_t limit = null_at;  // where the trailer (offsets, counts) begins
    std::size_t var_len = 0;
    if (def_->var_column_count > 0) {
        if (null_at < 2 * rcs)
            row_fail([&] { return std::string("the row has no room for its variable-length column count"); });
        const std::size_t vpos = null_at - rcs;
        var_len = rcs == 2 ? u16(row, vpos) : row[vpos];
        // The sink is asked once var_len is known, so that it can make room for that many offsets.
        // It may also offer room for fewer, or for more than the row has.
        const auto [var_out, keep] = sink(var_len);
        const auto bad_offset = [&](std::size_t i, std::size_t at) {
            row_fail([&] { return std::string("variable-length column slot " + std::to_string(i) + " has the bad offset "
                        + hex(at)); });
        };
        // Two-byte offsets stored backwards from the count, with one more for the end of the last
        // value: 3 columns have 4 offsets, so limit is vpos - 8. None may be less than the one
        // before it or greater than limit, so any two neighbours enclose a field that lies within
        // the row.
        if (jet4_) {
            if (2 * (var_len + 1) > vpos - rcs)
                row_fail([&] { return std::string("the row claims " + std::to_string(var_len)
                            + " variable-length columns, too many for its size"); });
            limit = vpos - 2 * (var_len + 1);
            std::size_t prev = rcs;
            for (std::size_t i = 0; i <= var_len; ++i) {
                const std::uint16_t at = u16(row, vpos - 2 * (i + 1));
                if (at < prev || at > limit) [[unlikely]]
                    bad_offset(i, at);
                prev = at;
                // Every offset is checked, but only as many are stored as the sink has room for; a
                // longer row would otherwise write into the next row's part of pending_var_.
                if (i < keep)
                    var_out[i] = at;
            }
        } else {
            // One-byte offsets, with a table of where they pass each 256.
            const std::size_t jumps = (len - 1) / 256;
            if (jumps + var_len + 1 > vpos - rcs)
                row_fail([&] { return std::string("the row claims " + std::to_string(var_len)
                            + " variable-length columns, too many for its size"); });
            // For crack_row the sink has already made var_at_ this large, so the resize cannot
            // move the array var_out points to. For pending rows var_at_ serves as scratch.
            if (var_at_.size() < var_len + 1)
                var_at_.resize(var_len + 1);
            std::uint16_t* const var_at = var_at_.data();
            // A stored byte gives the offset modulo 256, and each jump entry not above i adds 256.
            // A row of 600 bytes has 2 jumps; if they hold 2 and 3, a stored 20 in slot 3 means 20
            // + 512 = 532.
            for (std::size_t i = 0; i <= var_len; ++i) {
                std::size_t at = row[vpos - jumps - 1 - i];
                for (std::size_t k = 0; k < jumps; ++k)
                    if (row[vpos - 1 - k] <= i)
                        at += 256;
                // Tested before the narrowing to 16 bits, which would wrap a larger offset to a
                // small one that might pass the checks below.
                if (at > 0xFFFF)
                    row_fail([&] { return std::string("a variable-length column lies beyond the row"); });
                var_at[i] = static_cast<std::uint16_t>(at);
            }
            limit = vpos - jumps - (var_len + 1);
            std::size_t prev = rcs;
            for (std::size_t i = 0; i <= var_len; ++i) {
                if (var_at[i] < prev || var_at[i] > limit) [[unlikely]]
                    bad_offset(i, var_at[i]);
                prev = var_at[i];
            }
            // crack_row hands out var_at_ itself, where the offsets already stand. For other sinks
            // both bounds matter, as keep may be more or less than var_len + 1.
            if (var_out != var_at)
                for (std::size_t i = 0; i < keep && i <= var_len; ++i)
                    var_out[i] = var_at[i];
        }
    }
    // Column numbers start at 0, so with a highest number of 9 a row of 10 columns or more has
    // them all, and one comparison covers every fixed-length value. A row with fewer columns needs
    // room only for those it has, so they are checked one by one.
    if (row_cols > def_->highest_number) {
        if (def_->fixed_end > limit)
            row_fail([&] { return std::string("the row is too short for its fixed-length columns"); });
    } else {
        const auto& layouts = def_->layouts;
        for (const auto& cl : layouts)
            if (cl.number < row_cols && cl.length > 0 && rcs + cl.fixed_offset + cl.length > limit)
                row_fail([&] { return std::string("the row is too short for its fixed-length columns"); });
    }
    // Only a pointer and offsets are kept, so the result lasts no longer than the bytes row_
    // refers to.
    c.data = row.data();
    c.size = static_cast<std::uint32_t>(len);
    c.null_at = static_cast<std::uint32_t>(null_at);
    c.present = present;
    c.row_cols = static_cast<std::uint32_t>(row_cols);
    c.var_len = static_cast<std::uint32_t>(var_len);
}

namespace {
// What a sink returns to crack: the place for the offsets and the number of them that fit there.
struct var_sink {
    std::uint16_t* out;
    std::size_t keep;
};
} // namespace

// Leaves the row's parts in the members that value and append_row read. It uses the unpadded form
// because row_ may be the copy in overflow_. var_at_ grows but does not shrink, so entries past
// the row's last offset may stem from an earlier row: compare var_index with var_len_ before using
// one.
void cursor_impl::crack_row()
{
    cracked_row c;
    crack<false>(c, [this](std::size_t var_len) {
        if (var_at_.size() < var_len + 1)
            var_at_.resize(var_len + 1);
        return var_sink{var_at_.data(), var_len + 1};
    });
    row_cols_ = c.row_cols;
    null_at_ = c.null_at;
    present_ = c.present;
    var_len_ = c.var_len;
}

// Adds n to the running total and fails once it passes the size of the file: 10 pages of 4096
// bytes allow 40960. The total is not taken back, so later charges fail as well. It is const
// because value, itself const, fetches long values through it.
void cursor_impl::spend(std::size_t n, const char* what) const
{
    // Each stored byte belongs to one value of one row, so a table cannot
    // yield more of them than the file holds, unless rows share storage.
    // Without this, a small damaged file could make a snapshot huge.
    spent_ += n;
    if (spent_ > static_cast<std::uint64_t>(src_.page_count()) * src_.page_size()) {
        overspent_ = true;
        row_damaged(std::string("the ") + what + " of table \"" + def_->name
                    + "\" add up to more than the file holds, so rows share them");
    }
}

// Finds a long value from the header in its field: in the row itself, in one row elsewhere, or in
// a chain of pieces. The result is a view of the row or of long_raw_, which a later call
// overwrites, so callers decode or copy it at once.
bytes cursor_impl::long_value(bytes field, std::size_t col) const
{
    const std::string& name = def_->columns[col].name;
    if (field.size() < memo_header_size)
        row_damaged("column \"" + name + "\" holds " + std::to_string(field.size())
                    + " bytes, too few for a long value's header");
    // One number holds both the length and the way the value is stored, separated by two masks.
    // The pointer beside it is used only when the value lies outside the row.
    const std::uint32_t head = u32(field, 0);
    const std::uint32_t length = head & memo_length_mask;
    const std::uint32_t pointer = u32(field, 4);
    switch (head & memo_type_mask) {
    case memo_inline:
        if (memo_header_size + length > field.size())
            row_damaged("column \"" + name + "\" claims " + std::to_string(length) + " bytes stored in the row, which holds "
                        + std::to_string(field.size() - memo_header_size));
        return field.subspan(memo_header_size, length);
    case memo_single_page:
        copy_pointed_row(src_, pointer, row_page_, long_raw_, "a long value");
        // The row pointed to may be longer than the value, in which case its first length bytes
        // count; a shorter one is damage.
        if (length > long_raw_.size())
            row_damaged("column \"" + name + "\" claims " + std::to_string(length) + " bytes, but its row on page "
                        + std::to_string(pointer_page(pointer)) + " holds " + std::to_string(long_raw_.size()));
        spend(length, "long values");
        return bytes(long_raw_).first(length);
    case 0: {
        const std::uint64_t file_size = static_cast<std::uint64_t>(src_.page_count()) * src_.page_size();
        // Refused before any piece is read, since a chain could not supply that much without
        // repeating storage.
        if (length > file_size)
            row_damaged("column \"" + name + "\" claims " + std::to_string(length) + " bytes, more than the file holds");
        long_raw_.clear();
        seen_.clear();
        std::uint32_t at = pointer;
        std::uint32_t from = row_page_;
        // A piece starts with a four-byte pointer to the next, and 0 ends the chain. The loop also
        // ends once length bytes are gathered, whatever the last link says. A value of 5000 bytes
        // in three pieces of 2004 takes 2000, 2000 and 1000.
        while (at != 0 && long_raw_.size() < length) {
            // Pieces with a link but no bytes would not bring long_raw_ closer to length, so a
            // loop of them would never end without this test.
            if (!seen_.insert(at).second)
                row_damaged("the chain of pages of column \"" + name + "\" loops back to page "
                            + std::to_string(pointer_page(at)) + ", row " + std::to_string(pointer_row(at)));
            copy_pointed_row(src_, at, from, segment_, "a long value");
            if (segment_.size() < 4)
                src_.damaged(pointer_page(at), 0, "a piece of a long value of table \"" + def_->name
                                                      + "\" is too short to hold its link");
            const std::size_t take = std::min<std::size_t>(segment_.size() - 4, length - long_raw_.size());
            long_raw_.insert(long_raw_.end(), segment_.begin() + 4, segment_.begin() + 4 + static_cast<std::ptrdiff_t>(take));
            // Taken before at moves on: the next piece is reached from the page just read.
            from = pointer_page(at);
            at = u32(segment_, 0);
        }
        if (long_raw_.size() < length)
            row_damaged("the chain of pages of column \"" + name + "\" ends after " + std::to_string(long_raw_.size())
                        + " of its " + std::to_string(length) + " bytes");
        spend(length, "long values");
        return long_raw_;
    }
    default:
        row_damaged("column \"" + name + "\" has a long value stored in an unknown way (" + hex(head >> 30) + ")");
    }
}

// Decodes into the column's own buffer and returns a view of it. Texts of different columns can
// therefore be held side by side, while the next decode for the same column overwrites the last.
std::string_view cursor_impl::decode_text(bytes raw, const column_layout& cl, std::size_t col) const
{
    // The buffer only grows, so that a row costs no allocation.
    std::string& buf = text_[col];
    // The decoders are given a pointer and no size, so room for the longest possible result has to
    // exist beforehand. Growing to at least double keeps regrowth rare: a buffer of 100 that needs
    // 120 becomes 200.
    const std::size_t need = raw.size() * utf8_per_stored_byte + decode_slack;
    if (buf.size() < need)
        buf.resize(std::max(need, 2 * buf.size()));
    const std::size_t n = jet4_ ? decode_jet4_text(raw, buf.data()) : decode_code_page_text(raw, cl.code_page, buf.data());
    return {buf.data(), n};
}

// Reads one cell of the row next stopped at. The bytes of the result lie in the row or in this
// cursor's buffers, so they have to be used or copied before the cursor moves on.
value_view cursor_impl::value(std::size_t col) const
{
    if (col >= column_count_) [[unlikely]]
        throw std::out_of_range("row_cursor::value: no column " + std::to_string(col));
    const column_layout& cl = layouts_[col];
    value_view v;
    v.type = cl.type;
    // present_ holds the first 64 bits of the mask; later ones are looked up in the row, after
    // checking that it has such a column. Column 70 is bit 6 of mask byte 8.
    const std::size_t bit = cl.number;
    const bool present = bit < 64 ? ((present_ >> bit) & 1)
                                  : bit < row_cols_ && ((row_[null_at_ + bit / 8] >> (bit % 8)) & 1);
    // A boolean has no storage but its mask bit, so the bit is the value and the cell is never
    // null. A column the row does not have reads as false.
    if (cl.kind == cell_kind::boolean) {
        v.null = false;
        v.integer = present ? 1 : 0;
        return v;
    }
    if (!present)
        return v;
    v.null = false;
    // Fixed-length values start right after the row's column count, hence rcs_.
    const std::size_t at = rcs_ + cl.fixed_offset;
    switch (cl.kind) {
    case cell_kind::int8: v.integer = row_[at]; break;
    case cell_kind::int16: v.integer = static_cast<std::int16_t>(u16(row_, at)); break;
    case cell_kind::int32: v.integer = static_cast<std::int32_t>(u32(row_, at)); break;
    case cell_kind::int64: v.integer = static_cast<std::int64_t>(u64(row_, at)); break;
    case cell_kind::real32: v.real = f32(row_, at); break;
    case cell_kind::real64: v.real = f64(row_, at); break;
    case cell_kind::fixed_bytes:
        // A length of 0 places nothing in the row, so at is not checked.
        if (cl.length > 0)
            v.bytes = std::string_view(reinterpret_cast<const char*>(row_.data() + at), cl.length);
        break;
    // The value is turned into digits in the column's buffer. A column has one kind, so this use
    // of text_ does not meet the growing buffer of decode_text.
    case cell_kind::decimal: {
        auto& out = text_[col];
        out.clear();
        append_decimal(row_.subspan(at, decimal_size), cl.scale, out);
        v.bytes = out;
        break;
    }
    case cell_kind::fixed_text:
        if (cl.length > 0)
            v.bytes = decode_text(row_.subspan(at, cl.length), cl, col);
        break;
    default: {
        // The row may have fewer slots than the table has variable-length columns, and then the
        // cell is null even if its mask bit is set. Slot var_len_ itself only marks the end of the
        // last value.
        if (cl.var_index >= var_len_) {
            v.null = true;
            return v;
        }
        const bytes field = row_.subspan(var_at_[cl.var_index], var_at_[cl.var_index + 1] - var_at_[cl.var_index]);
        auto& out = text_[col];
        switch (cl.kind) {
        case cell_kind::var_text:
            // The common case needs no copy: the row outlives the view.
            if (jet4_ && compressed_ascii(field))
                v.bytes = std::string_view(reinterpret_cast<const char*>(field.data()) + 2, field.size() - 2);
            else
                v.bytes = decode_text(field, cl, col);
            break;
        case cell_kind::var_binary:
            v.bytes = std::string_view(reinterpret_cast<const char*>(field.data()), field.size());
            break;
        case cell_kind::long_text:
        case cell_kind::long_binary:
            // A long value is fetched once per row, however often it is
            // asked for.
            if (long_row_[col] != row_serial_) {
                const bytes raw = long_value(field, col);
                if (cl.kind == cell_kind::long_text)
                    long_view_[col] = decode_text(raw, cl, col);
                else
                    long_view_[col] = out.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
                // Set last, so that a value whose fetch threw is not taken for cached when it is
                // asked for again.
                long_row_[col] = row_serial_;
            }
            v.bytes = long_view_[col];
            break;
        default: break;
        }
    }
    }
    return v;
}

// Fills out with all the rows the cursor has left. Tables with long values go row by row, since
// long_value works on the current row's members; others gather the rows of a page and flush them
// by column. At a damaged row, out keeps the rows before it and the error is thrown on.
void cursor_impl::read_all(row_batch& out)
{
    out.reset(&def_->columns);
    std::size_t rows = 0;
    try {
        if (!by_column_) {
            while (next()) {
                append_row(out, rows);
                // Raised only when every column has its cell, so rows always counts whole rows.
                out.set_row_count(++rows);
            }
            return;
        }
        // A call that ended in an error may have left rows pending, and their bytes need no longer
        // be there.
        pending_count_ = 0;
        pending_bytes_ = 0;
        while (!done_) {
            if (next_row_ >= page_rows_) {
                // Before the next read overwrites the pending rows' bytes.
                flush(out, rows);
                if (!load_next_page()) {
                    done_ = true;
                    break;
                }
                // Grown only here, right after a flush, when no pending row lies in either array.
                // Each row owns var_slots_ entries of pending_var_: with 3 slots, row 2 has
                // entries 6 to 8. A page adds at most page_rows_ rows before the next flush, so k
                // stays in range.
                if (pending_.size() < page_rows_) {
                    pending_.resize(page_rows_);
                    pending_var_.resize(page_rows_ * var_slots_);
                }
                continue;
            }
            // As in next().
            const std::uint16_t r = next_row_++;
            row_extent x;
            if (!row_entry(r, x))
                continue;
            const std::size_t start = x.start, end = x.end;
            row_no_ = r;
            row_page_ = page_no_;
            // The pending rows come earlier in the table, so flushing them first also keeps the
            // order. This row is then appended at once from overflow_, through the unpadded
            // crack_row.
            if (x.flags & row_lookup_flag) [[unlikely]] {
                // The next overflow row goes where this one's bytes are.
                flush(out, rows);
                load_overflow_row(r, start, end);
                crack_row();
                ++row_serial_;
                append_row(out, rows);
                out.set_row_count(++rows);
                continue;
            }
            row_ = page_.subspan(start, end - start);
            row_at_ = start;
            const std::size_t k = pending_count_;
            // block_ goes on past the last of its pages.
            crack<true>(pending_[k], [this, k](std::size_t) {
                return var_sink{pending_var_.data() + k * var_slots_, var_slots_};
            });
            // Counted only after crack has returned, so that a row it rejects is not among those
            // flushed when the error is caught.
            pending_count_ = k + 1;
            ++row_serial_;
            // Within one row the values of a column cannot take more stored bytes than the row
            // has, so flush derives its bound on a column's size from this sum.
            pending_bytes_ += row_.size();
        }
    } catch (...) {
        // The rows before the damaged one are kept, unless one of them
        // fails first.
        std::exception_ptr failure = std::current_exception();
        try {
            flush(out, rows);
        } catch (...) {
            failure = std::current_exception();
        }
        // A row that failed midway has cells in some columns and not in others; cutting back to
        // rows makes the columns equally long again.
        out.truncate(rows);
        std::rethrow_exception(failure);
    }
}

namespace {

// Out of line, so that the test inlined into value_room costs a cell little more than a
// comparison.
[[noreturn, gnu::cold, gnu::noinline]] void too_large(const std::string& column)
{
    throw error("the values of column " + column + " are too large to hold in memory",
                {error_kind::out_of_memory, {}, {}, {}, column});
}

// Room for a value of up to n bytes at the end of a column's bytes.
inline char* value_room(column_values& cv, std::size_t n, const std::string& column)
{
    // ends stores 32-bit positions, so a column's bytes must stay within 0xFFFFFFFF. n is the most
    // the value might need, which means a column close to the limit can be refused although the
    // value would have turned out shorter.
    if (n > 0xFFFFFFFFu - cv.arena.size()) [[unlikely]]
        too_large(column);
    return cv.arena.room(n);
}

// Keeps n bytes of the room asked for, often fewer than value_room was told. A cell's bytes run
// from the end before it to its own, so a null or empty cell must push an end too.
inline void end_value(column_values& cv, std::size_t n)
{
    cv.arena.commit(n);
    cv.ends.push_back(static_cast<std::uint32_t>(cv.arena.size()));
}

} // namespace

// The whole row in one pass over the columns: each cell is read straight
// from the row into its column's array, texts decoded in place.
void cursor_impl::append_row(row_batch& out, std::size_t row)
{
    // Members in locals: the stores of text bytes could alias them, and
    // would make the compiler read them again for every cell.
    const std::uint64_t bit_of_row = std::uint64_t{1} << (row % 64);
    // Presence is packed 64 rows to a word: row 128 starts word 2, and row 130 is its bit 2. Cells
    // are pushed at the ends of the arrays, so row must equal the number of rows already in out.
    const bool new_word = row % 64 == 0;
    const bytes row_bytes = row_;
    const std::uint8_t* const r = row_bytes.data();
    const std::uint64_t mask = present_;
    const std::size_t row_cols = row_cols_, null_at = null_at_, var_len = var_len_, rcs = rcs_;
    const std::uint16_t* const var_at = var_at_.data();
    const bool jet4 = jet4_;
    const column_layout* const layouts = layouts_;
    const std::size_t columns = column_count_;
    column_values* const values = out.all_values();
    const auto put_bytes = [this](column_values& cv, bytes raw, std::size_t col) {
        char* d = value_room(cv, raw.size(), def_->columns[col].name);
        // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes.
        if (!raw.empty())
            std::memcpy(d, raw.data(), raw.size());
        end_value(cv, raw.size());
    };
    // Asks for the longest possible result and then keeps what the decoder wrote. The plain
    // decoder is used here rather than the padded one of fill_column, because raw may lie in
    // overflow_ or long_raw_.
    const auto put_text = [this, jet4](column_values& cv, bytes raw, const column_layout& cl, std::size_t col) {
        char* d = value_room(cv, raw.size() * utf8_per_stored_byte + decode_slack, def_->columns[col].name);
        end_value(cv, raw.empty() ? 0
                      : jet4       ? decode_jet4_text(raw, d)
                                    : decode_code_page_text(raw, cl.code_page, d));
    };
    for (std::size_t col = 0; col < columns; ++col) {
        const column_layout& cl = layouts[col];
        column_values& cv = values[col];
        if (new_word)
            cv.present.push_back(0);
        const std::size_t bit = cl.number;
        bool present = bit < 64 ? ((mask >> bit) & 1) : bit < row_cols && ((r[null_at + bit / 8] >> (bit % 8)) & 1);
        const std::size_t at = rcs + cl.fixed_offset;
        switch (cl.kind) {
        case cell_kind::boolean:
            cv.narrow.push_back(present ? 1 : 0);
            // The mask bit was the value, so a false cell still counts as present.
            present = true;
            break;
        // A null cell pushes 0, here and in the kinds below, because the arrays are indexed by row
        // and must not skip one.
        case cell_kind::int8: cv.narrow.push_back(present ? r[at] : 0); break;
        case cell_kind::int16: cv.narrow.push_back(present ? static_cast<std::int16_t>(u16(row_bytes, at)) : 0); break;
        case cell_kind::int32: cv.narrow.push_back(present ? static_cast<std::int32_t>(u32(row_bytes, at)) : 0); break;
        case cell_kind::int64: cv.wide.push_back(present ? static_cast<std::int64_t>(u64(row_bytes, at)) : 0); break;
        case cell_kind::real32: cv.reals.push_back(present ? f32(row_bytes, at) : 0.0); break;
        case cell_kind::real64: cv.reals.push_back(present ? f64(row_bytes, at) : 0.0); break;
        case cell_kind::fixed_bytes:
            put_bytes(cv, present && cl.length > 0 ? row_bytes.subspan(at, cl.length) : bytes{}, col);
            break;
        case cell_kind::decimal:
            decimal_.clear();
            if (present)
                append_decimal(row_bytes.subspan(at, decimal_size), cl.scale, decimal_);
            put_bytes(cv, bytes(reinterpret_cast<const std::uint8_t*>(decimal_.data()), decimal_.size()), col);
            break;
        case cell_kind::fixed_text:
            put_text(cv, present && cl.length > 0 ? row_bytes.subspan(at, cl.length) : bytes{}, cl, col);
            break;
        default: {
            if (cl.var_index >= var_len)
                present = false;
            // Stays empty for a null cell, so that only an end is added. The offsets may not be
            // read in that case, since var_at could hold those of an earlier row.
            bytes field;
            if (present)
                field = row_bytes.subspan(var_at[cl.var_index], var_at[cl.var_index + 1] - var_at[cl.var_index]);
            switch (cl.kind) {
            case cell_kind::var_text: put_text(cv, field, cl, col); break;
            case cell_kind::var_binary: put_bytes(cv, field, col); break;
            // The view long_value returns is consumed within the same statement, before another
            // column's long value can overwrite long_raw_.
            case cell_kind::long_text: put_text(cv, present ? long_value(field, col) : bytes{}, cl, col); break;
            case cell_kind::long_binary: put_bytes(cv, present ? long_value(field, col) : bytes{}, col); break;
            default:
                end_value(cv, 0);
                break;
            }
        }
        }
        if (present)
            cv.present.back() |= bit_of_row;
    }
}

// Moves the pending rows into the columns and advances rows past them. It has to run while their
// bytes are still in place, since pending_ only points to them.
void cursor_impl::flush(row_batch& out, std::size_t& rows)
{
    const std::size_t count = pending_count_;
    if (count == 0)
        return;
    column_values* const values = out.all_values();
    // The most bytes any column's values of these rows take: a decimal's
    // text is shorter than 64, and the text decoder writes past its end.
    const std::size_t most = utf8_per_stored_byte * pending_bytes_ + 64 * count + padded_slack;
    // Every column is tested before the first is filled: once some columns had the rows and others
    // did not, the row-by-row way could no longer be taken. When all fit, fill_column needs no
    // test of its own.
    bool fits = true;
    for (std::size_t col = 0; col < column_count_; ++col)
        if (values[col].kind == column_storage::bytes && most > 0xFFFFFFFFu - values[col].arena.size())
            fits = false;
    if (fits) {
        for (std::size_t col = 0; col < column_count_; ++col)
            fill_column(values[col], layouts_[col], rows, most);
        rows += count;
        out.set_row_count(rows);
    } else {
        // Close to the limit: row by row, so that it fails at the right row.
        for (std::size_t k = 0; k < count; ++k) {
            // Puts the members back as crack_row would have left them, since append_row reads the
            // row from there.
            const cracked_row& c = pending_[k];
            row_ = bytes(c.data, c.size);
            null_at_ = c.null_at;
            present_ = c.present;
            row_cols_ = c.row_cols;
            var_len_ = c.var_len;
            // Only the offsets that the table's columns use were kept for a pending row, and
            // append_row looks at no others.
            if (var_at_.size() < var_slots_)
                var_at_.resize(var_slots_);
            std::copy_n(pending_var_.data() + k * var_slots_, var_slots_, var_at_.data());
            append_row(out, rows);
            out.set_row_count(++rows);
        }
    }
    pending_count_ = 0;
    pending_bytes_ = 0;
}

// One column of the pending rows: a loop per kind, without a choice per
// cell, into arrays sized once.
void cursor_impl::fill_column(column_values& cv, const column_layout& cl, std::size_t base, std::size_t most)
{
    const std::size_t count = pending_count_;
    const cracked_row* const rows = pending_.data();
    // New words start at zero, so mark only has to set bits. With base 100 and 30 rows, 130 bits
    // need 3 words; word 1 already holds bits of earlier rows, which is why mark uses or.
    cv.present.resize((base + count + 63) / 64);
    std::uint64_t* const words = cv.present.data();
    const std::size_t bit = cl.number;
    // The same lookup as in value, with the mask reached through the pending row's own pointer.
    const auto is_set = [bit](const cracked_row& c) -> bool {
        return bit < 64 ? ((c.present >> bit) & 1)
                        : bit < c.row_cols && ((c.data[c.null_at + bit / 8] >> (bit % 8)) & 1);
    };
    const auto mark = [words, base](std::size_t k, bool on) {
        words[(base + k) / 64] |= std::uint64_t{on} << ((base + k) % 64);
    };
    const std::size_t at = rcs_ + cl.fixed_offset;
    const auto fixed = [&](auto& array, auto read) {
        array.resize(base + count);
        auto* const v = array.data() + base;
        for (std::size_t k = 0; k < count; ++k) {
            // A null cell is not read at all: in a short row its place may lie past the end, as
            // crack checks only the columns the row has.
            const bool on = is_set(rows[k]);
            v[k] = on ? read(bytes(rows[k].data, rows[k].size)) : 0;
            mark(k, on);
        }
    };
    switch (cl.kind) {
    case cell_kind::boolean: {
        cv.narrow.resize(base + count);
        std::int32_t* const v = cv.narrow.data() + base;
        for (std::size_t k = 0; k < count; ++k) {
            v[k] = is_set(rows[k]) ? 1 : 0;
            // As in append_row, a boolean is never null.
            mark(k, true);
        }
        return;
    }
    case cell_kind::int8: fixed(cv.narrow, [at](bytes r) { return static_cast<std::int32_t>(r[at]); }); return;
    case cell_kind::int16:
        fixed(cv.narrow, [at](bytes r) { return static_cast<std::int32_t>(static_cast<std::int16_t>(u16(r, at))); });
        return;
    case cell_kind::int32:
        fixed(cv.narrow, [at](bytes r) { return static_cast<std::int32_t>(u32(r, at)); });
        return;
    case cell_kind::int64:
        fixed(cv.wide, [at](bytes r) { return static_cast<std::int64_t>(u64(r, at)); });
        return;
    case cell_kind::real32: fixed(cv.reals, [at](bytes r) { return static_cast<double>(f32(r, at)); }); return;
    case cell_kind::real64: fixed(cv.reals, [at](bytes r) { return f64(r, at); }); return;
    default: break;
    }

    // Values as bytes: written one after another into room for all of them.
    cv.ends.resize(base + count);
    std::uint32_t* const ends = cv.ends.data() + base;
    // One piece of room for all the rows, so start stays put while d runs through it. Ends are
    // positions in the whole arena: with 1000 bytes there before, a value that stops 12 bytes past
    // start gets the end 1012. flush has checked most, so the narrowing to 32 bits loses nothing.
    char* const start = cv.arena.room(most);
    const std::size_t size_before = cv.arena.size();
    char* d = start;
    // Hides the function of the same name. This one moves d and records the end, and leaves the
    // commit to the last line, once for the column.
    const auto end_value = [&](std::size_t k, char* past) {
        d = past;
        ends[k] = static_cast<std::uint32_t>(size_before + static_cast<std::size_t>(d - start));
    };
    const bool jet4 = jet4_;
    const std::uint16_t code_page = cl.code_page;
    const auto text = [&](bytes raw, char* to) {
        // The rows lie in block_, which has room to read past them.
        return to + (jet4 ? decode_jet4_text_padded(raw, to) : decode_code_page_text(raw, code_page, to));
    };
    switch (cl.kind) {
    case cell_kind::fixed_bytes:
        for (std::size_t k = 0; k < count; ++k) {
            const bool on = is_set(rows[k]);
            // A null cell leaves d where it was, so its end equals the one before and its bytes
            // are empty.
            if (on && cl.length > 0)
                std::memcpy(d, rows[k].data + at, cl.length);
            mark(k, on);
            end_value(k, on ? d + cl.length : d);
        }
        break;
    case cell_kind::fixed_text:
        for (std::size_t k = 0; k < count; ++k) {
            const bool on = is_set(rows[k]);
            mark(k, on);
            end_value(k, on && cl.length > 0 ? text(bytes(rows[k].data + at, cl.length), d) : d);
        }
        break;
    case cell_kind::decimal:
        for (std::size_t k = 0; k < count; ++k) {
            const bool on = is_set(rows[k]);
            decimal_.clear();
            if (on)
                append_decimal(bytes(rows[k].data + at, decimal_size), cl.scale, decimal_);
            if (!decimal_.empty())
                std::memcpy(d, decimal_.data(), decimal_.size());
            mark(k, on);
            end_value(k, d + decimal_.size());
        }
        break;
    case cell_kind::var_text:
        if (jet4) {
            // Gathered first, then decoded in one call, in a loop that
            // keeps the decoder's constants in registers.
            const std::size_t slot = cl.var_index, stride = var_slots_;
            const std::uint16_t* const offsets = pending_var_.data();
            if (spans_.size() < count)
                spans_.resize(count);
            text_span* const spans = spans_.data();
            for (std::size_t k = 0; k < count; ++k) {
                const cracked_row& c = rows[k];
                const bool on = is_set(c) && slot < c.var_len;
                // A null row keeps a span of no bytes, because the decoder is given one span per
                // row and fills in one end for each.
                spans[k] = {c.data, 0};
                if (on) {
                    // o[0] and o[1] are where the value starts and ends. With a stride of 4, slot
                    // 2 of row 5 is found at 22 and its end at 23; var_slots_ is at least
                    // var_index + 2, so the end belongs to the same row.
                    const std::uint16_t* const o = offsets + k * stride + slot;
                    spans[k] = {c.data + o[0], static_cast<std::size_t>(o[1] - o[0])};
                }
                mark(k, on);
            }
            // The decoder writes the ends itself, starting from size_before, so end_value is not
            // called here and d moves on by the total.
            d += decode_jet4_texts_padded(spans, count, d, ends, static_cast<std::uint32_t>(size_before));
            break;
        }
        // Only text in a code page gets here; it shares the loop for binary values and is decoded
        // row by row.
        [[fallthrough]];
    case cell_kind::var_binary: {
        const std::size_t slot = cl.var_index, stride = var_slots_;
        const std::uint16_t* const offsets = pending_var_.data();
        const bool is_text = cl.kind == cell_kind::var_text;
        for (std::size_t k = 0; k < count; ++k) {
            const cracked_row& c = rows[k];
            const bool on = is_set(c) && slot < c.var_len;
            char* past = d;
            if (on) {
                const std::uint16_t* const o = offsets + k * stride + slot;
                const bytes field(c.data + o[0], static_cast<std::size_t>(o[1] - o[0]));
                if (!field.empty()) {
                    if (is_text) {
                        past = text(field, d);
                    } else {
                        std::memcpy(d, field.data(), field.size());
                        past = d + field.size();
                    }
                }
            }
            mark(k, on);
            end_value(k, past);
        }
        break;
    }
    // Kinds for which nothing is stored as bytes. Long values do not come this way, as their
    // tables are read row by row. The ends are still filled in, so that every row has one.
    default:
        for (std::size_t k = 0; k < count; ++k) {
            mark(k, is_set(rows[k]));
            end_value(k, d);
        }
        break;
    }
    // Of the room for most bytes, only what was written becomes part of the column.
    cv.arena.commit(static_cast<std::size_t>(d - start));
}

} // namespace jet::detail

namespace jet {

// Here rather than beside database, so that the calls per cell inline.
row_cursor::row_cursor(std::unique_ptr<detail::cursor_impl> impl) : impl_(std::move(impl)) {}
// Destroying or replacing impl_ needs the complete cursor_impl, which is known here. A cursor that
// has been moved from holds no impl_, and since the methods use it unchecked, it may only be
// assigned to or destroyed.
row_cursor::row_cursor(row_cursor&&) noexcept = default;
row_cursor& row_cursor::operator=(row_cursor&&) noexcept = default;
row_cursor::~row_cursor() = default;

const std::vector<column>& row_cursor::columns() const
{
    return impl_->columns();
}

// check_row_count runs only when no row is left, after the last has been handed out, and again on
// each call past the end.
bool row_cursor::next()
{
    if (impl_->next())
        return true;
    impl_->check_row_count();
    return false;
}

value_view row_cursor::value(std::size_t col) const
{
    return impl_->value(col);
}

} // namespace jet
