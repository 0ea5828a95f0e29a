// The writer's refusals, its file handling and the header it writes, with
// mdbtools to read what it wrote. tests/mdbtools checks every shape of
// database against mdbtools.

#include "csv_reader.h"
#include "files.h"
#include "process_runner.h"
#include "table_shapes.h"

#include "jet/demo.h"
#include "jet/writer.h"

#include "file/format.h"
#include "file/crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <bit>
#include <cmath>

using namespace jet;
using test_support::decimal_column;
using test_support::entries;
using test_support::read_all;
using test_support::repeat;
using test_support::run_process;

namespace {

// mdb-export's CSV as rows of texts.
QList<QStringList> parse_csv(const QByteArray& bytes)
{
    QList<QStringList> rows;
    // The shared parser has the same name, hence the full qualification. The header line comes out
    // as row 0, so the data starts at row 1.
    for (const auto& r : test_support::parse_csv(bytes.toStdString()).rows) {
        QStringList fields;
        for (const auto& f : r)
            fields << QString::fromStdString(f.text);
        rows << fields;
    }
    return rows;
}

QStringList lines(const QByteArray& out)
{
    // Empty parts are dropped, or the newline at the end of the output would add an empty last
    // line.
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestWriter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other tests, and a skip here skips them all. A path that is
    // empty or ends in NOTFOUND is what CMake leaves when it did not find a program.
    void initTestCase()
    {
        for (const char* tool : {MDB_EXPORT, MDB_VER, MDB_TABLES, MDB_SCHEMA, MDB_COUNT})
            if (QString(tool).isEmpty() || QString(tool).endsWith("NOTFOUND"))
                QSKIP("mdbtools is not installed; the test command installs it");
    }

    // Page 0 as Jet keeps it: the header region RC4'd under the fixed key,
    // the password masked with the creation date's day number.
    void password_in_the_header_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("jet3");
        // Without a password the field is not left blank: it still holds the mask.
        QTest::newRow("none") << QString() << false;
        QTest::newRow("ascii") << QString("Geheimnis") << false;
        // Twenty characters of two bytes fill the 40-byte field to the end, with no padding after
        // them.
        QTest::newRow("twenty characters") << QString("abcdefghijklmnopqrst") << false;
        // The first two characters have a high byte other than zero in UTF-16, which the ASCII
        // rows never try.
        QTest::newRow("non-Latin") << QString::fromUtf8("\xe5\xaf\x86\xe7\xa0\x81pw") << false;
        QTest::newRow("Jet 3") << QString("secret") << true;
    }

