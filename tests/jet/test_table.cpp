// The table handle (database::table) and the catalog it is found in: what
// a handle reads it reads once and keeps, it tells what the database's own
// methods tell, and the catalog keeps every row of MSysObjects.

#include "catalog/objects.h"
#include "file/format.h"
#include "reader_fixture.h"

#include "jet/database.h"
#include "jet/error.h"

#include <QtTest>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::error_of;

const std::filesystem::path realdata = REALDATA_DIR;

// Turns a list of indexes into one line of text, so that QCOMPARE can compare two lists and print
// both when they differ. The flags follow the columns in a fixed order: a primary, unique index on
// id with the other flags clear reads "PrimaryKey: id 110000". The order of indexes and of their
// columns counts; a property not put in here is not compared.
QString describe(const std::vector<jet::index_def>& indexes)
{
    QStringList out;
    for (const auto& x : indexes) {
        QStringList cols;
        for (const auto& c : x.columns)
            cols << QString::fromStdString(c.name) + (c.ascending ? "" : " DESC");
        out << QString::fromStdString(x.name) + ": " + cols.join(", ")
                   + QString(" %1%2%3%4%5%6")
                         .arg(x.primary_key)
                         .arg(x.unique)
                         .arg(x.required)
                         .arg(x.ignore_nulls)
                         .arg(x.foreign_key)
                         .arg(x.shared);
    }
    return out.join("; ");
}

// The same for columns, chosen by the argument type. Name, type, size, precision, scale and
// complex_id are what two lists are held to agree on.
QString describe(const std::vector<jet::column>& columns)
{
    QStringList out;
    for (const auto& c : columns)
        out << QString::fromStdString(c.name) + " " + QString::fromStdString(std::string(jet::type_name(c.type)))
                   + QString(" %1 %2 %3 %4").arg(c.size).arg(c.precision).arg(c.scale).arg(c.complex_id);
    return out.join("; ");
}

// Rows of MSysObjects for the catalog to read, as a cursor would hand them out.
class rows_of final : public jet::detail::row_source {
public:
    // Takes its own copy of the rows, so one list can feed several sources one after another.
    explicit rows_of(std::vector<std::vector<jet::value_view>> rows) : rows_(std::move(rows)) {}
    // The first call wraps at_ from its largest value to 0, which is well defined for an unsigned
    // type. With 7 rows the calls answer true for 0 to 6 and false at 7.
    bool next() override { return ++at_ < rows_.size(); }
    // at() throws when asked before the first next(), after the last row or for a column the row
    // lacks, so a wrong read shows up as a failure.
    jet::value_view value(std::size_t column) override { return rows_.at(at_).at(column); }
    // An invented page number that differs from row to row: row 3 is on page 103. It lets the test
    // see that an object got the page of its own row.
    std::uint32_t row_page() const override { return static_cast<std::uint32_t>(100 + at_); }
    // Tells whether next() was called at all: 0 before the first call, 1 after it, however many
    // rows were read.
    std::size_t passes() const { return at_ == static_cast<std::size_t>(-1) ? 0 : 1; }

private:
    std::vector<std::vector<jet::value_view>> rows_;
    // The largest value stands for the place before the first row; next() and passes() both rely
    // on it.
    std::size_t at_ = static_cast<std::size_t>(-1);
};

jet::value_view integer(std::int64_t v, jet::column_type t = jet::column_type::long_integer)
{
    jet::value_view out;
    out.type = t;
    out.null = false;
    out.integer = v;
    return out;
}

// The callers pass string literals, which last as long as the program, so a view of them stays
// valid.
jet::value_view text(std::string_view s, jet::column_type t = jet::column_type::text)
{
    jet::value_view out;
    out.type = t;
    out.null = false;
    out.bytes = s;
    return out;
}

// Sets the type and leaves the rest alone: a new value_view is null, which is why integer() and
// text() have to clear the flag.
jet::value_view null(jet::column_type t)
{
    jet::value_view out;
    out.type = t;
    return out;
}

// A definition with column names and nothing more. The names must stand in the order of the values
// in each row, since rows_of::value() goes by position.
std::shared_ptr<jet::detail::reading::table_definition> msysobjects(const std::vector<std::string>& names)
{
    auto def = std::make_shared<jet::detail::reading::table_definition>();
    def->name = "MSysObjects";
    for (const std::string& n : names) {
        jet::column c;
        c.name = n;
        def->columns.push_back(c);
    }
    return def;
}

} // namespace

