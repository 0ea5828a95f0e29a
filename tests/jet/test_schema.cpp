// Indexes, Required columns and relationships as the engine reads them:
// from files that Access wrote (their facts checked against the bytes and
// against mdb-schema), from files our writer makes, and from damaged ones.

#include "process_runner.h"
#include "reader_fixture.h"
#include "table_shapes.h"

#include "file/format.h"
#include "jet/database.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Files in this folder are shared by the tests and stay as they are; a test that damages one works
// on a copy.
const std::filesystem::path realdata = VORLANK_REALDATA;

// "name: col, col DESC [flags]" per index, "; " between them.
QString describe(const std::vector<jet::index_def>& indexes)
{
    // One string for the whole list, so that a failed comparison prints both sides in readable
    // form. An index on A that is a primary key gives "PrimaryKey: A [pk unique required]", and
    // one without flags ends in "[]". The order of the indexes counts as well.
    QStringList out;
    for (const auto& x : indexes) {
        QStringList cols, flags;
        // Ascending is the usual case and is left unmarked.
        for (const auto& c : x.columns)
            cols << QString::fromStdString(c.name) + (c.ascending ? "" : " DESC");
        if (x.primary_key)
            flags << "pk";
        if (x.unique)
            flags << "unique";
        if (x.required)
            flags << "required";
        if (x.ignore_nulls)
            flags << "ignore-nulls";
        if (x.foreign_key)
            flags << "fk";
        if (x.shared)
            flags << "shared";
        out << QString::fromStdString(x.name) + ": " + cols.join(", ") + " [" + flags.join(" ") + "]";
    }
    return out.join("; ");
}

QString describe(const jet::relationship& r)
{
    // The flags have a fixed order and appear only when they apply. Enforcement is the expected
    // case, so its absence is what gets a word.
    QStringList flags;
    if (!r.enforced)
        flags << "not-enforced";
    if (r.one_to_one)
        flags << "one-to-one";
    if (r.cascade_updates)
        flags << "cascade-updates";
    if (r.cascade_deletes)
        flags << "cascade-deletes";
    if (r.cascade_null)
        flags << "cascade-null";
    // Columns are joined in the order given, since the first on one side belongs to the first on
    // the other.
    auto side = [](const std::string& t, const std::vector<std::string>& cols) {
        QStringList c;
        for (const auto& s : cols)
            c << QString::fromStdString(s);
        return QString::fromStdString(t) + "(" + c.join(", ") + ")";
    };
    return QString::fromStdString(r.name) + ": " + side(r.table, r.columns) + " -> "
        + side(r.referenced_table, r.referenced_columns) + " [" + flags.join(" ") + "]";
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void indexes_of_real_files_data();
    void indexes_of_real_files();
    void files_without_indexes_data();
    void files_without_indexes();
    void required_columns_of_real_files();
    void relationships_of_a_written_file();
    void relationships_agree_with_mdb_schema();
    void damaged_index_part_is_an_error_data();
    void damaged_index_part_is_an_error();
    void damaged_relationships_are_an_error();
};

// The expected texts are in the form that describe() gives, with the indexes in the order in which
// the reader returns them.
void TestSchema::indexes_of_real_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");
    // The same tables in Access 97 (Jet 3) and, in the other fixtures'
    // source, Access 2000 (Jet 4); mdb-schema --indexes lists the same.
    QTest::newRow("Jet 3 Table1") << "data-V1997-test.mdb" << "Table1"
                                  << "B: B []; PrimaryKey: A [pk unique required]";
    QTest::newRow("Jet 3 Table2") << "data-V1997-test.mdb" << "Table2"
                                  << "column10: column10 []; column14: column14 []; column75: column75 []; "
                                     "id: column1 []; PrimaryKey: column1 [pk unique required]";
    QTest::newRow("Jet 3 Table3") << "data-V1997-test.mdb" << "Table3" << "id: a []; PrimaryKey: a [pk unique required]";
    QTest::newRow("Jet 3 Table4") << "data-V1997-test.mdb" << "Table4" << "PrimaryKey: data [pk unique required]";
}

// Opens the file in place, as nothing is written.
void TestSchema::indexes_of_real_files()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, expected);
    const auto db = jet::database::open(realdata / file.toStdString());
    QCOMPARE(describe(db.table_indexes(table.toStdString())), expected);
}

// The file column holds a path relative to the folder above realdata, or the word "written", which
// stands for a file made during the test.
void TestSchema::files_without_indexes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::newRow("Access 2000, no index") << "realdata/data-V2000-numeric.mdb" << "test";
    QTest::newRow("our writer") << "written" << "Kunden";
}

