/*
 * Turns encoded rows into numbered pages and writes them through the output file. Definition pages
 * are reserved first; rows and long values then fill page builders, and a page is written when the
 * next record does not fit or when close_pages runs. The page numbers collected on the way become
 * the usage maps, after which definitions and header can be written. Since write_usage_maps moves
 * those lists out and maps every page handed out so far, no page may be allocated after it.
 */
#include "write/layout.h"

#include "file/format.h"
#include "file/crypto.h"
#include "write/encode.h"

#include <algorithm>
#include <bit>

namespace jet::detail {

namespace {

// Pages of usage map rows belong to no table, so zeros stand where a data page names its
// definition page.
constexpr std::array<std::uint8_t, 4> no_owner = {0, 0, 0, 0};

std::array<std::uint8_t, 4> le_bytes(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

} // namespace

page_layout::page_layout(output_file& file, const write_format& fmt) : file_(file), fmt_(fmt)
{
    // The size limit becomes a page count: with 4096-byte pages, 2 GiB allows 524288 pages,
    // numbered 0 to 524287.
    const std::uint64_t limit = fmt.jet3 ? (1ull << 30) : (1ull << 31);
    max_pages_ = static_cast<std::uint32_t>(limit / fmt.page_size);
}

// Numbers only go up and are never given back, so the page lists built from them are ascending,
// which plan_map and write_bitmap_pages depend on.
std::uint32_t page_layout::alloc_page()
{
    if (next_page_ >= max_pages_)
        fail("the database would exceed the " + std::string(fmt_.jet3 ? "1" : "2") + " GiB Jet allows");
    return next_page_++;
}

void page_layout::reserve_definitions(std::vector<std::unique_ptr<table_plan>>& tables)
{
    for (std::size_t i = 0; i < tables.size(); ++i) {
        table_plan& t = *tables[i];
        // The definition is encoded here just for its size. It must still need the same number of
        // pages when write_definition encodes it again, because only the pages reserved now are
        // filled.
        const std::size_t count = tdef_page_count(table_definition(t, fmt_).size(), fmt_);
        for (std::size_t k = 0; k < count; ++k)
            t.tdef_pages.push_back(i == 0 && k == 0 ? catalog_tdef_page : alloc_page());
        for (auto& c : t.columns)
            if (c.long_value)
                c.lval = std::make_unique<page_builder>(fmt_.page_size, fmt_.jet3);
        // The builders stay closed until a first record arrives, so an empty table or unused long
        // value column takes no data page.
        t.current = std::make_unique<page_builder>(fmt_.page_size, fmt_.jet3);
    }
}

void page_layout::store_row(table_plan& t, row_encoder& encoder)
{
    // Long values are stored before the row, because their pointers must be in the row's bytes
    // when add() copies them to the page.
    for (const pending_long_value& pv : encoder.pending) {
        column_plan& c = t.columns[pv.column];
        const std::span<const std::uint8_t> data(encoder.scratch.data() + pv.data_offset, pv.length);
        std::uint32_t pointer = 0;
        std::uint32_t kind = 0;
        if (data.size() <= fmt_.max_row()) {
            pointer = put_lval(c, data);
            kind = memo_single_page;
        } else {
            pointer = put_lval_chain(c, data);
        }
        // The header's first word holds the length and the storage kind together; the kind stays 0
        // for a chained value. The pointer follows in the next four bytes.
        encoder.row.set_u32(pv.header_offset, static_cast<std::uint32_t>(data.size()) | kind);
        encoder.row.set_u32(pv.header_offset + 4, pointer);
    }
    page_builder& b = *t.current;
    if (!b.open() || b.room() < encoder.row.size()) {
        if (b.open())
            file_.write_page(b.page(), b.finish());
        const auto page = alloc_page();
        t.pages.push_back(page);
        // A data page names the first page of its table's definition, even when the definition
        // spans several.
        b.start(page, le_bytes(t.tdef_pages.front()));
    }
    b.add(encoder.row.view());
    ++t.rows;
}

std::uint32_t page_layout::put_lval(column_plan& c, std::span<const std::uint8_t> record)
{
    page_builder& b = *c.lval;
    // Records of one column share a page while they fit, including the pieces of a chain, so a
    // short last piece may sit beside other values.
    if (!b.open() || b.room() < record.size()) {
        if (b.open())
            file_.write_page(b.page(), b.finish());
        const auto page = alloc_page();
        c.lval_pages.push_back(page);
        b.start(page, lval_tag);
    }
    const unsigned row = b.add(record);
    return make_pointer(b.page(), row);
}

// A value longer than a page: pieces that each begin with the pointer to the
// next. The last piece is stored first so that each piece knows where its
// successor went.
std::uint32_t page_layout::put_lval_chain(column_plan& c, std::span<const std::uint8_t> data)
{
    // Four bytes of each record go to the pointer, so a full piece makes a record of exactly
    // max_row() bytes. If that were 4000, a value of 10000 bytes would give three pieces of 3996,
    // 3996 and 2008 bytes.
    const std::size_t piece = fmt_.max_row() - 4;
    const std::size_t count = (data.size() + piece - 1) / piece;
    // A next pointer of 0 marks the end of the chain, and the last piece, stored first, gets it.
    std::uint32_t next = 0;
    for (std::size_t k = count; k-- > 0;) {
        const auto part = data.subspan(k * piece, std::min(piece, data.size() - k * piece));
        chain_record_.resize(4 + part.size());
        put_u32(chain_record_.data(), next);
        std::copy(part.begin(), part.end(), chain_record_.begin() + 4);
        next = put_lval(c, chain_record_);
    }
    return next;
}

void page_layout::close_pages(table_plan& t)
{
    // finish() closes the builder, so a second call would not write the page again.
    if (t.current && t.current->open())
        file_.write_page(t.current->page(), t.current->finish());
    for (auto& c : t.columns)
        if (c.lval && c.lval->open())
            file_.write_page(c.lval->page(), c.lval->finish());
}

std::uint32_t page_layout::bits_per_map_page() const
{
    return static_cast<std::uint32_t>((fmt_.page_size - usage_map_page_header) * 8);
}

// An inline map when the pages fit its bitmap, else a list of bitmap pages,
// one per block of pages that holds any of them.
void page_layout::plan_map(usage_map& m, std::vector<std::uint32_t> pages)
{
    // The pages must be in ascending order: the first and last give the span, and equal blocks
    // must be neighbours to share one bitmap page.
    m.pages = std::move(pages);
    m.row_length = fmt_.layout->usage_map_size;
    // An inline row has a type byte and a four-byte start page before its bitmap. A 69-byte row
    // thus has 512 bits: pages 10 to 521 fit, while 10 to 522 do not.
    const std::size_t inline_bits = (m.row_length - 5) * 8;
    if (m.pages.empty() || m.pages.back() - m.pages.front() < inline_bits)
        return;
    const auto bits = bits_per_map_page();
    for (const auto p : m.pages) {
        const auto block = p / bits;
        if (m.bitmap_pages.empty() || m.bitmap_pages.back().first != block)
            m.bitmap_pages.emplace_back(block, alloc_page());
    }
    // The row needs a slot for every block up to the last, used or not: if the last block is 3,
    // that is 1 + 4 * 4 = 17 bytes. The row never gets shorter than the usual size.
    m.row_length = std::max<std::size_t>(m.row_length, 1 + 4 * (m.bitmap_pages.back().first + 1));
}

std::vector<std::uint8_t> page_layout::map_row(const usage_map& m) const
{
    std::vector<std::uint8_t> row(m.row_length, 0);
    if (m.bitmap_pages.empty()) {
        row[0] = usage_map_inline;
        const std::uint32_t start = m.pages.empty() ? 0 : m.pages.front();
        put_u32(row.data() + 1, start);
        for (const auto p : m.pages) {
            // Bits count from the start page: with start 10, page 21 is bit 11, which is bit 3 of
            // row byte 6.
            const auto bit = p - start;
            row[5 + bit / 8] = static_cast<std::uint8_t>(row[5 + bit / 8] | (1u << (bit % 8)));
        }
    } else {
        row[0] = usage_map_pages;
        // Slots are indexed by block number, so a block without pages keeps a zero pointer.
        for (const auto& [block, page] : m.bitmap_pages)
            put_u32(row.data() + 1 + 4 * block, page);
    }
    return row;
}

void page_layout::write_bitmap_pages(const usage_map& m)
{
    const auto bits = bits_per_map_page();
    std::vector<std::uint8_t> buf(fmt_.page_size);
    // One iterator runs through the pages across all blocks, as both lists ascend. An inline map
    // has no bitmap pages, so nothing is written for it.
    auto it = m.pages.begin();
    for (const auto& [block, page] : m.bitmap_pages) {
        std::fill(buf.begin(), buf.end(), 0);
        buf[0] = page_usage_map;
        buf[1] = 0x01;
        for (; it != m.pages.end() && *it / bits == block; ++it) {
            const auto bit = *it % bits;
            auto& byte = buf[usage_map_page_header + bit / 8];
            byte = static_cast<std::uint8_t>(byte | (1u << (bit % 8)));
        }
        file_.write_page(page, buf);
    }
}

void page_layout::write_usage_maps(std::vector<std::unique_ptr<table_plan>>& tables)
{
    std::vector<usage_map*> maps{&global_};
    for (auto& t : tables) {
        // The page list moves into the map and leaves the table's own list empty. The free maps
        // are planned with no pages and become inline maps without a set bit.
        plan_map(t->used, std::move(t->pages));
        plan_map(t->free, {});
        maps.push_back(&t->used);
        maps.push_back(&t->free);
        for (auto& c : t->columns) {
            if (!c.long_value)
                continue;
            plan_map(c.lval_used, std::move(c.lval_pages));
            plan_map(c.lval_free, {});
            maps.push_back(&c.lval_used);
            maps.push_back(&c.lval_free);
        }
    }
    const auto bits = bits_per_map_page();
    // The file's own map row is sized for the largest file allowed, since its length must be fixed
    // before the final page count is known.
    global_.row_length = std::max<std::size_t>(fmt_.layout->usage_map_size, 1 + 4 * ((max_pages_ + bits - 1) / bits));

    // The map rows go on page 1 and, when there are many, on pages after
    // it. Placing them once with blank rows fixes their pointers; the second
    // pass writes them.
    std::vector<std::uint32_t> row_pages{1};
    page_builder rows_page(fmt_.page_size, fmt_.jet3);
    // Both passes must break pages at the same rows, or the pointers would change. They do because
    // row lengths stay fixed between them.
    const auto place = [&](bool final) {
        std::size_t next = 0;
        rows_page.start(row_pages[next++], no_owner);
        for (usage_map* m : maps) {
            if (rows_page.room() < m->row_length) {
                const auto done = rows_page.finish();
                if (final)
                    file_.write_page(rows_page.page(), done);
                // Only the first pass can run out of pages here; the second finds them all in
                // row_pages.
                if (next == row_pages.size())
                    row_pages.push_back(alloc_page());
                rows_page.start(row_pages[next++], no_owner);
            }
            const unsigned row = final ? rows_page.add(map_row(*m))
                                       : rows_page.add(std::vector<std::uint8_t>(m->row_length));
            m->pointer = make_pointer(rows_page.page(), row);
        }
        const auto done = rows_page.finish();
        if (final)
            file_.write_page(rows_page.page(), done);
    };
    place(false);

    // The whole file's map covers every page, its own bitmap pages too.
    if (next_page_ > (global_.row_length - 5) * 8) {
        // Each bitmap page raises next_page_ and must itself be covered, so the test is repeated
        // after every allocation. With 1000 bits per page and 1000 pages, the first bitmap page
        // makes 1001, so a second is added.
        while (static_cast<std::uint64_t>(global_.bitmap_pages.size()) * bits < next_page_)
            global_.bitmap_pages.emplace_back(static_cast<std::uint32_t>(global_.bitmap_pages.size()), alloc_page());
    }
    // Filled after the last allocation, so that the list includes the bitmap pages just added.
    global_.pages.resize(next_page_);
    for (std::uint32_t i = 0; i < next_page_; ++i)
        global_.pages[i] = i;

    for (const usage_map* m : maps)
        write_bitmap_pages(*m);
    place(true);
}

void page_layout::write_definition(const table_plan& t)
{
    const std::vector<std::uint8_t> stream = table_definition(t, fmt_);
    const std::size_t body = fmt_.page_size - tdef_header_size;
    std::vector<std::uint8_t> buf(fmt_.page_size);
    for (std::size_t i = 0; i < t.tdef_pages.size(); ++i) {
        std::fill(buf.begin(), buf.end(), 0);
        // Every page starts with a copy of the stream's header, then carries its own share of the
        // rest. With room for 4088 bytes and 5000 to store, the pages take 4088 and 912.
        std::copy_n(stream.begin(), tdef_header_size, buf.begin());
        const std::size_t from = tdef_header_size + i * body;
        const std::size_t n = std::min(body, stream.size() - from);
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(from), n, buf.begin() + tdef_header_size);
        // The unused bytes at the end of this page, 0 on a full one.
        if (!fmt_.jet3)
            put_u16(buf.data() + 2, static_cast<std::uint16_t>(body - n));
        put_u32(buf.data() + tdef_next_page_offset, i + 1 < t.tdef_pages.size() ? t.tdef_pages[i + 1] : 0);
        file_.write_page(t.tdef_pages[i], buf);
    }
}

void page_layout::write_header_page(const create_options& options, double created, std::u16string_view password)
{
    std::vector<std::uint8_t> buf(fmt_.page_size, 0);
    std::copy(file_magic.begin(), file_magic.end(), buf.begin());
    const std::string_view engine = fmt_.version >= version_ace12 ? engine_name_ace : engine_name_jet;
    std::copy(engine.begin(), engine.end(), buf.begin() + engine_name_offset);
    buf[version_offset] = fmt_.jet3 ? version_jet3 : fmt_.version;
    std::uint8_t* p = buf.data();
    put_u16(p + code_page_offset, code_page_windows_1252);
    put_u32(p + database_key_offset, options.database_key);
    if (fmt_.jet3) {
        put_u16(p + jet3_sort_order_offset, sort_order_general);
        byte_buffer pw;
        append_cp1252(password, pw);
        std::copy_n(pw.data(), pw.size(), p + password_offset);
    } else {
        put_u16(p + jet4_sort_order_offset, sort_order_general);
        put_u64(p + jet4_creation_date_offset, std::bit_cast<std::uint64_t>(created));
        // The mask derives from the same creation date stored above, so a reader can rebuild it
        // from the page.
        const auto mask = le_bytes(jet4_password_mask(created));
        for (std::size_t i = 0; i < jet4_password_length; ++i) {
            const std::size_t ch = i / 2;
            // Positions past the password's end count as zero and are masked too, so they hold the
            // bare mask bytes.
            const std::uint16_t u = ch < password.size() ? static_cast<std::uint16_t>(password[ch]) : 0;
            const auto byte = static_cast<std::uint8_t>(i % 2 == 0 ? u : u >> 8);
            p[password_offset + i] = static_cast<std::uint8_t>(byte ^ mask[i % 4]);
        }
    }
    const std::size_t length = fmt_.jet3 ? jet3_header_length : jet4_header_length;
    // As the reader unmasks it: without loading OpenSSL's RC4 for 128 bytes.
    crypto::own_rc4(header_rc4_key, std::span<std::uint8_t>(p + header_offset, length));
    // Encryption comes after all fields are filled in. write_page applies no page key to page 0,
    // so this is the only encryption here.
    file_.write_page(0, buf);
}

} // namespace jet::detail
