/*
 * Hands out the rows of a table, one at a time through next() and value(), or all that are left
 * through read_all(). Both ways use take_row() to find a row's bytes, on its page or behind an
 * overflow pointer, and then crack them; the readers that the constructor picked per column turn
 * the cracked cells into values. Both advance next_row_, done_ and row_serial_, so read_all() goes
 * on where next() stopped. It works row by row, or cracks a page's rows first and fills column by
 * column.
 */
#include "read/cursor.h"

#include "jet/row_cursor.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace jet::detail {

using namespace reading;

cursor_impl::cursor_impl(std::shared_ptr<void> keep_alive, page_source& src,
                         std::shared_ptr<const table_definition> def)
    : cursor_impl(std::move(keep_alive), src, std::move(def), {}, 0, false)
{
}

cursor_impl::cursor_impl(std::shared_ptr<void> keep_alive, page_source& src, std::shared_ptr<const table_definition> def,
                         std::span<const std::uint32_t> pages, std::uint64_t spent_before)
    : cursor_impl(std::move(keep_alive), src, std::move(def), pages, spent_before, true)
{
}

// Members are built in the order the header declares them, and the walker, the cracker and the
// arrays per column read def_, so def_ has to stay declared before them.
cursor_impl::cursor_impl(std::shared_ptr<void> keep_alive, page_source& src, std::shared_ptr<const table_definition> def,
                         std::span<const std::uint32_t> pages, std::uint64_t spent_before, bool only_given)
    : keep_alive_(std::move(keep_alive)),
      src_(src),
      def_(std::move(def)),
      walker_(src, *def_, pages, only_given),
      cracker_(*def_, !is_jet3(src.format()), src.layout().row_count_size),
      longs_(src, spent_before),
      text_(def_->columns.size()),
      long_row_(def_->columns.size(), 0),
      long_view_(def_->columns.size()),
      layouts_(def_->layouts.data()),
      column_count_(def_->layouts.size())
{
    env_.jet4 = !is_jet3(src.format());
    env_.text_page = src.text_code_page();
    env_.rcs = src.layout().row_count_size;
    // env_ points into this object from here on, so a cursor_impl has to stay at the address where
    // it was built.
    env_.where = this;
    env_.def = def_.get();
    env_.longs = &longs_;
    var_at_.reserve(256);
    for (const column_layout& cl : def_->layouts) {
        readers_.push_back(&reader_of(cl.kind));
        // Their damage must be reported at its row, which a fill by column
        // does not know.
        if (is_long(cl.kind) || cl.kind == cell_kind::date_ext || cl.calculated
            || (cl.place == cell_place::variable && cl.length > 0))
            by_column_ = false;
        // A cell is bounded by its own offset and the next one: a column with var_index 3 needs
        // slots 0 to 4, which makes 5.
        if (cl.place == cell_place::variable)
            var_slots_ = std::max<std::size_t>(var_slots_, cl.var_index + std::size_t{2});
    }
}

void cursor_impl::report(std::string_view what) const
{
    src_.damaged(row_page_, row_at_,
                 "table \"" + def_->name + "\", row " + std::to_string(row_no_) + " of page "
                     + std::to_string(walker_.page_no()) + ": " + std::string(what));
}

// row_no_ and row_page_ are set first because load_overflow_row() can report damage in the row.
// The caller still has to crack it.
inline void cursor_impl::take_row(std::uint16_t r, const row_extent& x)
{
    row_no_ = r;
    row_page_ = walker_.page_no();
    if (x.flags & row_lookup_flag) {
        load_overflow_row(r, x.start, x.end);
    } else {
        row_ = walker_.page().subspan(x.start, x.end - x.start);
        row_at_ = x.start;
    }
}

