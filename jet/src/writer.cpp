/*
 * Creates a Jet 3 or Jet 4 database by streaming rows to pages and adding the structures that
 * describe them at the end. add_row encodes the values, moves long ones to pages of their column,
 * patches pointers to them into the row and appends it to the table's open page. alloc_page is the
 * source of new page numbers, and the lists it feeds stay in ascending order, on which the usage
 * maps depend. finish closes the open pages, writes the catalog, maps, definitions and header,
 * then publishes. Calls must come in the order tables, rows, finish.
 */
#include "jet/writer.h"

#include "format.h"
#include "names.h"
#include "rc4.h"
#include "writer_encode.h"
#include "writer_file.h"
#include "writer_table.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace jet {

namespace detail {

namespace {

// Ids for catalog objects without a definition page. Table ids are page numbers below max_pages,
// far under these values, so the two cannot clash.
constexpr std::uint32_t container_tables = 0x0F000000;
constexpr std::uint32_t container_databases = 0x0F000001;
constexpr std::uint32_t container_relationships = 0x0F000002;
constexpr std::uint32_t object_msysdb = 0x0F000003;
constexpr std::uint32_t flag_system_object = 0x80000000u;
constexpr std::uint16_t code_page_1252 = 1252;
constexpr std::uint16_t general_sort_order = 0x0409;
// Stands where a data page names its table's definition page, on the pages that hold usage map
// rows for many tables.
constexpr std::array<std::uint8_t, 4> no_owner = {0, 0, 0, 0};

// add_catalog_rows sets cells by position in this list, so a column inserted before Flags would
// move the values after it.
table_def catalog_definition()
{
    using t = column_type;
    const auto col = [](const char* name, column_type type, std::uint16_t length = 255) {
        return column_def{name, type, length};
    };
    return table_def{"MSysObjects",
                     {col("Id", t::long_integer), col("ParentId", t::long_integer), col("Name", t::text),
                      col("Type", t::integer), col("DateCreate", t::date_time), col("DateUpdate", t::date_time),
                      col("Owner", t::binary), col("Flags", t::long_integer), col("Database", t::memo),
                      col("Connect", t::memo), col("ForeignName", t::text), col("RmtInfoShort", t::binary),
                      col("RmtInfoLong", t::ole), col("Lv", t::ole), col("LvProp", t::ole),
                      col("LvModule", t::ole), col("LvExtra", t::ole)}};
}

// Low byte first, whatever the machine's byte order: 0x0102 gives 02 01 00 00.
std::array<std::uint8_t, 4> le_bytes(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// The fraction is the time of day in UTC, so 43200 seconds after the epoch gives 25569.5. The
// whole part also serves as the Jet 4 password mask.
double ole_date_now()
{
    const auto seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return 25569.0 + seconds / 86400.0;  // 1970-01-01 is day 25569 of Jet's calendar
}

} // namespace

// Keeps the state between calls. Page numbers are noted in the table and column plans as they are
// allocated; the maps and definitions built from them wait for finish. The flags laid_out,
// finished and broken go from false to true and are not reset.
struct writer_impl {
    writer_impl(std::filesystem::path path, create_options opts)
        : options(std::move(opts)), fmt(make_format(options.format)),
          file(std::move(path), options.overwrite, fmt.page_size), encoder(fmt), created(ole_date_now())
    {
        check_password();
        file.set_page_key(options.database_key);
        // max_pages must be set before the first alloc_page, which would fail at the default of 0.
        // For 4096-byte pages, 2 GiB gives 524288.
        const std::uint64_t limit = fmt.jet3 ? (1ull << 30) : (1ull << 31);
        max_pages = static_cast<std::uint32_t>(limit / fmt.page_size);
        tables.push_back(std::make_unique<table_plan>(plan_table(catalog_definition(), fmt, true)));
    }

    static write_format make_format(file_format f)
    {
        write_format w;
        w.jet3 = f == file_format::jet3;
        w.page_size = w.jet3 ? jet3_page_size : jet4_page_size;
        w.layout = w.jet3 ? &jet3_layout : &jet4_layout;
        return w;
    }

    [[noreturn]] void fail(const std::string& what) const { file.fail(what); }

