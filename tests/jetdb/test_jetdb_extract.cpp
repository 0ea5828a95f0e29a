// jetdb extract: OLE Object fields unwrapped into files, attachments under
// their names with the bytes that the JSON export gives, the index beside
// them, names from the file that never leave the folder, and files that
// are not replaced without --force.

#include "csv_reader.h"
#include "extract.h"
#include "files.h"
#include "ole_bytes.h"
#include "process_runner.h"

#include "jet/writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace test_support;

namespace {

const QString jetdb_binary = QStringLiteral(JETDB_BINARY);
const QString attachments_file = QStringLiteral(REALDATA_DIR "/data-V2016-attachments.accdb");

std::string bytes(const QByteArray& b)
{
    return b.toStdString();
}

// The index as rows of texts, header first.
QList<QStringList> index_rows(const QString& dir)
{
    const QByteArray data = read_all(dir + "/index.csv");
    const csv_parse_result parsed = parse_csv(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    // A parse error gives an empty list. The expected lists start with the header row, so a broken
    // index fails the comparison and can't pass as an empty one.
    QList<QStringList> rows;
    if (!parsed.error.empty())
        return rows;
    for (const csv_row& r : parsed.rows) {
        QStringList row;
        for (const csv_field& f : r)
            row << QString::fromStdString(f.text);
        rows << row;
    }
    return rows;
}

// A copy of the attachments file in which every attachment's name (each
// 15 UTF-16 units, in the hidden table) is replaced by one as long.
QByteArray renamed(QByteArray file, const QList<QPair<QString, QString>>& names)
{
    for (const auto& [from, to] : names) {
        // The UTF-16 units are searched for as raw bytes, two per unit. The size comes from the
        // QString, not from a terminator, so a name with a NUL in it is used at its full length.
        const QByteArray a(reinterpret_cast<const char*>(from.utf16()), from.size() * 2);
        const QByteArray b(reinterpret_cast<const char*>(to.utf16()), to.size() * 2);
        // Equal lengths keep everything behind the name at its old offset in the file. A name that
        // is not found aborts the run, since the test would otherwise work on an unchanged file.
        if (a.size() != b.size() || !file.contains(a))
            qFatal("no name to replace of that length");
        file.replace(a, b);
    }
    return file;
}

} // namespace

// Runs the jetdb program as a child process and checks its exit code, its messages and the files
// it leaves; safe_names alone calls the function directly. Qt Test runs initTestCase first, and
// the OLE tests and the error cases then read the ole.mdb it wrote into dir_. Tests that write use
// output folders of their own, so files left by one don't make another refuse.
class TestJetdbExtract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void safe_names_data();
    void safe_names();
    void ole_fields_as_files();
    void mdbtools_reads_the_fields_we_wrap();
    void attachments_equal_the_json_export();
    void crafted_attachment_names_stay_in_the_folder();
    void existing_files_need_force();
    void a_link_in_the_folder_is_never_followed();
    void errors_data();
    void errors();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// Builds the database that the OLE tests share. The order of the rows matters: the table has no
// primary key, so the row numbers 1 to 10 appear in the expected file names and in the index.
void TestJetdbExtract::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(QFile::exists(jetdb_binary), qPrintable(jetdb_binary));
    jet::database_writer w(path("ole.mdb").toStdString());
    const auto t = w.add_table({"Pictures",
                                {{"id", jet::column_type::long_integer},
                                 {"picture", jet::column_type::ole},
                                 {"note", jet::column_type::text}}});
    // Starts with the OLE2 signature and has filler behind it: 8 + 504 = 512 bytes, the size that
    // the index must show for row 7.
    const QByteArray storage = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\1');
    // Rows 1 to 8: a bitmap, packages with a plain name and with names that hold .., a NUL and a
    // slash, or a leading dot, then a link, an embedded object and bytes without an OLE wrapper.
    const QByteArray fields[] = {
        ole_embedded("Paint.Picture", small_bitmap(), "Bitmap Image"),
        ole_embedded("Package", package_file("report.txt", "quarterly\n")),
        ole_embedded("Package", package_file("escape.txt", "up", "../../escape.txt")),
        ole_embedded("Package", package_file("x", "nul", QString::fromUtf16(u"a\0b/c", 5))),
        ole_embedded("Package", package_file("hidden", "dot", ".hidden")),
        ole_linked("Excel.Sheet.8", "C:\\data\\plan.xls"),
        ole_embedded("Word.Document.8", storage),
        QByteArray::fromHex("89504E470D0A1A0A"),
    };
    std::int64_t id = 0;
    for (const QByteArray& f : fields) {
        const jet::cell row[] = {++id, bytes(f), std::string("n")};
        w.add_row(t, row);
    }
    // Row 9 has NULL in the picture column and must give neither a file nor an index row.
    const jet::cell empty[] = {++id, jet::cell{}, std::string("no picture")};
    w.add_row(t, empty);
    // A picture as later Access versions store it: in an OLE2 storage.
    const jet::cell stored[] = {++id, bytes(ole_embedded("Paint.Picture", ole2_storage(small_bitmap(6000)))),
                                std::string("n")};
    w.add_row(t, stored);
    w.finish();
}