void TestSchema::files_without_indexes()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QTemporaryDir dir;
    // For "written" this path names nothing, and the branch below replaces it before it is used.
    std::filesystem::path path = realdata.parent_path() / file.toStdString();
    if (file == "written") {
        path = dir.filePath("related.mdb").toStdString();
        test_support::write_shape(path, test_support::related_tables_shape());
    }
    const auto db = jet::database::open(path);
    QVERIFY(db.table_indexes(table.toStdString()).empty());
    const auto required = db.required_columns(table.toStdString());
    // The sizes are compared first because none_of is also true for an empty list, so a reader
    // that returned no flags would otherwise pass.
    QCOMPARE(required.size(), db.table_columns(table.toStdString()).size());
    QVERIFY(std::none_of(required.begin(), required.end(), [](bool b) { return b; }));
}

void TestSchema::required_columns_of_real_files()
{
    // Access keeps Required as a column property, not in the column's
    // flags: Table1's columns are all optional and carry the same flags as
    // required ones elsewhere.
    const auto db = jet::database::open(realdata / "data-V1997-test.mdb");
    const auto required = db.required_columns("Table1");
    // Compares the number of columns together with the flags: nine, all false.
    QCOMPARE(required, std::vector<bool>(9, false));
    // An Access 2016 table whose seven columns are all required (its
    // deleted columns' numbers are gone from the definition).
    const auto ace = jet::database::open(realdata / "data-V2016-withdeletedcol.accdb");
    QCOMPARE(ace.required_columns("Table1"), std::vector<bool>(7, true));
    // A table of the same file without required columns. A reader that answered true for the whole
    // file would pass the line above but not this one.
    QCOMPARE(ace.required_columns("~TMPCLP517911"), std::vector<bool>(2, false));
}

// Covers the combinations that matter: cascades on one column, a key of two columns with cascade
// to NULL, and a relationship that is not enforced.
void TestSchema::relationships_of_a_written_file()
{
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("related.mdb").toStdString();
    test_support::write_shape(path, test_support::related_tables_shape());
    const auto db = jet::database::open(path);
    const auto rels = db.relationships();
    QStringList got;
    for (const auto& r : rels)
        got << describe(r);
    // The list stands in parentheses because the macro would take the commas between its braces
    // for separate arguments.
    QCOMPARE(got, (QStringList{
                      "KundenBestellungen: Bestellungen(Kunden-Nr) -> Kunden(Kunden-Nr) [cascade-updates cascade-deletes]",
                      "BestellungenPosten: Posten(Bestellung, Jahr) -> Bestellungen(Nr, Jahr) [cascade-null]",
                      "Hinweis: Posten(Nr) -> Kunden(Kunden-Nr) [not-enforced]"}));
    // A file without MSysRelationships has none.
    const std::filesystem::path plain = dir.filePath("plain.mdb").toStdString();
    // The other case: a file whose one table has nothing to do with relationships gives an empty
    // list and no error.
    test_support::shape s;
    s.tables.push_back({test_support::every_type_table("t"), {}});
    test_support::write_shape(plain, s);
    QVERIFY(jet::database::open(plain).relationships().empty());
}