    void check_usable() const
    {
        if (finished)
            fail("the database is already finished");
        if (broken)
            fail("an earlier write failed; the database cannot be finished");
    }

    void check_password()
    {
        if (!decode_utf8(options.password, password16))
            fail("the password is not valid UTF-8");
        if (password16.size() > 20)
            fail("the password has " + std::to_string(password16.size()) + " characters; Jet allows at most 20");
        // The header pads a short password with zeros, so a NUL inside it could not be told from
        // its end.
        if (std::find(password16.begin(), password16.end(), u'\0') != password16.end())
            fail("the password contains a NUL character");
        // The result is thrown away; this proves early that write_header_page can convert the same
        // text.
        byte_buffer ignored;
        if (fmt.jet3 && !append_cp1252(password16, ignored))
            fail("the password has characters outside the Jet 3 code page");
    }

    // Numbers rise by one and are not taken back. They start at 0, so with a limit of 524288 the
    // last page is 524287.
    std::uint32_t alloc_page()
    {
        if (next_page >= max_pages)
            fail("the database would exceed the " + std::string(fmt.jet3 ? "1" : "2") + " GiB Jet allows");
        return next_page++;
    }

    // Returns the caller's table number, which leaves out the catalog: the first added table makes
    // the size 2 and gets 0. A table that fails a check is not stored, and the writer stays
    // usable.
    std::size_t add_table(const table_def& def)
    {
        check_usable();
        if (laid_out)
            fail("tables must all be added before the first row");
        table_plan plan = [&] {
            try {
                return plan_table(def, fmt, false);
            } catch (const std::invalid_argument& e) {
                fail(e.what());
            }
        }();
        for (const auto& t : tables)
            if (names_equal(t->name, plan.name))
                fail("there is already a table named " + t->name);
        if (tables.size() > 2000)
            fail("too many tables");
        tables.push_back(std::make_unique<table_plan>(std::move(plan)));
        return tables.size() - 2;
    }

    // Table definitions come first so that every data page can name its
    // table's definition page.
    void lay_out()
    {
        if (laid_out)
            return;
        laid_out = true;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            table_plan& t = *tables[i];
            // The definition is built here just for its length. write_tdef builds it again once
            // the maps are placed, so the length must not depend on row counts or pointers, or the
            // reserved pages would not match.
            const std::size_t count = tdef_page_count(table_definition(t, fmt).size(), fmt);
            // The catalog's first page has a fixed number. If it needs a second, that is page 3,
            // the first one alloc_page gives out.
            for (std::size_t k = 0; k < count; ++k)
                t.tdef_pages.push_back(i == 0 && k == 0 ? catalog_tdef_page : alloc_page());
            // Each long value column fills pages of its own, apart from the table's rows.
            for (auto& c : t.columns)
                if (c.long_value)
                    c.lval = std::make_unique<page_builder>(fmt.page_size, fmt.jet3);
            t.current = std::make_unique<page_builder>(fmt.page_size, fmt.jet3);
        }
    }

    void add_row(std::size_t index, std::span<const cell> values)
    {
        check_usable();
        if (index >= tables.size() - 1)
            fail("there is no table number " + std::to_string(index));
        lay_out();
        table_plan& t = *tables[index + 1];
        // The count stops at 4294967295, the most that 32 bits hold.
        if (t.rows == 0xFFFFFFFFu)
            fail("table " + t.name + " is full");
        // Encoding touches no page, so a rejected row leaves the writer usable, while a failure in
        // store_row can leave a half-stored row and sets broken.
        try {
            encoder.encode(t, values);
        } catch (const std::invalid_argument& e) {
            fail(e.what());
        }
        try {
            store_row(t);
        } catch (...) {
            broken = true;
            throw;
        }
    }