// The pairs fix these rules: slashes, backslashes, NUL, control characters and DEL each become _,
// and so does a dot in first place; an empty name becomes _. In ../../etc/passwd the later dots
// stay, because without slashes they are ordinary characters.
void TestJetdbExtract::safe_names_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("safe");
    QTest::newRow("plain") << QByteArray("1-photo.jpg") << QByteArray("1-photo.jpg");
    QTest::newRow("slashes") << QByteArray("../../etc/passwd") << QByteArray("_._.._etc_passwd");
    QTest::newRow("backslashes") << QByteArray("..\\..\\x") << QByteArray("_._.._x");
    QTest::newRow("dot") << QByteArray(".") << QByteArray("_");
    QTest::newRow("dot dot") << QByteArray("..") << QByteArray("_.");
    QTest::newRow("leading dot") << QByteArray(".bashrc") << QByteArray("_bashrc");
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a_b");
    QTest::newRow("control characters") << QByteArray("a\nb\x7F") << QByteArray("a_b_");
    QTest::newRow("empty") << QByteArray() << QByteArray("_");
    // The letter takes two bytes in UTF-8, so the input has 2 + 400 + 5 = 407 bytes. The result
    // keeps prefix and extension and 124 of the letters: 2 + 248 + 5 = 255 bytes.
    QTest::newRow("too long, cut at a character, extension kept")
        << QByteArray("1-") + QString(200, QChar(0x00E9)).toUtf8() + ".jpeg"
        << QByteArray("1-") + QString(124, QChar(0x00E9)).toUtf8() + ".jpeg";
}

void TestJetdbExtract::safe_names()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, safe);
    const std::string made = jetdb::safe_file_name(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
    QCOMPARE(QByteArray::fromStdString(made), safe);
    // Bytes are counted, not characters: 255 bytes is the longest file name that the common Linux
    // file systems take.
    QVERIFY(made.size() <= 255);
}