void TestSchema::relationships_agree_with_mdb_schema()
{
    // The macro is empty when the build found no such tool; the test is then skipped, not failed.
    if (QString(MDB_SCHEMA).isEmpty())
        QSKIP("mdb-schema (mdbtools) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("related.mdb");
    test_support::write_shape(path.toStdString(), test_support::related_tables_shape());
    // Both sides read the same file: the tool's output is searched for lines that are put together
    // from what our reader says.
    const auto r = test_support::run_process(MDB_SCHEMA, {"--relations", path, "mysql"});
    QCOMPARE(r.exit_code, 0);
    // mdbtools gives a statement or comment per column pair, and knows no
    // cascade to NULL.
    const QString out = QString::fromUtf8(r.out);
    const auto rels = jet::database::open(path.toStdString()).relationships();
    QCOMPARE(rels.size(), std::size_t{3});
    int pairs = 0;
    for (const auto& rel : rels) {
        // One expected line for each column pair, so a key of two columns gives two. The counter
        // belongs to the outer scope and adds up over all relationships.
        for (std::size_t k = 0; k < rel.columns.size(); ++k, ++pairs) {
            const QString t = QString::fromStdString(rel.table), c = QString::fromStdString(rel.columns[k]),
                          rt = QString::fromStdString(rel.referenced_table),
                          rc = QString::fromStdString(rel.referenced_columns[k]);
            QString line;
            if (rel.enforced) {
                // The table and the first column appear twice, in the constraint's name and in the
                // statement. Passing the four names in one call keeps a percent sign in a name
                // from being taken for a placeholder.
                line = QString("ALTER TABLE `%1` ADD CONSTRAINT `%1_%2_fk` FOREIGN KEY (`%2`) REFERENCES `%3`(`%4`)")
                           .arg(t, c, rt, rc);
                if (rel.cascade_updates)
                    line += " ON UPDATE CASCADE";
                if (rel.cascade_deletes)
                    line += " ON DELETE CASCADE";
                // The semicolon makes the match exact at the end: if the tool printed a cascade
                // that our reader did not report, the text would go on where the semicolon is
                // expected and the line would not be found.
                line += ";";
            } else {
                line = QString("-- Relationship from `%1` (`%2`) to `%3`(`%4`) does not enforce integrity.")
                           .arg(t, c, rt, rc);
            }
            QVERIFY2(out.contains(line), qPrintable(line + "\nnot in:\n" + out));
        }
    }
    // The pairs are 1 + 2 + 1, and the three that are enforced give the three foreign keys. The
    // second count also shows that the tool lists none that our reader missed.
    QCOMPARE(pairs, 4);
    QCOMPARE(out.count("FOREIGN KEY"), 3);
}

// The number selects a case of the switch in the test, and the message is a part of the error text
// that must come back.
void TestSchema::damaged_index_part_is_an_error_data()
{
    QTest::addColumn<int>("field");  // what is damaged
    QTest::addColumn<QString>("message");
    QTest::newRow("logical index count") << 0 << "indexes, more than it has room for";
    QTest::newRow("index entry count") << 1 << "more than it has room for";
    QTest::newRow("column of an index") << 2 << "which it does not define";
    QTest::newRow("entry of a logical index") << 3 << "has an index on entry";
}

void TestSchema::damaged_index_part_is_an_error()
{
    QFETCH(int, field);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("t.mdb").toStdString();
    // The bytes are changed in this copy.
    std::filesystem::copy_file(realdata / "data-V1997-test.mdb", path);
    // Declared outside the block so that it outlives the database, which is closed before the file
    // is rewritten.
    std::uint32_t page = 0;
    {
        const auto db = jet::database::open(path);
        page = test_support::definition_page(db, "Table1");
    }
    auto bytes = test_support::read_bytes(path);
    const auto& lay = jet::detail::jet3_layout;
    const std::size_t base = page * lay.page_size;
    // Table1: 9 columns named A..I, 2 entries, 2 logical indexes.
    const std::size_t entries = lay.first_real_index + 2 * lay.real_index_size + 9 * lay.column_size + 9 * 2;
    const std::size_t logicals = entries + 2 * lay.index_entry_size;
    // The counts have their low byte first. Case 0 turns 2 into 0xFF00FF, more than 16 million,
    // and case 1 into 0x7F0002, more than 8 million. Case 2 names column 64 in a table of nine,
    // and case 3 names entry 7 where there are two.
    switch (field) {
    case 0: bytes[base + lay.num_idx] = 0xFF; bytes[base + lay.num_idx + 2] = 0xFF; break;
    case 1: bytes[base + lay.num_real_idx + 2] = 0x7F; break;
    case 2: bytes[base + entries + lay.index_columns] = 0x40; break;
    case 3: bytes[base + logicals + lay.logical_index_fields + jet::detail::logical_index_entry] = 7; break;
    }
    test_support::write_bytes(path, bytes);
    try {
        // Opening is inside the try as well, so it does not matter whether the damage is noticed
        // there or when the indexes are read.
        const auto db = jet::database::open(path);
        db.table_indexes("Table1");
        QFAIL("no error");
    } catch (const jet::error& e) {
        QCOMPARE(e.kind(), jet::error_kind::damaged);
        QVERIFY2(QString(e.what()).contains(message), e.what());
    }
}

void TestSchema::damaged_relationships_are_an_error()
{
    // MSysRelationships without its columns is no relationship table.
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("t.mdb").toStdString();
    test_support::shape s;
    // The name is right, but the only column is one of several the reader needs. A missing table
    // means no relationships; a table that is there but lacks a column must be an error and not an
    // empty list.
    s.tables.push_back({{"MSysRelationships", {{"szObject", jet::column_type::text, 64}}}, {{std::string("x")}}});
    test_support::write_shape(path, s);
    try {
        jet::database::open(path).relationships();
        QFAIL("no error");
    } catch (const jet::error& e) {
        QCOMPARE(e.kind(), jet::error_kind::damaged);
        QVERIFY2(QString(e.what()).contains("MSysRelationships has no column \"szRelationship\""), e.what());
    }
}

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