    // Expects the row just encoded in encoder. Long values are stored first, because their
    // pointers must be in the row before its bytes go onto a page.
    void store_row(table_plan& t)
    {
        for (const pending_long_value& pv : encoder.pending) {
            column_plan& c = t.columns[pv.column];
            const std::span<const std::uint8_t> data(encoder.scratch.data() + pv.data_offset, pv.length);
            std::uint32_t pointer = 0;
            std::uint32_t kind = 0;
            // A value that fits one record is stored whole and flagged memo_single_page. A longer
            // one goes to a chain and leaves the kind at 0.
            if (data.size() <= fmt.max_row()) {
                pointer = put_lval(c, data);
                kind = memo_single_page;
            } else {
                pointer = put_lval_chain(c, data);
            }
            // Length and kind share one 32-bit word, so the length must not reach the kind's bits.
            // The pointer fills the next four bytes.
            encoder.row.set_u32(pv.header_offset, static_cast<std::uint32_t>(data.size()) | kind);
            encoder.row.set_u32(pv.header_offset + 4, pointer);
        }
        page_builder& b = *t.current;
        // One page per table is open at a time. It is written out when the next row does not fit
        // and is not revisited, so space left on it stays unused.
        if (!b.open() || b.room() < encoder.row.size()) {
            if (b.open())
                file.write_page(b.page(), b.finish());
            const auto page = alloc_page();
            t.pages.push_back(page);
            b.start(page, le_bytes(t.tdef_pages.front()));
        }
        b.add(encoder.row.view());
        ++t.rows;
    }

    // Works like the row storage above but marks the page with lval_tag in place of a definition
    // page. The pointer returned joins page and row number.
    std::uint32_t put_lval(column_plan& c, std::span<const std::uint8_t> record)
    {
        page_builder& b = *c.lval;
        if (!b.open() || b.room() < record.size()) {
            if (b.open())
                file.write_page(b.page(), b.finish());
            const auto page = alloc_page();
            c.lval_pages.push_back(page);
            b.start(page, lval_tag);
        }
        const unsigned row = b.add(record);
        return make_pointer(b.page(), row);
    }

    // A value longer than a page: pieces that each begin with the pointer
    // to the next. The last piece is stored first so that each piece knows
    // where its successor went.
    std::uint32_t put_lval_chain(column_plan& c, std::span<const std::uint8_t> data)
    {
        // Four bytes of each record go to the pointer, so a full piece makes a record of exactly
        // max_row. With pieces of 2000, a value of 5000 bytes takes (5000 + 1999) / 2000 = 3, and
        // the last holds 1000.
        const std::size_t piece = fmt.max_row() - 4;
        const std::size_t count = (data.size() + piece - 1) / piece;
        std::uint32_t next = 0;
        // Counts down from count - 1 to 0 without letting the unsigned k wrap. next starts at 0,
        // which ends the chain, and finishes as the pointer to the first piece.
        for (std::size_t k = count; k-- > 0;) {
            const auto part = data.subspan(k * piece, std::min(piece, data.size() - k * piece));
            // One buffer is reused for each piece, so put_lval must have taken the bytes before
            // the next turn overwrites them.
            chain_record.resize(4 + part.size());
            put_u32(chain_record.data(), next);
            std::copy(part.begin(), part.end(), chain_record.begin() + 4);
            next = put_lval(c, chain_record);
        }
        return next;
    }

    // Writes the partly filled pages that no further row pushed out. The catalog's turn comes
    // after its own rows are added.
    void close_pages(table_plan& t)
    {
        if (t.current && t.current->open())
            file.write_page(t.current->page(), t.current->finish());
        for (auto& c : t.columns)
            if (c.lval && c.lval->open())
                file.write_page(c.lval->page(), c.lval->finish());
    }

    // Runs after lay_out, since a table's id is its first definition page. Cells not set below
    // stay empty.
    void add_catalog_rows()
    {
        table_plan& catalog = *tables[0];
        const auto entry = [&](std::uint32_t id, std::uint32_t parent, const std::string& name, std::int64_t type,
                               std::uint32_t flags) {
            std::vector<cell> row(catalog.columns.size());
            // Going through int32 turns the top bit into the sign: flag_system_object becomes
            // -2147483648, which fits a long integer column.
            row[0] = static_cast<std::int64_t>(static_cast<std::int32_t>(id));
            row[1] = static_cast<std::int64_t>(static_cast<std::int32_t>(parent));
            row[2] = name;
            row[3] = type;
            row[4] = created;
            row[5] = created;
            row[7] = static_cast<std::int64_t>(static_cast<std::int32_t>(flags));
            try {
                encoder.encode(catalog, row);
            } catch (const std::invalid_argument& e) {
                fail(e.what());
            }
            store_row(catalog);
        };
        entry(container_tables, container_databases, "Tables", 3, 0);
        entry(container_databases, container_databases, "Databases", 3, 0);
        entry(container_relationships, container_databases, "Relationships", 3, 0);
        entry(object_msysdb, container_databases, "MSysDb", 2, flag_system_object);
        entry(catalog_tdef_page, container_tables, "MSysObjects", 1, flag_system_object);
        for (std::size_t i = 1; i < tables.size(); ++i)
            entry(tables[i]->tdef_pages.front(), container_tables, tables[i]->name, 1, 0);
    }

