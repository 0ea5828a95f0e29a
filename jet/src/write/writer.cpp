/*
 * Builds a new Jet or ACE database in one forward pass: tables are declared, rows are streamed in,
 * and the catalog and bookkeeping pages follow at the end. database_writer passes its calls to
 * writer_impl, which keeps the plans and state while row_encoder turns values into bytes and
 * page_layout puts them on pages. The first row, or finish if there are no rows, freezes the table
 * list by reserving definition pages. Queries and linked tables wait in lists until finish turns
 * them into catalog rows. A failure while storing or finishing marks the writer broken, and later
 * calls are refused.
 */
#include "jet/writer.h"

#include "file/format.h"
#include "values/dates.h"
#include "catalog/names.h"
#include "write/encode.h"
#include "write/file.h"
#include "write/layout.h"
#include "write/plan.h"
#include "write/row.h"
#include "write/properties.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace jet {

namespace detail {

namespace {

// Fixed ids for catalog objects that have no definition page. A table's id is its definition's
// page number, so these must lie above the page numbers a file can reach.
constexpr std::uint32_t container_tables = 0x0F000000;
constexpr std::uint32_t container_databases = 0x0F000001;
constexpr std::uint32_t container_relationships = 0x0F000002;
constexpr std::uint32_t object_msysdb = 0x0F000003;
// As a signed 32-bit value this is -2147483632, so ids counted up from it are negative and cannot
// equal a page number.
constexpr std::uint32_t first_query_id = 0x80000010;

// catalog_row and add_catalog_rows fill these columns by position, so inserting or moving one
// shifts their indexes: Flags is 7, Database 8, LvProp 14.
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

// Days as a double, with the time of day in UTC as the fraction: noon on 1 January 1970 gives
// unix_epoch_day + 0.5.
double ole_date_now()
{
    const auto seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return unix_epoch_day + seconds / 86400.0;
}

} // namespace

// A database being written: the tables planned, each row encoded and laid
// out on pages as it comes, and the catalog, maps and definitions when it is
// finished.
struct writer_impl {
    // Members are initialised in declaration order, so options must stay declared before fmt and
    // file, and those two before layout and encoder. The catalog is planned here so that tables[0]
    // exists before a caller can add a table.
    writer_impl(std::filesystem::path path, create_options opts)
        : options(std::move(opts)), fmt(make_format(options.format)),
          file(std::move(path), options.overwrite, fmt.page_size), layout(file, fmt), encoder(fmt),
          created(ole_date_now())
    {
        check_password();
        file.set_page_key(options.database_key);
        tables.push_back(std::make_unique<table_plan>(plan_table(catalog_definition(), fmt, true)));
    }

    static write_format make_format(file_format f)
    {
        write_format w;
        w.jet3 = is_jet3(f);
        // Found by distance from jet4, so the file_format enumerators must run in the same order
        // and steps as the version bytes: the format two after jet4 gets version_jet4 + 2.
        w.version = static_cast<std::uint8_t>(static_cast<int>(f) - static_cast<int>(file_format::jet4) + version_jet4);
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
        if (!decode_utf8(options.password.view(), password16))
            fail("the password is not valid UTF-8");
        // size() counts UTF-16 units, so a character outside the basic plane uses up two of the
        // 20.
        if (password16.size() > 20)
            fail("the password has " + std::to_string(password16.size()) + " characters; Jet allows at most 20");
        if (std::find(password16.begin(), password16.end(), u'\0') != password16.end())
            fail("the password contains a NUL character");
        if (!password16.empty() && fmt.version >= version_ace12)
            fail("an ACE file's password needs its encryption, which the writer does not do");
        // A trial conversion: its success is what counts, and the bytes are dropped.
        byte_buffer ignored;
        if (fmt.jet3 && !append_cp1252(password16, ignored))
            fail("the password has characters outside the Jet 3 code page");
    }