void TestJetdbExtract::ole_fields_as_files()
{
    const QString out = path("ole-out");
    const auto r = run_process(jetdb_binary, {"extract", path("ole.mdb"), "Pictures", "picture", out});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exit_code, 0);
    // Ten rows give eight files, since row 6 is a link without data and row 9 is NULL.
    QCOMPARE(r.out, "8 files and index.csv written to " + out.toUtf8() + "\n");
    // No primary key: the rows' numbers name the files.
    QCOMPARE(entries(out), (QStringList{"1.bmp", "10.bmp", "2-report.txt", "3-.._.._escape.txt", "4-a_b_c",
                                        "5-.hidden", "7.bin", "8.bin", "index.csv"}));
    QCOMPARE(read_all(out + "/10.bmp"), small_bitmap(6000));
    QCOMPARE(read_all(out + "/1.bmp"), small_bitmap());
    QCOMPARE(read_all(out + "/2-report.txt"), QByteArray("quarterly\n"));
    QCOMPARE(read_all(out + "/3-.._.._escape.txt"), QByteArray("up"));
    QCOMPARE(read_all(out + "/7.bin").left(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    QCOMPARE(read_all(out + "/8.bin"), QByteArray::fromHex("89504E470D0A1A0A"));
    const QList<QStringList> index = index_rows(out);
    // The file column has the name made safe, the source column the name as the field gives it,
    // with its NUL and slashes. The row number in front lets .hidden keep its dot, as it is no
    // longer the first character. The link has an index row with no file and size 0.
    const QList<QStringList> expected = {
        {"row", "file", "type", "size", "source"},
        {"1", "1.bmp", "bitmap", QString::number(small_bitmap().size()), "Paint.Picture"},
        {"2", "2-report.txt", "package", "10", "report.txt"},
        {"3", "3-.._.._escape.txt", "package", "2", "../../escape.txt"},
        {"4", "4-a_b_c", "package", "3", QString::fromUtf16(u"a\0b/c", 5)},
        {"5", "5-.hidden", "package", "3", ".hidden"},
        {"6", "", "link", "0", "C:\\data\\plan.xls"},
        {"7", "7.bin", "embedded", "512", "Word.Document.8"},
        {"8", "8.bin", "raw", "8", ""},
        {"10", "10.bmp", "bitmap", QString::number(small_bitmap(6000).size()), "Paint.Picture"},
    };
    QCOMPARE(index, expected);
}

// The wrapped fields as an independent reader sees them: the same bytes.
void TestJetdbExtract::mdbtools_reads_the_fields_we_wrap()
{
    const auto theirs = run_process(QStringLiteral(MDB_EXPORT), {"-b", "hex", "-Q", path("ole.mdb"), "Pictures"});
    QCOMPARE(theirs.exit_code, 0);
    const auto ours = run_process(jetdb_binary, {"export", path("ole.mdb"), "Pictures"});
    QCOMPARE(ours.exit_code, 0);
    // The two programs may write hex digits in different case, so both outputs are raised to upper
    // case. This also hides differences in the case of headers and texts.
    QCOMPARE(theirs.out.toUpper(), ours.out.toUpper());
}

// Named by the key ID, each under its own name, its bytes the JSON
// export's.
void TestJetdbExtract::attachments_equal_the_json_export()
{
    const QString out = path("attachments-out");
    // The column is given in lower case, while the JSON key below is Attachments: the name is
    // matched without regard to case.
    const auto r = run_process(jetdb_binary, {"extract", attachments_file, "Table1", "attachments", out});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exit_code, 0);
    const auto json = run_process(jetdb_binary, {"export", attachments_file, "Table1", "--format", "jsonl"});
    QCOMPARE(json.exit_code, 0);
    QList<QStringList> expected = {{"ID", "file", "type", "size", "source"}};
    QStringList files{"index.csv"};
    for (const QByteArray& line : json.out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        const QString id = QString::number(row["ID"].toInt());
        for (const QJsonValue& item : row["Attachments"].toArray()) {
            const QString name = id + "-" + item["name"].toString();
            const QByteArray data = QByteArray::fromBase64(item["data"].toString().toLatin1());
            QCOMPARE(read_all(out + "/" + name), data);
            expected.append({id, name, "attachment", QString::number(data.size()), item["name"].toString()});
            files << name;
        }
    }
    // The header and four attachments. Without this count an export that lists no attachments
    // would leave the loops above with nothing to compare.
    QCOMPARE(expected.size(), 5);
    QCOMPARE(index_rows(out), expected);
    files.sort();
    QCOMPARE(entries(out), files);
}

void TestJetdbExtract::crafted_attachment_names_stay_in_the_folder()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString file = here.filePath("crafted.accdb");
    // Each new name has 15 units, like the old one. The second has a NUL after /etc/pass and, once
    // made safe, equals the third, so the two collide in row 3.
    QVERIFY(write_all(file, renamed(read_all(attachments_file), {{"attachment1.txt", "../../escape.tx"},
                                                                 {"attachment2.txt", QString::fromUtf16(u"/etc/pass\0wd.tx", 15)},
                                                                 {"attachment3.txt", "_etc_pass_wd.tx"}})));
    // Two levels deep, so that ../../escape.tx followed from this folder would land beside
    // crafted.accdb, where the listings below would show it.
    const QString out = here.filePath("a/b");
    QVERIFY(QDir().mkpath(out));
    const auto r = run_process(jetdb_binary, {"extract", file, "Table1", "Attachments", out});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exit_code, 0);
    // Two names alike once made safe: the second is numbered.
    QCOMPARE(entries(out), (QStringList{"2-.._.._escape.tx", "3-.._.._escape.tx", "3-_etc_pass_wd.tx",
                                        "3-_etc_pass_wd~2.tx", "index.csv"}));
    QCOMPARE(entries(here.filePath("a")), QStringList{"b"});
    QCOMPARE(entries(here.path()), (QStringList{"a", "crafted.accdb"}));
    // The contents tell which attachment got the plain name: Attachment 2 keeps it, and Attachment
    // 3 gets ~2 in front of the extension.
    QCOMPARE(read_all(out + "/3-_etc_pass_wd.tx"), QByteArray("Attachment 2"));
    QCOMPARE(read_all(out + "/3-_etc_pass_wd~2.tx"), QByteArray("Attachment 3"));
    const QList<QStringList> index = index_rows(out);
    QCOMPARE(index.size(), 5);
    QCOMPARE(index[3].last(), QString::fromUtf16(u"/etc/pass\0wd.tx", 15));
}