    std::uint32_t bits_per_map_page() const
    {
        return static_cast<std::uint32_t>((fmt.page_size - usage_map_page_header) * 8);
    }

    // An inline map when the pages fit its bitmap, else a list of bitmap
    // pages, one per block of pages that holds any of them.
    void plan_map(usage_map& m, std::vector<std::uint32_t> pages)
    {
        m.pages = std::move(pages);
        m.row_length = fmt.layout->usage_map_size;
        // Five bytes go to the type and the first page number; the rest is bitmap. A 69-byte row
        // has 512 bits, so pages 100 to 611 fit inline and 100 to 612 do not. Taking front and
        // back as lowest and highest relies on ascending order.
        const std::size_t inline_bits = (m.row_length - 5) * 8;
        if (m.pages.empty() || m.pages.back() - m.pages.front() < inline_bits)
            return;
        const auto bits = bits_per_map_page();
        // Ascending pages keep equal blocks together, so comparing with the last entry is enough
        // to give each block one bitmap page.
        for (const auto p : m.pages) {
            const auto block = p / bits;
            if (m.bitmap_pages.empty() || m.bitmap_pages.back().first != block)
                m.bitmap_pages.emplace_back(block, alloc_page());
        }
        // Slots are indexed by block number, so the row must reach the highest block even when
        // lower ones are unused: block 2 needs 1 + 4 * 3 = 13 bytes.
        m.row_length = std::max<std::size_t>(m.row_length, 1 + 4 * (m.bitmap_pages.back().first + 1));
    }

    std::vector<std::uint8_t> map_row(const usage_map& m) const
    {
        std::vector<std::uint8_t> row(m.row_length, 0);
        if (m.bitmap_pages.empty()) {
            row[0] = usage_map_inline;
            const std::uint32_t start = m.pages.empty() ? 0 : m.pages.front();
            put_u32(row.data() + 1, start);
            for (const auto p : m.pages) {
                // Bits count from the first page, lowest bit first. With start 100, page 110 is
                // bit 10, which is bit 2 of row[6].
                const auto bit = p - start;
                row[5 + bit / 8] = static_cast<std::uint8_t>(row[5 + bit / 8] | (1u << (bit % 8)));
            }
        } else {
            row[0] = usage_map_pages;
            // A block without pages keeps a zero in its slot. Block 2 has its pointer at offset 9.
            for (const auto& [block, page] : m.bitmap_pages)
                put_u32(row.data() + 1 + 4 * block, page);
        }
        return row;
    }

    // Walks pages and blocks together in one pass, which works because both ascend. An inline map
    // has no bitmap pages, so nothing is written for it.
    void write_bitmap_pages(const usage_map& m)
    {
        const auto bits = bits_per_map_page();
        std::vector<std::uint8_t> buf(fmt.page_size);
        auto it = m.pages.begin();
        for (const auto& [block, page] : m.bitmap_pages) {
            std::fill(buf.begin(), buf.end(), 0);
            buf[0] = page_usage_map;
            buf[1] = 0x01;
            for (; it != m.pages.end() && *it / bits == block; ++it) {
                // Bits on a bitmap page count from the start of its block, not from the map's
                // first page as in an inline map.
                const auto bit = *it % bits;
                auto& byte = buf[usage_map_page_header + bit / 8];
                byte = static_cast<std::uint8_t>(byte | (1u << (bit % 8)));
            }
            file.write_page(page, buf);
        }
    }