    // The plan is checked before it is stored, so a rejected table leaves the list as it was and
    // the writer usable. The number returned leaves out the catalog: the first table brings
    // tables.size() to 2 and gets 0, which add_row maps back to tables[1].
    std::size_t add_table(const table_def& def)
    {
        check_usable();
        if (laid_out)
            fail("tables must all be added before the first row");
        table_plan plan = [&] {
            try {
                table_plan p = plan_table(def, fmt, false);
                p.properties = encode_properties(def, fmt.jet3);
                return p;
            } catch (const std::invalid_argument& e) {
                fail(e.what());
            }
        }();
        for (const auto& t : tables)
            if (names_equal(t->name, plan.name))
                fail("there is already a table named " + t->name);
        for (const auto& l : links)
            if (names_equal(l.link.name, plan.name))
                fail("there is already a table named " + l.link.name);
        // The size includes the catalog, so 2000 added tables fit and the next is refused.
        if (tables.size() > 2000)
            fail("too many tables");
        tables.push_back(std::make_unique<table_plan>(std::move(plan)));
        return tables.size() - 2;
    }

    // Access numbers its queries and links from the top of the id space,
    // away from the tables, whose ids are their definitions' pages.
    std::int32_t next_object_id() const
    {
        // Both lists share one counter, so an id is taken before its entry is pushed. With two
        // queries and one link the next id is 0x80000013.
        return static_cast<std::int32_t>(first_query_id + static_cast<std::uint32_t>(queries.size() + links.size()));
    }

    // Allowed even after rows were stored, since a query has no pages to reserve. The id returned
    // is the one its catalog row will carry.
    std::int32_t add_query(const std::string& name, std::uint32_t flags)
    {
        check_usable();
        for (const auto& q : queries)
            if (names_equal(q.name, name))
                fail("there is already a query named " + name);
        const std::int32_t id = next_object_id();
        queries.push_back({name, flags, id});
        return id;
    }

    // Links and tables share one set of names, so both lists are searched here and in add_table.
    void add_linked_table(const linked_table& link)
    {
        check_usable();
        if (link.name.empty() || link.foreign_name.empty())
            fail("a linked table needs its name and its name in the source");
        for (const auto& t : tables)
            if (names_equal(t->name, link.name))
                fail("there is already a table named " + link.name);
        for (const auto& l : links)
            if (names_equal(l.link.name, link.name))
                fail("there is already a table named " + link.name);
        links.push_back({link, next_object_id()});
    }

    // Takes effect once. Reserving needs the complete table list, which is why add_table refuses
    // new tables afterwards.
    void lay_out()
    {
        if (laid_out)
            return;
        laid_out = true;
        layout.reserve_definitions(tables);
    }

    void add_row(std::size_t index, std::span<const cell> values)
    {
        check_usable();
        // The catalog is always in the list, so the subtraction cannot wrap and no number reaches
        // tables[0].
        if (index >= tables.size() - 1)
            fail("there is no table number " + std::to_string(index));
        lay_out();
        table_plan& t = *tables[index + 1];
        if (t.rows == 0xFFFFFFFFu)
            fail("table " + t.name + " is full");
        // A value the encoder rejects costs just this row, as nothing has reached a page yet. A
        // failure in store_row may leave pages and counts half updated, so it sets broken.
        encode(t, values);
        try {
            layout.store_row(t, encoder);
        } catch (...) {
            broken = true;
            throw;
        }
    }

    void encode(const table_plan& t, std::span<const cell> values)
    {
        try {
            encoder.encode(t, values);
        } catch (const std::invalid_argument& e) {
            fail(e.what());
        }
    }

    // An MSysObjects row in catalog_definition's columns.
    std::vector<cell> catalog_row(std::uint32_t id, std::uint32_t parent, const std::string& name, std::int64_t type,
                                  std::uint32_t flags) const
    {
        std::vector<cell> row(tables[0]->columns.size());
        // Ids and flags go through int32 so that the top bit becomes the sign: 0x80000000 is
        // stored as -2147483648, which fits a long integer column, where 2147483648 would not.
        row[0] = static_cast<std::int64_t>(static_cast<std::int32_t>(id));
        row[1] = static_cast<std::int64_t>(static_cast<std::int32_t>(parent));
        row[2] = name;
        row[3] = type;
        row[4] = created;
        row[5] = created;
        row[7] = static_cast<std::int64_t>(static_cast<std::int32_t>(flags));
        return row;
    }

