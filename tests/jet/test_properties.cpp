// The properties of tables and columns (MSysObjects.LvProp) as the engine
// reads them: from files that Access wrote (checked against the bytes and
// mdb-prop), from files our writer makes in every format, and from a
// damaged blob.

#include "reader_fixture.h"
#include "table_shapes.h"

#include "jet/database.h"
#include "jet/value_text.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads table and column properties through jet::database and compares them as text. The files
// come from three places: samples under the realdata directory, files that write_shape makes in a
// temporary directory, and such a file with a few bytes of its property blob overwritten. Column
// properties are addressed by the column's position in table_columns, so the tests compare the two
// counts before they rely on positions. text_of turns a property, or its absence, into a string
// that the comparisons can print.
const std::filesystem::path realdata = VORLANK_REALDATA;

// A null pointer, which is how find reports an absent property, becomes "(none)", so a table row
// can expect absence like any other value.
QString text_of(const jet::property* p)
{
    if (!p)
        return "(none)";
    const jet::value_view v = p->value();
    // The buffer gets the upper limit of the text's size. format_value returns the end of what it
    // wrote, and the difference to the start cuts off the unused rest.
    std::string buf(jet::text_size_limit(v), '\0');
    return QString::fromUtf8(buf.data(), static_cast<int>(jet::format_value(buf.data(), v) - buf.data()));
}

// Matches the name exactly, case included. Without a match it returns the number of columns, one
// past the last valid index.
std::size_t column_index(const jet::database& db, const std::string& table, const std::string& column)
{
    const auto cols = db.table_columns(table);
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name == column)
            return i;
    return cols.size();
}

} // namespace

class TestProperties : public QObject {
    Q_OBJECT

private slots:
    void real_files_data();
    void real_files();
    void written_properties_read_back_data();
    void written_properties_read_back();
    void files_without_properties();
    void the_table_handle_has_them();
    void damaged_blob_is_an_error_data();
    void damaged_blob_is_an_error();
};

void TestProperties::real_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");  // empty: the table's own
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // As mdb-prop reads them.
    QTest::newRow("Jet 3 default, a function") << "data-V1997-test.mdb" << "Table4" << "data" << "DefaultValue"
                                                << "GenGUID()";
    QTest::newRow("Jet 3 format") << "data-V1997-test.mdb" << "Table1" << "H" << "Format"
                                  << "$#,##0.00;($#,##0.00)";
    QTest::newRow("ACE a column's GUID") << "data-V2010-test.accdb" << "Table1" << "A" << "GUID"
                                           << "{E9EDD90C-CE55-4151-ABE1-A1ACE1007515}";
    QTest::newRow("Jet 3 the table's own") << "data-V1997-test.mdb" << "Table1" << "" << "DefaultView" << "2";
    QTest::newRow("Jet 3 Required") << "data-V1997-test.mdb" << "Table1" << "A" << "Required" << "0";
    QTest::newRow("ACE Required") << "data-V2016-withdeletedcol.accdb" << "Table1" << "col2" << "Required" << "1";
    QTest::newRow("ACE ResultType") << "data-V2016-withdeletedcol.accdb" << "Table1" << "col2" << "ResultType" << "0";
    QTest::newRow("ACE text") << "data-V2010-test.accdb" << "Table1" << "I" << "Format"
                                                     << "Yes/No";
    // Expects no property at all, which text_of spells "(none)".
    QTest::newRow("no such property") << "data-V2010-test.accdb" << "Table1" << "A" << "Caption" << "(none)";
}

void TestProperties::real_files()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const auto db = jet::database::open(realdata / file.toStdString());
    const jet::table_properties props = db.table_properties(table.toStdString());
    // There must be one property list per column, or the position found by column_index would pick
    // the wrong list.
    QCOMPARE(props.columns.size(), db.table_columns(table.toStdString()).size());
    // An empty column name asks for the table's own property: the DefaultView row takes the first
    // branch, the Required rows the second.
    const jet::property* p = column.isEmpty()
        ? props.find(name.toStdString())
        : props.find(column_index(db, table.toStdString(), column.toStdString()), name.toStdString());
    QCOMPARE(text_of(p), expected);
}

void TestProperties::written_properties_read_back_data()
{
    // Passing the format as an int spares declaring a metatype for the enum in this file.
    QTest::addColumn<int>("format");
    QTest::newRow("Jet 3") << static_cast<int>(jet::file_format::jet3);
    QTest::newRow("Jet 4") << static_cast<int>(jet::file_format::jet4);
    QTest::newRow("ACE") << static_cast<int>(jet::file_format::ace12);
}