    // Must run after the map pointers are fixed, as the definition is rebuilt here with them.
    void write_tdef(const table_plan& t)
    {
        const std::vector<std::uint8_t> stream = table_definition(t, fmt);
        const std::size_t body = fmt.page_size - tdef_header_size;
        std::vector<std::uint8_t> buf(fmt.page_size);
        for (std::size_t i = 0; i < t.tdef_pages.size(); ++i) {
            std::fill(buf.begin(), buf.end(), 0);
            // Each page repeats the stream's header, and the fields patched below overwrite parts
            // of it, so the copy has to come first.
            std::copy_n(stream.begin(), tdef_header_size, buf.begin());
            // With an 8-byte header and 4096-byte pages the body is 4088. A stream of 5000 bytes
            // puts 4088 body bytes on the first page and, from offset 4096, the remaining 904 on
            // the second.
            const std::size_t from = tdef_header_size + i * body;
            const std::size_t n = std::min(body, stream.size() - from);
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(from), n, buf.begin() + tdef_header_size);
            // Jet 4 notes the bytes left unused on the page; in the example above the second page
            // gets 4088 - 904 = 3184.
            if (!fmt.jet3)
                put_u16(buf.data() + 2, static_cast<std::uint16_t>(body - n));
            put_u32(buf.data() + tdef_next_page_offset, i + 1 < t.tdef_pages.size() ? t.tdef_pages[i + 1] : 0);
            file.write_page(t.tdef_pages[i], buf);
        }
    }

    void write_header_page()
    {
        std::vector<std::uint8_t> buf(fmt.page_size, 0);
        std::copy(file_magic.begin(), file_magic.end(), buf.begin());
        std::copy(engine_name_jet.begin(), engine_name_jet.end(), buf.begin() + engine_name_offset);
        buf[version_offset] = fmt.jet3 ? version_jet3 : version_jet4;
        std::uint8_t* p = buf.data();
        put_u16(p + code_page_offset, code_page_1252);
        // The same key that set_page_key gave the output file, so the two must not diverge.
        put_u32(p + database_key_offset, options.database_key);
        if (fmt.jet3) {
            put_u16(p + jet3_sort_order_offset, general_sort_order);
            // check_password has already shown that this conversion succeeds and yields at most 20
            // bytes.
            byte_buffer pw;
            append_cp1252(password16, pw);
            std::copy_n(pw.data(), pw.size(), p + password_offset);
        } else {
            put_u16(p + jet4_sort_order_offset, general_sort_order);
            put_u64(p + jet4_creation_date_offset, std::bit_cast<std::uint64_t>(created));
            // The password is masked with the creation date's day number.
            const auto mask = le_bytes(static_cast<std::uint32_t>(static_cast<std::int32_t>(created)));
            // The day is created cut to a whole number: 45000.75 gives 45000, or bytes C8 AF 00
            // 00, repeated over the field. An 'A' in front, 41 00, is stored as 89 AF. Past the
            // password's end the zero units leave the bare mask.
            for (std::size_t i = 0; i < jet4_password_length; ++i) {
                const std::size_t ch = i / 2;
                const std::uint16_t u = ch < password16.size() ? static_cast<std::uint16_t>(password16[ch]) : 0;
                const auto byte = static_cast<std::uint8_t>(i % 2 == 0 ? u : u >> 8);
                p[password_offset + i] = static_cast<std::uint8_t>(byte ^ mask[i % 4]);
            }
        }
        const std::size_t length = fmt.jet3 ? jet3_header_length : jet4_header_length;
        // Encrypts the region in place, so a field inside it that was set after this call would
        // end up as plain bytes.
        rc4_apply(header_rc4_key, std::span<std::uint8_t>(p + header_offset, length));
        file.write_page(0, buf);
    }