    // Needs lay_out to have run, because each table's id is its first definition page. The
    // Databases container is entered as its own parent.
    void add_catalog_rows()
    {
        table_plan& catalog = *tables[0];
        const auto entry = [&](std::uint32_t id, std::uint32_t parent, const std::string& name, std::int64_t type,
                               std::uint32_t flags, const std::string& properties = {}) {
            std::vector<cell> row = catalog_row(id, parent, name, type, flags);
            if (!properties.empty())
                row[14] = properties;
            encode(catalog, row);
            layout.store_row(catalog, encoder);
        };
        entry(container_tables, container_databases, "Tables", 3, 0);
        entry(container_databases, container_databases, "Databases", 3, 0);
        entry(container_relationships, container_databases, "Relationships", 3, 0);
        entry(object_msysdb, container_databases, "MSysDb", 2, object_flag_system);
        entry(catalog_tdef_page, container_tables, "MSysObjects", 1, object_flag_system);
        for (std::size_t i = 1; i < tables.size(); ++i)
            entry(tables[i]->tdef_pages.front(), container_tables, tables[i]->name, 1, 0, tables[i]->properties);
        for (const query_entry& q : queries)
            entry(static_cast<std::uint32_t>(q.id), container_databases, q.name, 5, q.flags);
        for (const link_entry& l : links) {
            std::vector<cell> row = catalog_row(static_cast<std::uint32_t>(l.id), container_tables, l.link.name,
                                                l.link.odbc ? object_type_linked_odbc : object_type_linked_file, 0);
            // An empty string becomes an empty cell, not a text of length zero.
            const auto text = [](const std::string& s) { return s.empty() ? cell{} : cell{s}; };
            row[8] = text(l.link.database);
            row[9] = text(l.link.connect);
            row[10] = text(l.link.foreign_name);
            encode(catalog, row);
            layout.store_row(catalog, encoder);
        }
    }

    // The order matters. Catalog rows need the reserved page numbers and take up pages themselves,
    // so the catalog is closed after them and the usage maps come later still, when the tables'
    // data pages are settled. Definitions follow because a Jet definition points to its table's
    // maps. After an exception finish cannot be retried.
    void finish()
    {
        check_usable();
        try {
            lay_out();
            for (std::size_t i = 1; i < tables.size(); ++i)
                layout.close_pages(*tables[i]);
            add_catalog_rows();
            layout.close_pages(*tables[0]);
            layout.write_usage_maps(tables);
            for (const auto& t : tables)
                layout.write_definition(*t);
            layout.write_header_page(options, created, password16);
            // Covers the capacity, not just the size, so leftovers past the end go too. It has to
            // wait until the header page has taken the password.
            cleanse_memory(password16.data(), password16.capacity() * sizeof(char16_t));
            password16.clear();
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
    page_layout layout;
    row_encoder encoder;
    double created;
    std::u16string password16;
    std::vector<std::unique_ptr<table_plan>> tables;  // [0] is the catalog
    struct query_entry {
        std::string name;
        std::uint32_t flags;
        std::int32_t id;
    };
    std::vector<query_entry> queries;
    struct link_entry {
        linked_table link;
        std::int32_t id;
    };
    std::vector<link_entry> links;
    bool laid_out = false;
    bool finished = false;
    bool broken = false;
};

} // namespace detail

namespace {

// A moved-from database_writer holds a null impl_, so the public calls come through here and throw
// instead of dereferencing it.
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

// These are defaulted here because unique_ptr needs the complete writer_impl to destroy it. The
// destructor does not call finish; the caller must.
database_writer::database_writer(database_writer&&) noexcept = default;
database_writer& database_writer::operator=(database_writer&&) noexcept = default;
database_writer::~database_writer() = default;

std::size_t database_writer::add_table(const table_def& table) { return checked(impl_).add_table(table); }

void database_writer::add_row(std::size_t table, std::span<const cell> values)
{
    checked(impl_).add_row(table, values);
}

std::int32_t database_writer::add_query(const std::string& name, std::uint32_t flags)
{
    return checked(impl_).add_query(name, flags);
}

void database_writer::add_linked_table(const linked_table& link)
{
    checked(impl_).add_linked_table(link);
}

void database_writer::finish() { checked(impl_).finish(); }

} // namespace jet