void TestProperties::written_properties_read_back()
{
    QFETCH(int, format);
    QTemporaryDir dir;
    // The name stays rules.mdb for ACE too; the format comes from the shape, not from the
    // extension.
    const std::filesystem::path path = dir.filePath("rules.mdb").toStdString();
    const test_support::shape s = test_support::rules_shape(static_cast<jet::file_format>(format));
    test_support::write_shape(path, s);
    const auto db = jet::database::open(path);
    const jet::table_def& def = s.tables[0].def;
    const jet::table_properties props = db.table_properties(def.name);
    // Puts both lists into one string, as name=text/type, with a bar between them. One property a
    // with text x and type 3 gives "a=x/3 | a=x/3" when it was read back, and "a=x/3 |" when it
    // was lost. Order and types count as well.
    const auto same = [](const std::vector<jet::property>& written, const std::vector<jet::property>& read) {
        QStringList out;
        for (const auto& p : written)
            out << QString::fromStdString(p.name) + "=" + text_of(&p) + "/" + QString::number(int(p.type));
        out << "|";
        for (const auto& p : read)
            out << QString::fromStdString(p.name) + "=" + text_of(&p) + "/" + QString::number(int(p.type));
        return out.join(" ");
    };
    // The expected string is the written list on both sides of the bar, so a failure prints what
    // was written next to what was read.
    const auto pair = [&](const std::vector<jet::property>& w) { return same(w, w); };
    QCOMPARE(same(def.properties, props.table), pair(def.properties));
    // A failed QCOMPARE leaves the function, so the loop below can't index past props.columns.
    QCOMPARE(props.columns.size(), def.columns.size());
    for (std::size_t c = 0; c < def.columns.size(); ++c)
        QCOMPARE(same(def.columns[c].properties, props.columns[c]), pair(def.columns[c].properties));
    // Required comes from the same properties.
    QCOMPARE(db.required_columns(def.name), (std::vector<bool>{false, true, false, false, false, false, false, false,
                                                               false}));
    // The first column is numbered automatically and yet not in the required list above, so the
    // two answers must stay apart.
    QVERIFY(db.table_columns(def.name)[0].auto_number);
    QVERIFY(!db.table_columns(def.name)[1].auto_number);
}

void TestProperties::files_without_properties()
{
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("plain.mdb").toStdString();
    test_support::write_shape(path, test_support::related_tables_shape());
    const auto db = jet::database::open(path);
    // A table without properties is no error: it gives an empty list for itself and one for each
    // of its two columns.
    const jet::table_properties props = db.table_properties("Kunden");
    QVERIFY(props.table.empty());
    QCOMPARE(props.columns.size(), std::size_t{2});
    QVERIFY(props.columns[0].empty() && props.columns[1].empty());
}

void TestProperties::the_table_handle_has_them()
{
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("rules.mdb").toStdString();
    test_support::write_shape(path, test_support::rules_shape());
    const auto db = jet::database::open(path);
    // The lower-case "regeln" here and "validationrule" below check that names are found whatever
    // their case.
    const jet::table t = db.table("regeln");
    const jet::table_properties& props = t.properties();
    QCOMPARE(text_of(props.find("Description")), QString("Bestellungen mit Regeln"));
    // The cast makes the column's index fit the find overload that takes a position and a name.
    QCOMPARE(text_of(props.find(static_cast<std::size_t>(t.find_column("Menge")), "validationrule")),
             QString(">0 And <=1000"));
    // Read once and kept: a copy of the handle shares them.
    const jet::table copy = t;
    // Compares addresses, not contents: the copy must return the very same object.
    QCOMPARE(&copy.properties(), &props);
    QCOMPARE(t.required_columns(), db.required_columns("Regeln"));
}

void TestProperties::damaged_blob_is_an_error_data()
{
    QTest::addColumn<int>("patch");  // what to break in the blob
    QTest::newRow("signature") << 0;
    QTest::newRow("a block's length") << 1;
    QTest::newRow("a property's name number") << 2;
}

void TestProperties::damaged_blob_is_an_error()
{
    QFETCH(int, patch);
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("rules.mdb").toStdString();
    test_support::write_shape(path, test_support::rules_shape());
    // The file is patched as raw bytes, so the writer has to be done with it first. The patches
    // overwrite in place and leave every offset as it was.
    auto bytes = test_support::read_bytes(path);
    // The blob lies inline in the catalog row: find its signature.
    const std::string magic("MR2\0", 4);
    const auto it = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end());
    QVERIFY(it != bytes.end());
    const std::size_t at = static_cast<std::size_t>(it - bytes.begin());
    if (patch == 0)
        bytes[at] = 'X';
    else if (patch == 1)
        test_support::put32(bytes, at + 4, 0x7FFFFFFF);
    else {
        // The names block, then the table's block: its name part, then its
        // first property, whose name number is at 4.
        const std::size_t names = at + 4 + test_support::get32(bytes, at + 4);
        // Skips the block's 4-byte length and 2-byte type to its name part, whose length again
        // counts itself. From 1052 with a name part of 12, the first property is at 1052 + 6 + 12
        // = 1070.
        const std::size_t first = names + 6 + test_support::get32(bytes, names + 6);
        // No name has the number 999, so the property can't be given one.
        test_support::put16(bytes, first + 4, 999);
    }
    test_support::write_bytes(path, bytes);
    // Opening stands outside the try: the damage must show when the properties are asked for, not
    // before.
    const auto db = jet::database::open(path);
    try {
        db.table_properties("Regeln");
        QFAIL("damaged properties were read");
    } catch (const jet::error& e) {
        QCOMPARE(e.kind(), jet::error_kind::damaged);
        QVERIFY2(QString(e.what()).contains("properties of table \"Regeln\""), e.what());
    }
    // The required flags are taken from the same blob, so they must fail too rather than report
    // every column as optional.
    QVERIFY_THROWS_EXCEPTION(jet::error, db.required_columns("Regeln"));
}

QTEST_GUILESS_MAIN(TestProperties)
#include "test_properties.moc"