class TestTable : public QObject {
    Q_OBJECT

private slots:
    void a_handle_tells_what_the_database_tells_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Jet 3") << "data-V1997-test.mdb";
        QTest::newRow("Jet 4") << "data-V2000-numeric.mdb";
        QTest::newRow("ACE 14") << "data-V2010-test.accdb";
        QTest::newRow("ACE 16, attachments") << "data-V2016-attachments.accdb";
    }

    // Walks all tables, system tables included, and asks each question twice: once of the handle
    // and once of the database.
    void a_handle_tells_what_the_database_tells()
    {
        QFETCH(QString, file);
        const auto db = jet::database::open(realdata / file.toStdString());
        const std::vector<std::string> names = db.table_names(true);
        // An empty list would let the loop pass without comparing anything.
        QVERIFY(!names.empty());
        for (const std::string& name : names) {
            const jet::table t = db.table(name);
            QCOMPARE(t.name(), name);
            const std::vector<std::string> user = db.table_names(false);
            // A table counts as a system table when the list without system tables lacks it.
            QCOMPARE(t.system(), std::find(user.begin(), user.end(), name) == user.end());
            QCOMPARE(describe(t.columns()), describe(db.table_columns(name)));
            QCOMPARE(t.stored_row_count(), db.stored_row_count(name));
            QCOMPARE(describe(t.indexes()), describe(db.table_indexes(name)));
            QCOMPARE(t.required_columns(), db.required_columns(name));
            QCOMPARE(t.read().row_count(), db.read_table(name).row_count());
            for (const jet::column& c : t.columns()) {
                if (c.type != jet::column_type::complex)
                    continue;
                // Compares the number of items, not their contents; the attachments file is in the
                // list for this loop.
                QCOMPARE(t.complex_column(c.name).item_count(), db.complex_column(name, c.name).item_count());
            }
        }
    }

    void a_handle_is_found_as_a_table_is()
    {
        const auto db = jet::database::open(realdata / "data-V2000-numeric.mdb");
        const std::string first = db.table_names().at(0);
        std::string other_case = first;
        // Swaps upper and lower case, so "Abc" becomes "aBC"; the handle must still tell the name
        // as it is stored.
        for (char& c : other_case)
            c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
        QCOMPARE(db.table(other_case).name(), first);
        try {
            (void)db.table("no such table");
            QFAIL("a missing table was found");
        } catch (const jet::error& e) {
            QCOMPARE(e.details().kind, jet::error_kind::no_such_table);
            // Both ways of asking for a missing table must fail with the same words.
            QCOMPARE(std::string(e.what()), error_of([&] { (void)db.table_columns("no such table"); }));
        }
    }

    void a_handle_reads_a_complex_column_once()
    {
        const auto db = jet::database::open(realdata / "data-V2016-attachments.accdb");
        std::optional<jet::table> t;
        std::string column;
        for (const std::string& name : db.table_names()) {
            const jet::table candidate = db.table(name);
            // The check for an empty name keeps the first complex column found; later ones are
            // passed over.
            for (const jet::column& c : candidate.columns())
                if (c.type == jet::column_type::complex && column.empty()) {
                    t = candidate;
                    column = c.name;
                }
        }
        QVERIFY(t);
        const jet::complex_values a = t->complex_column(column);
        const jet::complex_values b = jet::table(*t).complex_column(column);  // a copy shares what was read
        QVERIFY(a.item_count() > 0);
        QCOMPARE(b.item_count(), a.item_count());
        const auto data = jet::attachment_field::data;
        // Compares addresses, to show that both come from one read. Without the cast QCOMPARE
        // would take two char pointers for C strings and compare their text.
        QCOMPARE(static_cast<const void*>(b.field(0, data).bytes.data()),
                 static_cast<const void*>(a.field(0, data).bytes.data()));
        // The database's own method reads them afresh.
        const jet::complex_values c = db.complex_column(t->name(), column);
        // The values in a are still held here, so the fresh read cannot land at the same address
        // by chance.
        QVERIFY(c.field(0, data).bytes.data() != a.field(0, data).bytes.data());
        QCOMPARE(c.field(0, data).bytes, a.field(0, data).bytes);
    }

    void a_handle_outlives_its_database()
    {
        // Declared outside the block, so that the handle is still there when db is destroyed.
        std::optional<jet::table> t;
        std::size_t rows = 0;
        {
            const auto db = jet::database::open(realdata / "data-V2000-numeric.mdb");
            const std::string name = db.table_names().at(0);
            rows = db.read_table(name).row_count();
            t = db.table(name);
        }
        // Works only if the handle keeps what it needs of the file itself; both read() and open()
        // are tried after the database is gone.
        QCOMPARE(t->read().row_count(), rows);
        auto cursor = t->open();
        std::size_t n = 0;
        while (cursor.next())
            ++n;
        QCOMPARE(n, rows);
    }

    void the_catalog_keeps_every_row()
    {
        using jet::column_type;
        const auto def = msysobjects({"Id", "ParentId", "Name", "Type", "Flags", "LvProp"});
        std::vector<std::vector<jet::value_view>> rows = {
            {integer(0x0F000000), integer(0x0F000000), text("Tables"), integer(3, column_type::integer), integer(0),
             null(column_type::ole)},
            {integer(2), integer(0x0F000000), text("MSysObjects"), integer(1, column_type::integer),
             integer(std::int64_t(jet::detail::object_flag_system)), null(column_type::ole)},
            {integer(0x01000040), integer(0x0F000000), text("T_MSG"), integer(1, column_type::integer), integer(0),
             text("props", column_type::ole)},
            {integer(0x0F000100), integer(0x0F000001), text("a query"), integer(5, column_type::integer), integer(0),
             null(column_type::ole)},
            {integer(0x0F000101), integer(0x0F000000), text("linked"), integer(6, column_type::integer), integer(0),
             null(column_type::ole)},
            {null(column_type::long_integer), null(column_type::long_integer), null(column_type::text),
             null(column_type::integer), null(column_type::long_integer), null(column_type::ole)},
            {integer(0x41), integer(0x0F000000), text("MSysHidden"), integer(1, column_type::integer), integer(0),
             null(column_type::ole)},
        };
        // The file only names itself in errors.
        const jet::detail::reading::page_source file(realdata / "data-V2000-numeric.mdb", {});
        rows_of read(rows);
        const auto c = jet::detail::catalog::read(file, def, read);
        QCOMPARE(c.objects().size(), rows.size());
        QCOMPARE(*c.objects()[3].name, std::string("a query"));
        QCOMPARE(c.objects()[3].kind(), 5);
        QCOMPARE(*c.objects()[3].parent_id, 0x0F000001);
        // The fourth row, at position 3: 100 + 3.
        QCOMPARE(c.objects()[3].row_page, 103u);
        // A row of nulls still takes its place in the list, so positions in objects() match those
        // of the rows.
        QVERIFY(!c.objects()[5].name && !c.objects()[5].id && !c.objects()[5].is_table());
        QCOMPARE(c.objects()[4].kind(), 6);

        QVERIFY(c.find_table("t_msg") == &c.objects()[2]);
        QVERIFY(c.find_table("a query") == nullptr);  // not a table
        // The stored id is 0x01000040, yet it is found under 0x40: the lookup does not compare the
        // high bits.
        QVERIFY(c.table_by_id(0x40) == &c.objects()[2]);
        QVERIFY(c.objects()[1].is_system_table());  // flagged
        QVERIFY(c.objects()[6].is_system_table());  // named so
        QVERIFY(!c.objects()[2].is_system_table());

        // A long value is read when first asked for, then kept.
        rows_of again(rows);
        const auto& props = c.values_of(*c.column("LvProp"), again);
        QCOMPARE(props.size(), rows.size());
        QCOMPARE(*props[2], std::string("props"));
        QVERIFY(!props[0]);
        rows_of unused(rows);
        // The same address means the same kept list, also when the column name is written in
        // another case.
        QCOMPARE(&c.values_of(*c.column("lvprop"), unused), &props);
        // The source was never advanced, so nothing was read a second time.
        QCOMPARE(unused.passes(), std::size_t{0});
    }
};

QTEST_GUILESS_MAIN(TestTable)
#include "test_table.moc"
