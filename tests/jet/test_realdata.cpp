// Files that Access wrote (tests/fixtures/realdata): each opens as its
// format, every table of it, system ones too, reads to the end, and the cells
// that a reader gets wrong when it places columns by their type rather than
// by their flags read as mdb-reader reads them (checked against the bytes).
#include "jet/database.h"
#include "jet/value_text.h"

#include <QtTest>

#include <filesystem>
#include <string>

// Qt Test stores row values as variants, so both enums must be known as metatypes before addColumn
// and QFETCH can use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(jet::file_format)
Q_DECLARE_METATYPE(jet::column_type)

namespace {

std::filesystem::path fixture(const QString& name)
{
    return std::filesystem::path(REALDATA_DIR) / name.toStdString();
}

// The cell as jetdb writes it in CSV (NULL as "NULL").
QString cell_text(const jet::value_view& v)
{
    // NULL is handled before any conversion, so a missing value differs from an empty text in the
    // comparisons. A text cell holding the word NULL would read the same.
    if (v.null)
        return QStringLiteral("NULL");
    std::string s;
    jet::append_text(s, v);
    return QString::fromStdString(s);
}

} // namespace

// Two kinds of test share the fixtures: one sweeps whole files and compares the cursor with the
// batch reader, the other pins single cells to known values. The sweep alone would miss an error
// that both readers make.
class TestRealdata : public QObject {
    Q_OBJECT

private slots:
    void every_table_reads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<jet::file_format>("format");
        // user_tables is what table_names() returns by default, all_tables what it returns when
        // asked for system tables too. In the Jet 3 file that is 4 of 10, leaving six system
        // tables.
        QTest::addColumn<int>("user_tables");
        QTest::addColumn<int>("all_tables");
        QTest::newRow("Jet 3") << "creation-date-data-V1997.mdb" << jet::file_format::jet3 << 4 << 10;
        QTest::newRow("Jet 4") << "creation-date-data-V2000.mdb" << jet::file_format::jet4 << 1 << 11;
        QTest::newRow("ACE 14") << "data-V2010-test.accdb" << jet::file_format::ace14 << 4 << 25;
        QTest::newRow("ACE 16, Large Number") << "data-V2016-bigint.accdb" << jet::file_format::ace16 << 1 << 23;
        // The expected format comes from the file, not from its name: this one says V2016 and is
        // still ACE 12.
        QTest::newRow("ACE 12, attachments") << "data-V2016-attachments.accdb" << jet::file_format::ace12 << 1 << 24;
        // Column numbers past the count of columns left; MSysAccessStorage
        // holds 23 rows and counts 2.
        QTest::newRow("ACE 12, a deleted column") << "data-V2016-withdeletedcol.accdb" << jet::file_format::ace12 << 3
                                                  << 25;
    }

    // No table of a sound file is called damaged, whichever way it is read.
    void every_table_reads()
    {
        QFETCH(QString, file);
        QFETCH(jet::file_format, format);
        QFETCH(int, user_tables);
        QFETCH(int, all_tables);
        // An error thrown while opening or reading becomes a test failure that carries its
        // message.
        try {
            const auto db = jet::database::open(fixture(file));
            QCOMPARE(db.format(), format);
            QCOMPARE(static_cast<int>(db.table_names().size()), user_tables);
            const auto names = db.table_names(true);
            QCOMPARE(static_cast<int>(names.size()), all_tables);
            // The list includes the system tables. A table without rows passes when both readers
            // report none.
            for (const auto& name : names) {
                auto cursor = db.open_table(name);
                std::size_t rows = 0;
                std::string by_cursor;
                // The cursor must be advanced before the first row can be read, and false from
                // next() ends the table.
                while (cursor.next()) {
                    ++rows;
                    for (std::size_t c = 0; c < cursor.columns().size(); ++c)
                        jet::append_text(by_cursor, cursor.value(c));
                }
                // The same table is read again in one piece, and its row count is compared first,
                // so lost or extra rows are reported as such before any cell is compared.
                const jet::table_data t = db.read_table(name);
                QCOMPARE(t.row_count(), rows);
                std::string by_batch;
                for (std::size_t r = 0; r < t.row_count(); ++r)
                    for (std::size_t c = 0; c < t.columns().size(); ++c)
                        jet::append_text(by_batch, t.value(r, c));
                // Both strings are built row by row and column by column in the same order, so
                // they can be compared whole. The table's name is the failure message.
                QVERIFY2(by_cursor == by_batch, name.c_str());
            }
        } catch (const jet::error& e) {
            QFAIL(e.what());
        }
    }

    void cells_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        // Rows count from zero, in the order the table is read.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<jet::column_type>("type");
        QTest::addColumn<QString>("expected");
        using t = jet::column_type;
        // A Long without the fixed flag, among the variable-length columns.
        QTest::newRow("Jet 3, MSysModules2.Type") << "creation-date-data-V1997.mdb" << "MSysModules2" << 0 << "Type"
                                                  << t::long_integer << "2";
        QTest::newRow("Jet 3, MSysModules2.Flags") << "creation-date-data-V1997.mdb" << "MSysModules2" << 0 << "Flags"
                                                   << t::long_integer << "2";
        QTest::newRow("Jet 4, MSysNavPaneObjectIDs.Type") << "creation-date-data-V2000.mdb" << "MSysNavPaneObjectIDs"
                                                          << 0 << "Type" << t::long_integer << "1";
        QTest::newRow("Jet 4, MSysNavPaneObjectIDs.Id") << "creation-date-data-V2000.mdb" << "MSysNavPaneObjectIDs"
                                                        << 1 << "Id" << t::long_integer << "3";
        // The text column is checked in the same row as Id above, so a misplaced number and a
        // misplaced string show up separately.
        QTest::newRow("Jet 4, MSysNavPaneObjectIDs.Name") << "creation-date-data-V2000.mdb" << "MSysNavPaneObjectIDs"
                                                          << 1 << "Name" << t::text << "MSysACEs";
        QTest::newRow("ACE, MSysNavPaneGroups.Id") << "data-V2016-bigint.accdb" << "MSysNavPaneGroups" << 2 << "Id"
                                                   << t::long_integer << "3";
        QTest::newRow("ACE, MSysNavPaneGroups.GroupCategoryID") << "data-V2016-bigint.accdb" << "MSysNavPaneGroups" << 2
                                                                << "GroupCategoryID" << t::long_integer << "2";
        // The row that gives Id 3 and GroupCategoryID 2 above has no Name, so a null must be
        // recognised next to columns that hold values.
        QTest::newRow("ACE, MSysNavPaneGroups.Name NULL") << "data-V2016-bigint.accdb" << "MSysNavPaneGroups" << 2
                                                          << "Name" << t::text << "NULL";
        QTest::newRow("ACE, Large Number") << "data-V2016-bigint.accdb" << "Table" << 0 << "Numeric" << t::big_int << "42";
        QTest::newRow("ACE, user text") << "data-V2010-test.accdb" << "Table1" << 1 << "B" << t::text << "hijklmnop";
        QTest::newRow("ACE, user Long") << "data-V2010-test.accdb" << "Table1" << 1 << "E" << t::long_integer
                                        << "333333333";
        // A date without a time of day is still written with its midnight.
        QTest::newRow("ACE, user Date/Time") << "data-V2010-test.accdb" << "Table1" << 1 << "G" << t::date_time
                                             << "1974-09-21 00:00:00";
        // Currency is written with four decimals, trailing zeros included.
        QTest::newRow("ACE, user Currency") << "data-V2010-test.accdb" << "Table1" << 1 << "H" << t::currency << "3.5000";
        // The cell of an attachment column reads as a number, the key, and not as the attachments
        // themselves.
        QTest::newRow("ACE, complex key") << "data-V2016-attachments.accdb" << "Table1" << 2 << "Attachments"
                                          << t::complex << "3";
        QTest::newRow("ACE, MSysComplexColumns.ComplexID") << "data-V2016-attachments.accdb" << "MSysComplexColumns" << 1
                                                           << "ComplexID" << t::long_integer << "2";
    }

    void cells()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(jet::column_type, type);
        QFETCH(QString, expected);
        const auto db = jet::database::open(fixture(file));
        const jet::table_data t = db.read_table(table.toStdString());
        // The row is checked before use, so a table that reads too short fails here instead of
        // being indexed past its end.
        QVERIFY(static_cast<std::size_t>(row) < t.row_count());
        // The column is found by name. If there is none, c ends equal to the number of columns,
        // which the next check catches.
        std::size_t c = 0;
        while (c < t.columns().size() && t.columns()[c].name != column.toStdString())
            ++c;
        QVERIFY2(c < t.columns().size(), qPrintable(column));
        // The type is compared as well as the text, since a Long and a complex key both read as
        // "3".
        QCOMPARE(t.columns()[c].type, type);
        QCOMPARE(cell_text(t.value(static_cast<std::size_t>(row), c)), expected);
        // The cursor reads the cell the same way.
        auto cursor = db.open_table(table.toStdString());
        // Reaching row 2 takes three calls of next(), as the first call leads to row 0.
        for (int r = 0; r <= row; ++r)
            QVERIFY(cursor.next());
        // The index found in the batch result is used for the cursor too, so both must list the
        // columns in the same order.
        QCOMPARE(cell_text(cursor.value(c)), expected);
    }
};

// No window system is needed here either, and the moc file has to follow the class it describes.
QTEST_GUILESS_MAIN(TestRealdata)
#include "test_realdata.moc"