bool cursor_impl::next()
{
    while (!done_) {
        if (next_row_ >= walker_.row_count()) {
            if (!walker_.next_page()) {
                done_ = true;
                break;
            }
            next_row_ = 0;
            continue;
        }
        // Moved on before the row is read, so a call after an error goes on with the following
        // row.
        const std::uint16_t r = next_row_++;
        row_extent x;
        if (!walker_.row_entry(r, x))
            continue;
        take_row(r, x);
        crack_row();
        // A row counts only once it is cracked. The new number also puts the long_row_ entries out
        // of date, so value() fetches again.
        ++row_serial_;
        return true;
    }
    return false;
}

// The row's first 4 bytes are a pointer; the row it leads to is copied into overflow_, over the
// one before. Only one step is followed: a target that is itself a pointer is reported as damage.
void cursor_impl::load_overflow_row(std::uint16_t r, std::size_t start, std::size_t end)
{
    const std::uint32_t page_no = walker_.page_no();
    if (end - start < 4)
        src_.damaged(page_no, start, "row " + std::to_string(r) + " should point to an overflow row but is "
                                         + std::to_string(end - start) + " bytes long");
    const std::uint32_t target = u32(walker_.page(), start);
    const std::uint16_t flags = copy_pointed_row(src_, target, page_no, overflow_, "an overflow row", def_->tdef_page);
    longs_.spend(overflow_.size(), "overflow rows", def_->name, *this);
    if (flags & row_lookup_flag)
        src_.damaged(page_no, start, "row " + std::to_string(r) + " points to an overflow row that points on");
    row_ = overflow_;
    row_page_ = pointer_page(target);
    row_at_ = 0;
}

// There is one offset more than there are columns, for the end of the last value: 3 columns take
// 4. The unpadded form is used because overflow_ need not go on past the row.
void cursor_impl::crack_row()
{
    cracker_.crack<false>(row_, cracked_, [this](std::size_t var_len) {
        if (var_at_.size() < var_len + 1)
            var_at_.resize(var_len + 1);
        return var_sink{var_at_.data(), var_len + 1};
    }, *this);
}

value_view cursor_impl::value(std::size_t col) const
{
    if (col >= column_count_) [[unlikely]]
        throw std::out_of_range("row_cursor::value: no column " + std::to_string(col));
    const column_layout& cl = layouts_[col];
    env_.row_page = row_page_;
    if (is_long(cl.kind)) [[unlikely]] {
        // A long value is fetched once per row, however often it is asked
        // for.
        if (long_row_[col] != row_serial_) {
            const value_view v = readers_[col]->value(cracked_, cl, col, env_, text_[col]);
            long_view_[col] = v.bytes;
            // A null leaves 0, which no counted row has, because the answer from the cache below
            // is never null.
            long_row_[col] = v.null ? 0 : row_serial_;
            return v;
        }
        value_view v;
        v.type = cl.type;
        v.null = false;
        v.bytes = long_view_[col];
        return v;
    }
    return readers_[col]->value(cracked_, cl, col, env_, text_[col]);
}