void TestJetdbExtract::existing_files_need_force()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString out = here.filePath("out");
    QVERIFY(QDir().mkpath(out));
    // This is the name of row 2's file, not row 1's. A check made file by file while writing would
    // leave 1.bmp behind, and the listing below would show it.
    QVERIFY(write_all(out + "/2-report.txt", "mine"));
    const QStringList args{"extract", path("ole.mdb"), "Pictures", "picture", out};
    const auto refused = run_process(jetdb_binary, args);
    QCOMPARE(refused.exit_code, 1);
    QCOMPARE(refused.err, "jetdb: " + out.toUtf8() + "/2-report.txt: file exists (use --force to replace it)\n");
    // Checked before anything was written.
    QCOMPARE(entries(out), QStringList{"2-report.txt"});
    QCOMPARE(read_all(out + "/2-report.txt"), QByteArray("mine"));

    const auto forced = run_process(jetdb_binary, args + QStringList{"--force"});
    QCOMPARE(forced.err, QByteArray());
    QCOMPARE(forced.exit_code, 0);
    QCOMPARE(read_all(out + "/2-report.txt"), QByteArray("quarterly\n"));
    // A second run finds them all.
    const auto again = run_process(jetdb_binary, args);
    QCOMPARE(again.exit_code, 1);
    // index.csv is reported although 1.bmp exists too, so the index is checked ahead of it. In the
    // first run there was no index yet, and the message named the report.
    QCOMPARE(again.err, "jetdb: " + out.toUtf8() + "/index.csv: file exists (use --force to replace it)\n");
}

void TestJetdbExtract::a_link_in_the_folder_is_never_followed()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString out = here.filePath("out");
    QVERIFY(QDir().mkpath(out));
    const QString target = here.filePath("target");
    QVERIFY(write_all(target, "keep"));
    // The link takes the name of row 1's file. The arrays from toLocal8Bit() live until the end of
    // the statement, so both pointers are valid during the call.
    QVERIFY(::symlink(target.toLocal8Bit().constData(), (out + "/1.bmp").toLocal8Bit().constData()) == 0);
    const auto r = run_process(jetdb_binary, {"extract", path("ole.mdb"), "Pictures", "picture", out, "--force"});
    QCOMPARE(r.exit_code, 1);
    QCOMPARE(r.err, "jetdb: " + out.toUtf8() + "/1.bmp exists and is not a regular file\n");
    QCOMPARE(read_all(target), QByteArray("keep"));
    // Even with --force the run stops at the link, and it stops before it writes index.csv or
    // another row's file.
    QCOMPARE(entries(out), QStringList{"1.bmp"});
}

// Status 1 goes with a table or column that can't be used, 2 with a command line that lacks
// arguments.
void TestJetdbExtract::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("not such a column") << QStringList{"Pictures", "note"} << 1
                                       << QByteArray("jetdb: Pictures.note is Text, not an OLE Object, Binary or "
                                                     "attachment column\n");
    QTest::newRow("no column") << QStringList{"Pictures", "nothing"} << 1
                               << QByteArray("jetdb: Pictures has no column nothing\n");
    // The empty text means that the exact message is not fixed here; errors() then asks for the
    // jetdb: prefix and the table's name.
    QTest::newRow("no table") << QStringList{"Nothing", "picture"} << 1 << QByteArray();
    QTest::newRow("no folder") << QStringList{"Pictures"} << 2
                               << QByteArray("jetdb: extract needs FILE, TABLE, COLUMN and DIR\n");
}

void TestJetdbExtract::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    const QString out = path("never");
    QStringList all = QStringList{"extract", path("ole.mdb")} + args;
    // Rows with a table and a column get the folder added. The row with Pictures alone stays
    // without COLUMN and DIR and so reaches the usage error.
    if (args.size() == 2)
        all << out;
    const auto r = run_process(jetdb_binary, all);
    QCOMPARE(r.exit_code, status);
    if (!err.isEmpty())
        QVERIFY2(r.err.startsWith(err), r.err.constData());
    else
        QVERIFY2(r.err.startsWith("jetdb: ") && r.err.contains("Nothing"), r.err.constData());
    QVERIFY(!QFileInfo::exists(out));
}

QTEST_GUILESS_MAIN(TestJetdbExtract)
#include "test_jetdb_extract.moc"