    void password_in_the_header()
    {
        QFETCH(QString, password);
        QFETCH(bool, jet3);
        QTemporaryDir dir;
        const QString file = dir.filePath("pw.mdb");
        create_options o;
        o.password = password.toStdString();
        o.format = jet3 ? file_format::jet3 : file_format::jet4;
        // Now, in Jet's count of days: 1970-01-01 is day 25569 after 1899-12-30. The clock is read
        // in whole seconds, so a second is taken off here and added to the later reading. Both are
        // UTC, so the creation date is held to be UTC too.
        const double before = 25569.0 + static_cast<double>(QDateTime::currentSecsSinceEpoch() - 1) / 86400.0;
        {
            // The block ends the writer's life before the file is read back.
            database_writer w(file.toStdString(), o);
            const auto t = w.add_table({"T_MSG", {{"id", column_type::long_integer}}});
            for (std::int64_t i = 0; i < 24; ++i)
                w.add_row(t, std::vector<cell>{i});
            w.finish();
        }
        const double after = 25569.0 + static_cast<double>(QDateTime::currentSecsSinceEpoch() + 1) / 86400.0;

        // The first page is 2048 bytes long in Jet 3 and 4096 in Jet 4.
        QByteArray page = read_all(file).left(jet3 ? 2048 : 4096);
        QCOMPARE(page.size(), jet3 ? 2048 : 4096);
        auto* p = reinterpret_cast<std::uint8_t*>(page.data());
        QCOMPARE(QByteArray(page.constData() + 4, 15), QByteArray("Standard Jet DB"));
        // The byte that tells the formats apart: 0 for Jet 3, 1 for Jet 4.
        QCOMPARE(p[0x14], std::uint8_t(jet3 ? 0 : 1));
        // RC4 XORs the data with a key stream, so applying it a second time with the same key
        // gives back the plain bytes. The page is changed in place, and the checks below read the
        // plain header.
        detail::crypto::rc4_apply(detail::header_rc4_key,
                                  std::span<std::uint8_t>(p + detail::header_offset,
                                                          jet3 ? detail::jet3_header_length : detail::jet4_header_length));
        QCOMPARE(QByteArray(page.constData() + detail::database_key_offset, 4), QByteArray(4, 0));
        QByteArray stored;
        if (jet3) {
            // Jet 3 keeps one byte per character, filled up with zeros to 20, and puts no mask
            // over them.
            stored = QByteArray(page.constData() + detail::password_offset, 20);
            QCOMPARE(stored, password.toLatin1().leftJustified(20, '\0'));
        } else {
            // Puts the eight bytes together from the last to the first, as the date is stored low
            // byte first. This works whatever the alignment or the byte order of the machine.
            std::uint64_t bits = 0;
            for (int i = 7; i >= 0; --i)
                bits = bits << 8 | p[detail::jet4_creation_date_offset + static_cast<std::size_t>(i)];
            const double created = std::bit_cast<double>(bits);
            QVERIFY2(created >= before && created <= after, qPrintable(QString::number(created, 'f', 6)));
            // The mask uses whole days, so the time of day is cut off: 45291.75 gives 45291, or
            // 0xB0EB.
            const auto day = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
            QByteArray expected(40, '\0');
            // UTF-16 with the low byte first: character i takes bytes 2i and 2i + 1. What the
            // password does not fill stays zero.
            for (qsizetype i = 0; i < password.size(); ++i) {
                expected[2 * i] = static_cast<char>(password[i].unicode() & 0xFF);
                expected[2 * i + 1] = static_cast<char>(password[i].unicode() >> 8);
            }
            // The four bytes of the day number, lowest first, are repeated over the field. On day
            // 0xB0EB the mask is EB B0 00 00, so the G of the password, 47 00, is stored as AC B0.
            for (int i = 0; i < 40; ++i)
                expected[i] = static_cast<char>(expected[i] ^ static_cast<char>(day >> (8 * (i % 4))));
            QCOMPARE(QByteArray(page.constData() + detail::password_offset, 40), expected);
        }
        // mdbtools does not ask for the password, so it still reads the rows.
        QCOMPARE(QString::fromUtf8(run_process(MDB_COUNT, {file, "T_MSG"}).out).trimmed(), QString("24"));
    }