void cursor_impl::read_all(row_batch& out)
{
    out.reset(&def_->columns);
    std::size_t rows = 0;
    try {
        if (!by_column_) {
            while (next()) {
                append_row(out, rows);
                out.set_row_count(++rows);
            }
            return;
        }
        pending_count_ = 0;
        pending_bytes_ = 0;
        while (!done_) {
            if (next_row_ >= walker_.row_count()) {
                // Before the next read overwrites the pending rows' bytes.
                flush(out, rows);
                if (!walker_.next_page()) {
                    done_ = true;
                    break;
                }
                next_row_ = 0;
                // Grown only here, with nothing pending, as cracked rows point into pending_var_
                // and a resize may move it.
                if (pending_.size() < walker_.row_count()) {
                    pending_.resize(walker_.row_count());
                    pending_var_.resize(walker_.row_count() * var_slots_);
                }
                continue;
            }
            // As in next().
            const std::uint16_t r = next_row_++;
            row_extent x;
            if (!walker_.row_entry(r, x))
                continue;
            // An overflow row is written at once, so the rows before it must go out first to keep
            // the order.
            if (x.flags & row_lookup_flag) [[unlikely]] {
                // The next overflow row goes where this one's bytes are.
                flush(out, rows);
                take_row(r, x);
                crack_row();
                ++row_serial_;
                append_row(out, rows);
                out.set_row_count(++rows);
                continue;
            }
            take_row(r, x);
            const std::size_t k = pending_count_;
            // The page lies in the walker's block, which goes on past it.
            cracker_.crack<true>(row_, pending_[k], [this, k](std::size_t) {
                // Row k has its own stretch: with 5 slots, row 2 keeps its offsets at 10 to 14.
                // The cracker checks the offsets past those too, but does not keep them.
                return var_sink{pending_var_.data() + k * var_slots_, var_slots_};
            }, *this);
            // Raised only after the crack, so a damaged row is not among those the handler below
            // flushes.
            pending_count_ = k + 1;
            ++row_serial_;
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
        // The failing step may have filled some columns further than others; this cuts them back
        // to the whole rows.
        out.truncate(rows);
        std::rethrow_exception(failure);
    }
}

// The whole row in one pass over the columns, each cell straight from the
// row into its column's array.
void cursor_impl::append_row(row_batch& out, std::size_t row)
{
    // Row 70 is bit 6 of the second word. Rows have to come in order without gaps, as a word is
    // added only at a multiple of 64 and the bit is set in the last one.
    const std::uint64_t bit_of_row = std::uint64_t{1} << (row % 64);
    const bool new_word = row % 64 == 0;
    column_values* const values = out.all_values();
    env_.row_page = row_page_;
    // The row may be an overflow row, in no block.
    env_.block_end = nullptr;
    for (std::size_t col = 0; col < column_count_; ++col) {
        column_values& cv = values[col];
        if (new_word)
            cv.present.push_back(0);
        if (readers_[col]->append(cv, cracked_, layouts_[col], col, env_))
            cv.present.back() |= bit_of_row;
    }
}

void cursor_impl::flush(row_batch& out, std::size_t& rows)
{
    const std::size_t count = pending_count_;
    if (count == 0)
        return;
    column_values* const values = out.all_values();
    // The most bytes any column's values of these rows take: a decimal's
    // text is shorter than 64, and the text decoder writes past its end.
    const std::size_t most = utf8_per_stored_byte * pending_bytes_ + 64 * count + padded_slack;
    // The bound holds for each single column, and arenas have to stay within 32 bits: at
    // 4294967000 bytes 295 are left, and 5 rows ask for 320 by their count alone.
    bool fits = true;
    for (std::size_t col = 0; col < column_count_; ++col)
        if (values[col].kind == column_storage::bytes && most > 0xFFFFFFFFu - values[col].arena.size())
            fits = false;
    if (fits) {
        env_.block_end = walker_.block_end();
        for (std::size_t col = 0; col < column_count_; ++col) {
            column_values& cv = values[col];
            cv.present.resize((rows + count + 63) / 64);
            readers_[col]->fill(cv, pending_.data(), count, rows, most, layouts_[col], col, env_);
        }
        // Only after the last column, so that a fill that throws leaves rows at the old number for
        // truncate().
        rows += count;
        out.set_row_count(rows);
    } else {
        // Close to the limit: row by row, so that it fails at the right row.
        for (std::size_t k = 0; k < count; ++k) {
            cracked_ = pending_[k];
            append_row(out, rows);
            out.set_row_count(++rows);
        }
    }
    pending_count_ = 0;
    pending_bytes_ = 0;
}

} // namespace jet::detail

namespace jet {

// Here rather than beside database, so that the calls per cell inline.
row_cursor::row_cursor(std::unique_ptr<detail::cursor_impl> impl) : impl_(std::move(impl)) {}
// Only the pointer moves, so the cursor_impl stays where it is. A cursor moved from has none and
// may only be assigned to or destroyed.
row_cursor::row_cursor(row_cursor&&) noexcept = default;
row_cursor& row_cursor::operator=(row_cursor&&) noexcept = default;
row_cursor::~row_cursor() = default;

const std::vector<column>& row_cursor::columns() const
{
    return impl_->columns();
}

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