    // Pages are settled in stages, since maps list pages but also use some up. Data pages come
    // first, then the maps' own pages, and last the map of the whole file. An exception sets
    // broken, so finish cannot be run again.
    void finish()
    {
        check_usable();
        try {
            lay_out();
            for (std::size_t i = 1; i < tables.size(); ++i)
                close_pages(*tables[i]);
            add_catalog_rows();
            close_pages(*tables[0]);

            // These pointers reach into the plans and their columns, so neither may be added to or
            // moved until the maps are written. The global map comes first and so leads page 1.
            std::vector<usage_map*> maps{&global};
            for (auto& t : tables) {
                // Takes over the page list, leaving t->pages empty, so no row may be stored from
                // here on. The free map is planned without pages and stays inline.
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
            // Sized for the largest file allowed, because more pages are still to be allocated and
            // the row's length must be fixed before it is placed. For 524288 pages at 32736 bits
            // per bitmap page, that is 17 blocks and 69 bytes.
            global.row_length = std::max<std::size_t>(fmt.layout->usage_map_size,
                                                      1 + 4 * ((max_pages + bits - 1) / bits));

            // The map rows go on page 1 and, when there are many, on pages
            // after it. Placing them once with blank rows fixes their
            // pointers; the second pass writes them.
            std::vector<std::uint32_t> row_pages{1};
            page_builder rows_page(fmt.page_size, fmt.jet3);
            // Both passes must place rows alike, so no row_length may change between them. The
            // first pass allocates the extra pages; the second finds them in row_pages and
            // allocates none.
            const auto place = [&](bool final) {
                std::size_t next = 0;
                rows_page.start(row_pages[next++], no_owner);
                for (usage_map* m : maps) {
                    if (rows_page.room() < m->row_length) {
                        const auto done = rows_page.finish();
                        if (final)
                            file.write_page(rows_page.page(), done);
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
                    file.write_page(rows_page.page(), done);
            };
            place(false);

            // The whole file's map covers every page, its own bitmap pages too.
            if (next_page > (global.row_length - 5) * 8) {
                // Each turn raises next_page too, so the test counts the new bitmap pages. At 1000
                // bits per page and 1999 pages, two would do for the old count, but adding them
                // makes 2001 and forces a third.
                while (static_cast<std::uint64_t>(global.bitmap_pages.size()) * bits < next_page)
                    global.bitmap_pages.emplace_back(static_cast<std::uint32_t>(global.bitmap_pages.size()),
                                                     alloc_page());
            }
            // Allocation is over at this point; a page allocated later would be left out of the
            // map.
            global.pages.resize(next_page);
            for (std::uint32_t i = 0; i < next_page; ++i)
                global.pages[i] = i;

            for (const usage_map* m : maps)
                write_bitmap_pages(*m);
            place(true);
            for (const auto& t : tables)
                write_tdef(*t);
            write_header_page();
            // Publishing comes last, after the header, and finished is set just when it has
            // succeeded.
            file.publish();
            finished = true;
        } catch (...) {
            broken = true;
            throw;
        }
    }

    create_options options;
    write_format fmt;
    output_file file;
    row_encoder encoder;
    double created;
    std::u16string password16;
    std::vector<std::unique_ptr<table_plan>> tables;  // [0] is the catalog
    std::vector<std::uint8_t> chain_record;
    usage_map global;
    std::uint32_t next_page = 3;  // 0 header, 1 usage maps, 2 the catalog's definition
    std::uint32_t max_pages = 0;
    bool laid_out = false;
    bool finished = false;
    bool broken = false;
};

} // namespace detail

namespace {

// Moving from a database_writer leaves impl_ null; this turns a later call into an exception.
detail::writer_impl& checked(const std::unique_ptr<detail::writer_impl>& impl)
{
    if (!impl)
        throw error("database_writer: used after it was moved from");
    return *impl;
}

} // namespace

database_writer::database_writer(std::filesystem::path path, create_options options)
    : impl_(std::make_unique<detail::writer_impl>(std::move(path), std::move(options)))
{
}

// Defaulted where writer_impl is complete, which unique_ptr needs to destroy it. Dropping the
// writer does not run finish.
database_writer::database_writer(database_writer&&) noexcept = default;
database_writer& database_writer::operator=(database_writer&&) noexcept = default;
database_writer::~database_writer() = default;

std::size_t database_writer::add_table(const table_def& table) { return checked(impl_).add_table(table); }

void database_writer::add_row(std::size_t table, std::span<const cell> values)
{
    checked(impl_).add_row(table, values);
}

void database_writer::finish() { checked(impl_).finish(); }

} // namespace jet