    void never_replaces_a_file_unasked_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("appears_while_writing");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("exists") << false << false << false;
        QTest::newRow("exists, overwrite") << true << false << true;
        QTest::newRow("appears while writing") << false << true << false;
        // With overwrite set it makes no difference when the other file turned up.
        QTest::newRow("appears while writing, overwrite") << true << true << true;
    }

    // Puts a file in the way either before the writer starts or just before it finishes, and looks
    // at what is left in the folder afterwards.
    void never_replaces_a_file_unasked()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, appears_while_writing);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString file = dir.filePath("there.mdb");
        const QByteArray original = "not a database, and it must stay";
        const auto put_original = [&] {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(original);
        };
        if (!appears_while_writing)
            put_original();
        create_options o;
        o.overwrite = overwrite;
        QString message;
        // The try covers everything from opening to finish(), so the refusal may come at any step;
        // the message and the file left behind are what count.
        try {
            database_writer w(file.toStdString(), o);
            const auto t = w.add_table({"T", {{"id", column_type::long_integer}}});
            w.add_row(t, std::vector<cell>{std::int64_t{7}});
            // The writer has been opened and has taken a row by now, so a check made only at the
            // start would miss this file.
            if (appears_while_writing)
                put_original();
            w.finish();
        } catch (const error& e) {
            message = QString::fromUtf8(e.what());
        }
        if (replaced) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            // mdbtools reads the new table, so the old bytes are gone and the file is complete.
            QCOMPARE(QString::fromUtf8(run_process(MDB_EXPORT, {file, "T"}).out), QString("id\n7\n"));
        } else {
            QVERIFY2(message.contains(file) && message.contains("file exists"), qPrintable(message));
            // The refusal must leave the bytes as they were, not just a file of that name.
            QCOMPARE(read_all(file), original);
        }
        // One entry and no other: no temporary file may remain, whether the writer succeeded or
        // refused.
        QCOMPARE(entries(dir.path()), QStringList{"there.mdb"});
    }

    void replaces_only_a_regular_file_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << false << "is not a regular file";
        QTest::newRow("symbolic link to a file") << true << "is a symbolic link";
    }

    void replaces_only_a_regular_file()
    {
        QFETCH(bool, link);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath("there.mdb");
        const QString target = dir.filePath("target");
        // The link leads to a regular file, so the refusal can only be about the link itself.
        if (link) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept");
            f.close();
            QVERIFY(QFile::link(target, file));
        } else {
            // Opening a FIFO for writing waits for a reader, and there is none here. A writer that
            // opened the path before looking at its type would hang this test.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }
        create_options o;
        // Without overwrite the writer would refuse because the path exists, and its type would
        // never matter.
        o.overwrite = true;
        try {
            // The constructor itself must refuse, since no other call follows.
            database_writer w(file.toStdString(), o);
            QFAIL("no error");
        } catch (const error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), file + ": " + reason);
            QCOMPARE(e.kind(), jet::error_kind::not_a_file);
            QCOMPARE(QString::fromStdString(e.details().path), file);
        }
        // The path is still what it was: a link in one case, not a link in the other.
        QCOMPARE(QFileInfo(file).isSymLink(), link);
        if (link)
            QCOMPARE(read_all(target), QByteArray("kept"));
        // The System filter is needed for the FIFO, which Qt otherwise leaves out, and Hidden for
        // temporary files that start with a dot. The link and its target make two entries, the
        // FIFO one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 link ? 2 : 1);
    }

    void leaves_nothing_behind_on_failure_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("never finished") << 0;
        QTest::newRow("finish after a moved-from writer") << 1;
        QTest::newRow("a rejected row, then abandoned") << 2;
        QTest::newRow("folder missing") << 3;
        QTest::newRow("target is a folder") << 4;
    }

    // Each number stops the writer in another way. The writer is local to the try block, so its
    // destructor has run by the time the folder is listed.
    void leaves_nothing_behind_on_failure()
    {
        QFETCH(int, failure);
        QTemporaryDir dir;
        QString file = dir.filePath("gone.mdb");
        QStringList expected_entries;
        QString message;
        try {
            if (failure == 3)
                file = dir.filePath("missing/gone.mdb");
            // A folder already has the target's name. It is expected to be there afterwards too,
            // so it goes into the list.
            if (failure == 4) {
                QVERIFY(QDir(dir.path()).mkdir("gone.mdb"));
                expected_entries << "gone.mdb";
            }
            create_options o;
            // With overwrite set, the folder cannot be refused merely for being there; the failure
            // has to come from its being a folder.
            o.overwrite = failure == 4;
            database_writer w(file.toStdString(), o);
            const auto t = w.add_table({"T", {{"m", column_type::memo}}});
            // 50 values of 11000 bytes each, about 550000 bytes in all. That is far more than one
            // page, so there is something to clean up.
            for (int i = 0; i < 50; ++i)
                w.add_row(t, std::vector<cell>{repeat("long value ", 1000)});
            if (failure == 1) {
                // The state moves to other, which goes out of scope unfinished, while finish() on
                // the emptied w must raise an error.
                database_writer other = std::move(w);
                w.finish();
            }
            // An integer for a Memo column is refused; the exception then leaves the block with
            // the writer unfinished.
            if (failure == 2)
                w.add_row(t, std::vector<cell>{std::int64_t{1}});
        } catch (const error& e) {
            message = QString::fromUtf8(e.what());
        }
        // A writer that is simply dropped raises no error, so case 0 has no message to check.
        if (failure != 0)
            QVERIFY2(!message.isEmpty(), "expected an error");
        QCOMPARE(entries(dir.path()), expected_entries);
        if (failure == 4)
            QVERIFY(QFileInfo(file).isDir());
    }

    void rejects_what_does_not_fit_data()
    {
        // The two numbers are positions: column in the table the test creates, value in its list
        // of bad values. One value can serve several columns, as 2.5 does for Long, Memo and
        // Decimal.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        // Columns: 0 id Long, 1 msg Text 255, 2 b Byte, 3 i Integer, 4 f Boolean,
        // 5 raw Binary 10, 6 g Replication ID, 7 s Single, 8 m Memo, 9 d Decimal 6,2.
        QTest::newRow("text too long") << 1 << 0 << "text value of 300 characters does not fit column msg (Text 255)";
        QTest::newRow("text into Long") << 0 << 1 << "column id (Long Integer) of table T_MSG takes an integer, not a string";
        QTest::newRow("real into Long") << 0 << 2 << "takes an integer, not a real number";
        QTest::newRow("integer into Text") << 1 << 3 << "column msg (Text 255) of table T_MSG takes text, not an integer";
        QTest::newRow("Long overflow") << 0 << 4 << "value 2147483648 does not fit column id (Long Integer)";
        QTest::newRow("Byte overflow") << 2 << 5 << "value 256 does not fit column b (Byte)";
        QTest::newRow("Byte negative") << 2 << 6 << "value -1 does not fit column b (Byte)";
        QTest::newRow("Integer overflow") << 3 << 7 << "value 32768 does not fit column i (Integer)";
        QTest::newRow("Boolean 2") << 4 << 8 << "value 2 does not fit column f (Boolean)";
        QTest::newRow("Binary too long") << 5 << 9 << "binary value of 11 bytes does not fit column raw (Binary 10)";
        QTest::newRow("GUID of 15 bytes") << 6 << 10 << "takes 16 bytes, not 15";
        // 1e39 is a valid double but lies beyond the largest Single, about 3.4e38.
        QTest::newRow("Single overflow") << 7 << 11 << "does not fit column s (Single)";
        // The byte C3 opens a sequence of two, and 28 cannot be its second byte.
        QTest::newRow("malformed UTF-8") << 1 << 12 << "text for column msg is not valid UTF-8";
        QTest::newRow("real into Memo") << 8 << 2 << "column m (Memo) of table T_MSG takes text, not a real number";
        QTest::newRow("Decimal: too many decimals") << 9 << 13 << "\"1.234\" does not fit column d (Decimal 6,2) of table T_MSG: more than 2 digits after the point";
        // The value is -00012345.6. Leading zeros aside, it has five digits before the point, and
        // a Decimal 6,2 has room for four.
        QTest::newRow("Decimal: too many digits") << 9 << 14 << "more than 6 digits";
        // An integer is taken for a Decimal, but 32768 also has five digits where 9999.99 is the
        // limit.
        QTest::newRow("Decimal: integer too big") << 9 << 7 << "\"32768\" does not fit column d (Decimal 6,2)";
        QTest::newRow("Decimal: not a number") << 9 << 15 << "not a decimal number";
        QTest::newRow("Decimal: a real number") << 9 << 2 << "takes decimal text or an integer, not a real number";
    }

    void rejects_what_does_not_fit()
    {
        QFETCH(int, column);
        QFETCH(int, value);
        QFETCH(QString, message);
        // The test data picks from this list by position, so a new value belongs at the end; one
        // put in between would shift the numbers of those after it.
        const std::vector<cell> bad = {repeat("x", 300),
                                       std::string("1"),
                                       2.5,
                                       std::int64_t{1},
                                       std::int64_t{2147483648LL},
                                       std::int64_t{256},
                                       std::int64_t{-1},
                                       std::int64_t{32768},
                                       std::int64_t{2},
                                       std::string(11, 'r'),
                                       std::string(15, 'g'),
                                       1e39,
                                       std::string("\xc3\x28"),
                                       std::string("1.234"),
                                       std::string("-00012345.6"),
                                       std::string("1.2.3")};
        QTemporaryDir dir;
        const QString file = dir.filePath("fit.mdb");
        database_writer w(file.toStdString());
        const auto t = w.add_table({"T_MSG",
                                    {{"id", column_type::long_integer},
                                     {"msg", column_type::text, 255},
                                     {"b", column_type::byte},
                                     {"i", column_type::integer},
                                     {"f", column_type::boolean},
                                     {"raw", column_type::binary, 10},
                                     {"g", column_type::replication_id},
                                     {"s", column_type::single_float},
                                     {"m", column_type::memo},
                                     decimal_column("d", 6, 2)}});
        // A row that is taken, with several values right at their limits: 255 for Byte, -32768 for
        // Integer, 10 bytes for Binary 10 and -9999.99 for Decimal 6,2.
        const std::vector<cell> good = {std::int64_t{1}, std::string("ok"), std::int64_t{255},
                                        std::int64_t{-32768}, std::int64_t{1}, std::string(10, 'r'),
                                        std::string(16, 'g'), 3.0e38, repeat("long ", 500),
                                        std::string("-9999.99")};
        w.add_row(t, good);
        // One cell differs from the row that was just taken, so the error can only be about that
        // cell.
        std::vector<cell> row = good;
        row[static_cast<std::size_t>(column)] = bad[static_cast<std::size_t>(value)];
        try {
            w.add_row(t, row);
            QFAIL("the row was taken");
        } catch (const error& e) {
            const QString what = QString::fromUtf8(e.what());
            // Each message starts with the path of the file, then gives the reason.
            QVERIFY2(what.startsWith(file + ": ") && what.contains(message), qPrintable(what));
        }
        // A rejected row leaves no trace: the writer goes on.
        w.add_row(t, good);
        w.finish();
        QCOMPARE(QString::fromUtf8(run_process(MDB_COUNT, {file, "T_MSG"}).out).trimmed(), QString("2"));
        const auto rows = parse_csv(run_process(MDB_EXPORT, {file, "T_MSG"}).out);
        // The header line and the two good rows.
        QCOMPARE(rows.size(), 3);
        // The Memo of the row written after the refusal comes back whole, all 2500 characters with
        // the last space.
        QCOMPARE(rows[2][8], QString::fromStdString(repeat("long ", 500)));
    }

    void rejects_bad_definitions_data()
    {
        // The number is the case label in the test's switch, except for 17, which is handled
        // before it. The numbers are not in order here, so look for the highest before adding one.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("text length 0") << 0 << "the length must be 1 to 255";
        QTest::newRow("text length 256") << 1 << "the length must be 1 to 255";
        QTest::newRow("same column twice") << 2 << "two columns are named ID";
        QTest::newRow("same table twice") << 3 << "there is already a table named T";
        QTest::newRow("catalog name") << 4 << "there is already a table named MSysObjects";
        QTest::newRow("no columns") << 5 << "a table needs at least one column";
        QTest::newRow("256 columns") << 6 << "256 columns; a table holds at most 255";
        QTest::newRow("empty name") << 7 << "table name is empty";
        QTest::newRow("name with a dot") << 8 << "contains a character Jet does not allow";
        QTest::newRow("table after rows") << 9 << "tables must all be added before the first row";
        QTest::newRow("row too long for a page") << 10 << "does not fit a page of table T";
        QTest::newRow("wrong value count") << 11 << "a row of table T needs 1 values, not 2";
        QTest::newRow("no such table") << 12 << "there is no table number 5";
        QTest::newRow("Decimal precision 29") << 13 << "a Decimal needs a precision of 1 to 28 and a scale of 0 to the precision";
        QTest::newRow("Decimal scale past precision") << 16 << "a Decimal needs a precision of 1 to 28";
        QTest::newRow("Decimal in Jet 3") << 17 << "Jet 3 has no Decimal columns";
        QTest::newRow("a row after finish") << 14 << "the database is already finished";
        // This is -1 turned into a 64-bit size_t.
        QTest::newRow("table number past any") << 15 << "there is no table number 18446744073709551615";
        // The names that the reader would take for one another.
        QTest::newRow("Greek columns differing in case") << 18 << QString::fromUtf8("two columns are named σigma");
        QTest::newRow("Cyrillic tables differing in case") << 19
                                                          << QString::fromUtf8("there is already a table named Ёжик");
        QTest::newRow("Latin Extended-A columns differing in case") << 20
                                                                    << QString::fromUtf8("two columns are named łódź");
    }

    // Runs one faulty call for each number and expects an error that names the file. Cases that
    // need earlier calls make them first, and those must succeed.
    void rejects_bad_definitions()
    {
        QFETCH(int, which);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath("def.mdb");
        QString what;
        try {
            create_options o;
            if (which == 17)
                o.format = file_format::jet3;
            database_writer w(file.toStdString(), o);
            // Needs a Jet 3 writer, so it stands before the switch. The error leaves the try block
            // here.
            if (which == 17)
                w.add_table({"X", {decimal_column("d", 10, 2)}});
            const table_def plain{"T", {{"id", column_type::long_integer}}};
            std::vector<cell> one{std::int64_t{1}};
            switch (which) {
            case 0: w.add_table({"X", {{"t", column_type::text, 0}}}); break;
            case 1: w.add_table({"X", {{"t", column_type::text, 256}}}); break;
            // Names that differ only in case are the same name. For columns the message gives the
            // later one, ID; for tables, as in case 3, it gives the one already there.
            case 2: w.add_table({"X", {{"id", column_type::long_integer}, {"ID", column_type::text}}}); break;
            case 3: w.add_table(plain); w.add_table({"t", {{"x", column_type::byte}}}); break;
            // The catalog's own table counts as taken before any table has been added, again
            // whatever the case.
            case 4: w.add_table({"msysobjects", {{"x", column_type::byte}}}); break;
            case 5: w.add_table({"X", {}}); break;
            case 6: {
                // One column over the limit of 255. The names c0 to c255 all differ, so the count
                // is the only fault.
                table_def many{"X", {}};
                for (int i = 0; i < 256; ++i)
                    many.columns.push_back({"c" + std::to_string(i), column_type::byte});
                w.add_table(many);
                break;
            }
            case 7: w.add_table({"", {{"x", column_type::byte}}}); break;
            case 8: w.add_table({"a.b", {{"x", column_type::byte}}}); break;
            case 9: w.add_row(w.add_table(plain), one); w.add_table({"Y", {{"x", column_type::byte}}}); break;
            case 10: {
                // Each value fits its column with exactly 255 characters, but nine of them at two
                // bytes each make 4590 bytes, more than a page of 4096. The limit on the row is
                // separate from those on its values.
                table_def t{"T", {}};
                std::vector<cell> row;
                for (int i = 0; i < 9; ++i) {
                    t.columns.push_back({"c" + std::to_string(i), column_type::text, 255});
                    row.emplace_back(repeat("\xe4\xb8\xad", 255));
                }
                w.add_row(w.add_table(t), row);
                break;
            }
            case 11: w.add_row(w.add_table(plain), std::vector<cell>{std::int64_t{1}, std::int64_t{2}}); break;
            case 12: w.add_table(plain); w.add_row(5, one); break;
            case 13: w.add_table({"X", {decimal_column("d", 29, 0)}}); break;
            case 16: w.add_table({"X", {decimal_column("d", 5, 6)}}); break;
            // The largest number a size_t holds. A range check that added 1 to it would wrap to 0
            // and let it through.
            case 15: w.add_table(plain); w.add_row(static_cast<std::size_t>(-1), one); break;
            // Here and in the next two cases the letters lie outside ASCII, so comparing case for
            // A to Z alone would take the names for different ones.
            case 18: w.add_table({"X", {{"Σigma", column_type::byte}, {"σigma", column_type::byte}}}); break;
            case 19: w.add_table({"Ёжик", {{"x", column_type::byte}}}); w.add_table({"ёЖИК", {{"x", column_type::byte}}}); break;
            case 20: w.add_table({"X", {{"ŁÓDŹ", column_type::byte}, {"łódź", column_type::byte}}}); break;
            // The database itself is good and finished; only the row that follows is refused.
            case 14: {
                const auto t = w.add_table(plain);
                w.finish();
                w.add_row(t, one);
                break;
            }
            }
        } catch (const error& e) {
            what = QString::fromUtf8(e.what());
        }
        // If no call raised an error, what is empty and the check fails here.
        QVERIFY2(what.startsWith(file + ": ") && what.contains(message), qPrintable(what));
        // Case 14 had finished its file before the error, so that file stays. In all other cases
        // the folder must be empty.
        QCOMPARE(entries(dir.path()), which == 14 ? QStringList{"def.mdb"} : QStringList());
    }

    void rejects_bad_passwords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("jet3");
        QTest::addColumn<QString>("message");
        // One character past the limit; twenty are accepted in the header test.
        QTest::newRow("21 characters") << QString(21, 'p') << false << "the password has 21 characters; Jet allows at most 20";
        QTest::newRow("Jet 3, not in its code page") << QString::fromUtf8("\xe5\xaf\x86") << true
                                                     << "outside the Jet 3 code page";
    }

    void rejects_bad_passwords()
    {
        QFETCH(QString, password);
        QFETCH(bool, jet3);
        QFETCH(QString, message);
        QTemporaryDir dir;
        create_options o;
        o.password = password.toStdString();
        o.format = jet3 ? file_format::jet3 : file_format::jet4;
        try {
            // The constructor has to check the password, before there is any table or row.
            database_writer w(dir.filePath("p.mdb").toStdString(), o);
            QFAIL("the password was taken");
        } catch (const error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        // Neither the database nor a temporary file may be left.
        QCOMPARE(entries(dir.path()), QStringList());
    }

    void demo_database_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<quint64>("seed");
        // 0 asks for the built-in set of 24 rows; other numbers are the row count itself.
        QTest::newRow("default set") << 0 << quint64(1);
        QTest::newRow("default set, other seed") << 0 << quint64(99);
        QTest::newRow("one row") << 1 << quint64(5);
        QTest::newRow("5000 rows") << 5000 << quint64(5);
        QTest::newRow("5000 rows, other seed") << 5000 << quint64(6);
    }

    // Writes the same database twice and a third one with the next seed, then judges all three by
    // what mdbtools exports.
    void demo_database()
    {
        QFETCH(int, rows);
        QFETCH(quint64, seed);
        QTemporaryDir dir;
        const QString a = dir.filePath("a.mdb");
        const QString b = dir.filePath("b.mdb");
        const QString c = dir.filePath("c.mdb");
        write_demo_database(a.toStdString(), static_cast<std::size_t>(rows), seed);
        write_demo_database(b.toStdString(), static_cast<std::size_t>(rows), seed);
        write_demo_database(c.toStdString(), static_cast<std::size_t>(rows), seed + 1);
        // The option -1 prints one table name per line, and T_MSG must be the only one.
        QCOMPARE(lines(run_process(MDB_TABLES, {"-1", a}).out), QStringList{"T_MSG"});
        const QString schema = QString::fromUtf8(run_process(MDB_SCHEMA, {"-T", "T_MSG", a}).out);
        // The pattern also fixes the order of the columns: id, num, msg.
        QVERIFY2(schema.contains(QRegularExpression(R"(\[id\]\s+Long Integer,\s+\[num\]\s+Long Integer,\s+\[msg\]\s+Text \(255\))")),
                 qPrintable(schema));
        const QByteArray export_a = run_process(MDB_EXPORT, {a, "T_MSG"}).out;
        const QList<QStringList> table = parse_csv(export_a);
        const int expected_rows = rows == 0 ? 24 : rows;
        // One more than the rows written, for the header line.
        QCOMPARE(table.size(), expected_rows + 1);
        bool chinese = false;
        bool english = false;
        int empty = 0;
        for (int r = 1; r <= expected_rows; ++r) {
            QCOMPARE(table[r].size(), 3);
            // The ids count from 1 without a gap, and so match the position in the CSV, where the
            // header is row 0.
            QCOMPARE(table[r][0], QString::number(r));
            bool ok = false;
            // toInt() gives 0 for text that is not a number, which would pass the comparison; ok
            // tells the two apart. It is read after the call has set it.
            QVERIFY(table[r][1].toInt(&ok) >= 0 && ok);
            const QString& msg = table[r][2];
            QVERIFY(msg.size() <= 255);
            empty += msg.isEmpty();
            // The range is the main block of Chinese characters in Unicode.
            chinese = chinese || msg.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
            english = english || msg.contains(QRegularExpression("^[A-Za-z]+ [A-Za-z]+"));
        }
        // A table of one row cannot show both languages, so this is asked only of the default set
        // and of large tables.
        if (rows == 0 || rows > 100) {
            QVERIFY(chinese);
            QVERIFY(english);
        }
        // The default set has exactly one empty message; for the other sizes no number is laid
        // down.
        if (rows == 0)
            QCOMPARE(empty, 1);
        // The same seed gives the same rows; another seed other numbers.
        QCOMPARE(run_process(MDB_EXPORT, {b, "T_MSG"}).out, export_a);
        QVERIFY(run_process(MDB_EXPORT, {c, "T_MSG"}).out != export_a);
    }
};

QTEST_GUILESS_MAIN(TestWriter)
#include "test_writer.moc"
