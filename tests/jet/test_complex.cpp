// Complex columns: the attachments of a file that Access wrote, checked
// against mdb-reader and zlib; the stored form of an attachment and its
// damage; what the template and hidden tables say; the index by key.
#include "file/format.h"
#include "random_source.h"
#include "read/complex.h"
#include "reader_fixture.h"

#include "jet/database.h"
#include "jet/writer.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <thread>
#include <vector>

using jet::column_type;
using jet::complex_kind;

// Every allocation through operator new is counted, to show what a decoder
// holds at its most; while limited, one of more than a GiB is refused.
namespace allocations {
// The three counters are constant-initialized, so they are ready before any static constructor in
// the program can call the replaced operator new. They are atomic because threads allocate at the
// same time, and they sum usable block sizes, not the sizes asked for.
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<bool> limited{false};
// Only a single request above 2^30 bytes is refused. Many smaller ones that add up to more still
// pass, so the limit catches one huge allocation, while the peak catches the total.
constexpr std::size_t limit = std::size_t{1} << 30;
} // namespace allocations

void* operator new(std::size_t n)
{
    // The request is judged by its size before malloc runs, so a refused one changes neither live
    // nor peak. The flag holds for the whole process, so a test that sets it must clear it on each
    // way out.
    if (allocations::limited && n > allocations::limit)
        throw std::bad_alloc();
    // A request for zero bytes must still give a non-null pointer, but malloc(0) may return null,
    // which the next check would take for exhausted memory. One byte avoids that.
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    // The usable size can be larger than n. The delete below asks for the same figure, so live
    // returns to its old value without the size being stored beside the block. The atomic +=
    // yields the new total, which is this thread's candidate for the peak.
    const std::size_t now = allocations::live += malloc_usable_size(p);
    std::size_t high = allocations::peak;
    // Raises peak to now without losing a higher value set by another thread. A failed exchange
    // reloads high with the current peak, so the loop ends either when the store succeeds or when
    // the peak is already at least now.
    while (now > high && !allocations::peak.compare_exchange_weak(high, now)) {
    }
    return p;
}

// Deleting null must do nothing. Otherwise the usable size is taken off live before the block is
// freed, because a freed block may no longer be queried.
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    allocations::live -= malloc_usable_size(p);
    std::free(p);
}

// The array and sized forms all pass through the two functions above, so each block is counted
// once on the way in and once on the way out. The size given to a sized delete is dropped: it is
// the size asked for, which may be less than the usable size that was added.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

Q_DECLARE_METATYPE(jet::complex_kind)

namespace {

// REALDATA_DIR is a macro that the build must define as a string. Tests that damage a file read
// its bytes from here and write the changed copy to a temporary directory, so the files in this
// directory stay as they are.
std::filesystem::path real_file(const char* name)
{
    return std::filesystem::path(REALDATA_DIR) / name;
}

constexpr const char* attachments_file = "data-V2016-attachments.accdb";

// Writes the low byte first, whatever the byte order of the machine: each shift brings the next
// byte down and the cast keeps only its eight bits. For example, 20 gives 14 00 00 00.
std::string le32(std::uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// The content Access stores: a header of its own length (with the
// extension, as Access writes it) and the file's bytes.
std::string content_of(const std::string& file)
{
    // Three 4-byte numbers and 8 bytes of extension make 20 bytes, which is the value in the first
    // number. The explicit 8 is needed because the literal contains zero bytes, where a plain C
    // string would end. With a 12-byte file the content is 32 bytes long.
    const std::string header = le32(20) + le32(1) + le32(4) + std::string("t\0x\0t\0\0\0", 8);
    return header + file;
}

std::string deflated(const std::string& s)
{
    // compressBound gives the largest size the result can have, so out is big enough from the
    // start. compress2 then overwrites n with the size really used, and the resize cuts off the
    // unused tail. The result is a zlib stream, with its two-byte header in front and a four-byte
    // Adler-32 check sum at the end.
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
              static_cast<uLong>(s.size()), 6);
    out.resize(n);
    return out;
}

// Puts the two 4-byte fields in front of the body, so the body starts at offset 8. The length is
// that of the content before compression, its header included. It is a parameter of its own, not
// taken from the body, so that a caller can declare a length that does not fit.
std::string stored_form(std::uint32_t flag, std::uint32_t length, const std::string& body)
{
    return le32(flag) + le32(length) + body;
}

// Returns the message of a jet::error, and an empty string when f throws nothing; kind is then
// left as the caller set it. Exceptions of other types pass through and fail the test that called.
std::string error_of(const std::function<void()>& f, jet::error_kind* kind = nullptr)
{
    try {
        f();
    } catch (const jet::error& e) {
        if (kind)
            *kind = e.kind();
        return e.what();
    }
    return {};
}

// Collects the key in each row's complex cell, in cursor order, so the index in the result is the
// row number counted from 0. A NULL cell is entered as -1 and not skipped, since skipping it would
// shift the rows after it.
std::vector<std::int32_t> keys_of(const jet::database& db, const char* table, std::size_t column)
{
    std::vector<std::int32_t> keys;
    auto cursor = db.open_table(table);
    while (cursor.next()) {
        const jet::value_view v = cursor.value(column);
        keys.push_back(v.null ? -1 : static_cast<std::int32_t>(v.integer));
    }
    return keys;
}

} // namespace

// Qt Test finds its cases through the private slots, so they must stay private, take no arguments
// and return void. A slot whose name ends in _data is taken as a provider of rows and is not run
// as a case itself.
class TestComplex : public QObject {
    Q_OBJECT

private slots:
    void attachments_match_mdb_reader_data();
    void attachments_match_mdb_reader();
    void attachment_data_data();
    void attachment_data();
    void attachment_memory_grows_as_it_inflates();
    void damaged_attachments_in_a_real_file_data();
    void damaged_attachments_in_a_real_file();
    void columns_that_are_not_complex();
    void hidden_table_that_lost_its_page_data();
    void hidden_table_that_lost_its_page();
    void kind_of_template_data();
    void kind_of_template();
    void layout_of_flat_table_data();
    void layout_of_flat_table();
    void attachment_parts_that_a_hidden_table_may_lack();
    void items_by_key();
    void read_from_several_threads_at_once();
};

// Row and item count from 0, while the tags count rows from 1: "row 2" is row 1 here. The digests
// are lower-case hex because the test compares them as text with the output of toHex.
void TestComplex::attachments_match_mdb_reader_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("sha256");
    // Names, types, sizes and SHA-256 of the bytes as mdb-reader 3.2.0
    // gives them, the same as Python's zlib gives from the stored bytes.
    const auto add = [](const char* tag, const char* table, const char* column, int row, int item, const char* name,
                        const char* type, int size, const char* sha) {
        QTest::newRow(tag) << table << column << row << item << name << type << size << QByteArray(sha);
    };
    add("row 2, its one file", "Table1", "Attachments", 1, 0, "attachment1.txt", "txt", 12,
        "bc8197a7b88040521daeedd483efbbf14a699b7c301a32374d383f7650934367");
    add("row 3, first of three", "Table1", "Attachments", 2, 0, "attachment1.txt", "txt", 12,
        "bc8197a7b88040521daeedd483efbbf14a699b7c301a32374d383f7650934367");
    add("row 3, second of three", "Table1", "Attachments", 2, 1, "attachment2.txt", "txt", 12,
        "a90facf3f342b711cbfff731dae371a4ef1b90d5b99521e1f97e16544dbfd40d");
    add("row 3, third of three", "Table1", "Attachments", 2, 2, "attachment3.txt", "txt", 12,
        "67fc16a2b6d5ba103ea5d20e3279d751a20bc0bf8ab175ea6f7409e6c4b8deb5");
    add("a system table's theme", "MSysResources", "Data", 0, 0, "Office Theme.thmx", "thmx", 3428,
        "12a14b1dc49e88e66526fd7cd0bfefb7a0e6d7325dbcc7d2a2c01ce390980d18");
}

void TestComplex::attachments_match_mdb_reader()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, row);
    QFETCH(int, item);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(int, size);
    QFETCH(QByteArray, sha256);
    const auto db = jet::database::open(real_file(attachments_file));
    const std::vector<jet::column> columns = db.table_columns(table.toStdString());
    // The distance from begin is the column's index. If no column has the name, find_if returns
    // end and the distance equals the size, so the check below has to come before the first use of
    // columns[col].
    const auto col = static_cast<std::size_t>(
        std::find_if(columns.begin(), columns.end(), [&](const jet::column& c) { return c.name == column.toStdString(); })
        - columns.begin());
    QVERIFY(col < columns.size());
    QCOMPARE(columns[col].type, column_type::complex);
    // Its entry in MSysComplexColumns (ComplexID), from the column's own definition.
    QCOMPARE(columns[col].complex_id, table == "Table1" ? 2 : 1);
    // The hidden table numbers its items itself: that column is not the key.
    const auto flat = db.table_columns(table == "Table1" ? "f_F42896D510474144890B9076E2CD27D9_Field1"
                                                         : "f_C6D29A8E61514CBAB1FA6881739A7137_Data");
    QCOMPARE(std::count_if(flat.begin(), flat.end(), [](const jet::column& c) { return c.auto_number; }), 1);

    const jet::complex_values values = db.complex_column(table.toStdString(), column.toStdString());
    QCOMPARE(values.kind(), complex_kind::attachment);
    QCOMPARE(values.fields().at(std::size_t(jet::attachment_field::name)).name, std::string("name"));
    QCOMPARE(values.fields().at(std::size_t(jet::attachment_field::data)).type, column_type::binary);
    const std::vector<std::int32_t> keys = keys_of(db, table.toLatin1().constData(), col);
    // The route from a row to its files has two steps: the cell holds a key, and items gives the
    // indexes of the items that carry this key. Using at() makes a row that does not exist throw
    // instead of reading past the vector.
    const auto items = values.items(keys.at(static_cast<std::size_t>(row)));
    QVERIFY(static_cast<std::size_t>(item) < items.size());
    // This is an index into the whole column's items, not a position within the row, and it is
    // what field expects as its first argument.
    const std::uint32_t i = items[static_cast<std::size_t>(item)];
    QCOMPARE(QString::fromStdString(std::string(values.field(i, jet::attachment_field::name).bytes)), name);
    QCOMPARE(QString::fromStdString(std::string(values.field(i, jet::attachment_field::type).bytes)), type);
    // These are the bytes of the file alone. The attachment text files have 12 bytes here,
    // although their stored form declares 32, because the 20-byte content header has been taken
    // off.
    const std::string_view data = values.field(i, jet::attachment_field::data).bytes;
    QCOMPARE(int(data.size()), size);
    QCOMPARE(QCryptographicHash::hash(QByteArrayView(data.data(), qsizetype(data.size())), QCryptographicHash::Sha256)
                 .toHex(),
             sha256);
    // The other parts are NULL in this file, as mdb-reader says.
    for (const auto f : {jet::attachment_field::url, jet::attachment_field::timestamp, jet::attachment_field::flags})
        QVERIFY(values.field(i, f).null);

    // The counts per key, 0, 1 and 3, have to add up to the item count of 4. An item given to the
    // wrong key, or left out of the index, would break one of these checks.
    if (table == "Table1") {
        // Rows of 0, 1 and 3 files: the first row's key has no items.
        QCOMPARE(keys.size(), std::size_t{3});
        QCOMPARE(values.items(keys[0]).size(), std::size_t{0});
        QCOMPARE(values.items(keys[1]).size(), std::size_t{1});
        QCOMPARE(values.items(keys[2]).size(), std::size_t{3});
        QCOMPARE(values.item_count(), std::size_t{4});
    }
}

void TestComplex::attachment_data_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("file");     // when sound
    QTest::addColumn<QString>("problem");     // a part of the message when damaged
    const std::string file = "Attachment 2";
    const std::string content = content_of(file);
    const std::string packed = deflated(content);
    const auto n = static_cast<std::uint32_t>(content.size());
    const auto row = [](const char* tag, const std::string& stored, const std::string& f, const char* problem) {
        QTest::newRow(tag) << QByteArray::fromStdString(stored) << QByteArray::fromStdString(f) << QString(problem);
    };
    row("deflated", stored_form(1, n, packed), file, "");
    row("stored as it is", stored_form(0, n, content), file, "");
    row("stored with bytes after the declared length", stored_form(0, n, content + "xyz"), file, "");
    row("an empty file", stored_form(1, 20, deflated(content_of(""))), "", "");
    const std::string big(300000, 'a');
    row("a large file, many times smaller deflated",
        stored_form(1, static_cast<std::uint32_t>(content_of(big).size()), deflated(content_of(big))), big, "");
    row("too short for the flag and the length", std::string("\x01\x00\x00", 3), "", "too short for its header");
    row("an unknown flag", stored_form(2, n, packed), "", "unknown flag 2");
    row("stored: length beyond the data", stored_form(0, n + 1, content), "", "declares 33 bytes but holds 32");
    std::string bad_check = packed;
    bad_check.back() = static_cast<char>(bad_check.back() ^ 0x55);
    row("deflated: a bad check sum", stored_form(1, n, bad_check), "", "compressed data is damaged (zlib: incorrect data check)");
    row("deflated: not a zlib stream", stored_form(1, n, std::string(20, '\x7f')), "", "compressed data is damaged (zlib:");
    row("deflated: the stream cut short", stored_form(1, n, packed.substr(0, packed.size() / 2)), "",
        "compressed data ends early");
    row("deflated: more bytes than declared", stored_form(1, n - 1, packed), "",
        "inflates to more than its declared 31 bytes");
    row("deflated: fewer bytes than declared", stored_form(1, n + 8, packed), "",
        "inflates to 32 bytes, not its declared 40");
    // Declares 4 GiB from a few bytes: refused before anything is allocated.
    row("deflated: a length no stream of its size makes", stored_form(1, 0xFFFFFFFFu, packed), "",
        "more than its 21 compressed bytes can hold");
    std::string short_header = content;
    short_header[0] = 3;
    row("a content header shorter than its length field", stored_form(0, n, short_header), "",
        "content header declares 3 bytes of 32");
    std::string long_header = content;
    long_header[0] = 33;
    row("a content header longer than the content", stored_form(0, n, long_header), "",
        "content header declares 33 bytes of 32");
}

void TestComplex::attachment_data()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    std::string out = "left over";
    const auto result = jet::detail::decode_attachment_data(stored.toStdString(), out);
    if (problem.isEmpty()) {
        QVERIFY2(!result, result ? result->c_str() : "");
        QCOMPARE(QByteArray::fromStdString(out), file);
    } else {
        QVERIFY(result);
        QVERIFY2(QString::fromStdString(*result).contains(problem), result->c_str());
    }
}

// Decodes data whose declared length is far too large but passes the check against the compressed
// size. The decoder must therefore let its buffer follow the bytes that really come out, not
// reserve the declared length at the start.
void TestComplex::attachment_memory_grows_as_it_inflates()
{
    // 4.5 MB of random bytes deflate to a little more, enough for a
    // declared length of 4 GiB to pass the test of what deflate can pack.
    test_support::random_source random(24);
    std::string file(4500000, '\0');
    for (char& c : file)
        c = static_cast<char>(random.next());
    const std::string content = content_of(file);
    const std::string stored = stored_form(1, 0xFFFFFFFFu, deflated(content));
    // Deflate packs at most 1032 bytes into one, so a declared length of 4294967295 needs at least
    // about 4.16 million compressed bytes to be believable. The 4.5 million random bytes exceed
    // that. If this check failed, the decoder could refuse the length early and the test would say
    // nothing about memory.
    QVERIFY(stored.size() - 8 > 0xFFFFFFFFu / 1032);
    std::string out;
    std::optional<std::string> problem;
    // Everything the test itself holds is allocated before this line, so peak minus before is what
    // the call adds. Peak must be set back to the current level, or an earlier high mark would
    // count as the decoder's. Memory taken straight from malloc, without operator new, is not in
    // the figure.
    const std::size_t before = allocations::live;
    allocations::peak = before;
    allocations::limited = true;
    try {
        problem = jet::detail::decode_attachment_data(stored, out);
    } catch (const std::bad_alloc&) {
        // The limit is lifted here because QFAIL leaves the function, and the line after the
        // handler would not be reached. The limit would then stay on for the tests that follow.
        allocations::limited = false;
        QFAIL("the decoder asked for more than a GiB");
    }
    allocations::limited = false;
    const std::size_t most = allocations::peak - before;
    QVERIFY(problem);
    // The content inflates to 4500020 bytes, the 20-byte header and the file. The message has to
    // name this real size beside the declared one, which shows that the stream was read to its
    // end.
    QCOMPARE(*problem, "the attachment inflates to " + std::to_string(content.size())
                           + " bytes, not its declared 4294967295");
    // What a string that doubles as it grows holds at its most: the old
    // buffer and the new one.
    qInfo("held at most %zu bytes for %zu inflated", most, content.size());
    // If a buffer just under the content's size doubles, the old one takes less than one size and
    // the new one less than two, so less than three together. The extra MiB leaves room for small
    // allocations. Here the bound is 14548636 bytes, far below the declared 4 GiB.
    QVERIFY2(most <= 3 * content.size() + (std::size_t{1} << 20), std::to_string(most).c_str());
}

// The offsets follow the stored form: the flag is at 0, the length at 4 and the zlib stream at 8.
// The data has 43 bytes, so offset 42 is the last byte of the check sum. Byte arrays that contain
// zeros need an explicit size, because a C string would end at the first one.
void TestComplex::damaged_attachments_in_a_real_file_data()
{
    QTest::addColumn<int>("at");      // from the start of attachment2.txt's stored data
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a bad zlib check sum") << 42 << QByteArray("\x00", 1)
                                          << "compressed data is damaged (zlib: incorrect data check)";
    // Offset 10 is just past the two-byte zlib header, where the first deflate block begins. With
    // all bits set, its type field reads 3, a value that deflate reserves, so inflating fails at
    // once.
    QTest::newRow("a damaged deflate block") << 10 << QByteArray("\xff\xff\xff", 3) << "compressed data is damaged";
    // The four bytes read as 65536 in little-endian order. At 1032 to 1, the 35 compressed bytes
    // can hold at most 36120, so the length is refused before anything is inflated.
    QTest::newRow("a length beyond the data") << 4 << QByteArray("\x00\x00\x01\x00", 4)
                                              << "declares 65536 bytes, more than its 35 compressed bytes can hold";
    QTest::newRow("an unknown flag") << 0 << QByteArray("\x07", 1) << "unknown flag 7";
}

void TestComplex::damaged_attachments_in_a_real_file()
{
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    // attachment2.txt's stored data, inline in its row of the hidden table.
    const QByteArray hex = QByteArray::fromHex(
        "0100000020000000785e1361606060046216202e61a800620606c79292c4e48cdcd4bc1205230039d205d5");
    const std::vector<std::uint8_t> stored(hex.begin(), hex.end());
    std::vector<std::uint8_t> file = test_support::read_bytes(real_file(attachments_file));
    const auto found = std::search(file.begin(), file.end(), stored.begin(), stored.end());
    QVERIFY(found != file.end());
    // Searching again from the next byte proves that the pattern occurs once. With a second copy
    // in the file, the damage might land in bytes that the reader does not use.
    QVERIFY(std::search(found + 1, file.end(), stored.begin(), stored.end()) == file.end());
    // The bytes are overwritten in place, so the file keeps its size and every offset in it stays
    // valid. Only the attachment is damaged, not the pages or rows around it.
    std::copy(bytes.begin(), bytes.end(), found + at);
    QTemporaryDir dir;
    // The file name matters: the message checked below has to begin its report with
    // "damaged.accdb", which shows that the error names the file that was opened.
    const std::filesystem::path copy = dir.filePath("damaged.accdb").toStdString();
    test_support::write_bytes(copy, file);

    const auto db = jet::database::open(copy);
    jet::error_kind kind{};
    // Asking for the column is enough to raise the error, with no item read. Damage in one
    // attachment therefore makes the whole column fail here, not only the access to that item.
    const std::string message = error_of([&] { (void)db.complex_column("Table1", "Attachments"); }, &kind);
    QCOMPARE(kind, jet::error_kind::damaged);
    QVERIFY2(QString::fromStdString(message).contains(problem), message.c_str());
    // Which file, which column, which item.
    QVERIFY2(message.find("damaged.accdb: the database is damaged: ") != std::string::npos, message.c_str());
    QVERIFY2(message.find("the complex column \"Attachments\" of table \"Table1\"") != std::string::npos, message.c_str());
    QVERIFY2(message.find("(\"attachment2.txt\")") != std::string::npos, message.c_str());
    // The other complex column of the file is not touched by the damage.
    QCOMPARE(db.complex_column("MSysResources", "Data").item_count(), std::size_t{1});
}

// Tells three failures apart: a column that exists but has another type, a column that is missing,
// and a table that is missing. The last one is checked by its error kind instead of its message.
void TestComplex::columns_that_are_not_complex()
{
    const auto db = jet::database::open(real_file(attachments_file));
    const std::string not_complex = error_of([&] { (void)db.complex_column("Table1", "Comment"); });
    QVERIFY2(not_complex.find("column \"Comment\" of table \"Table1\" is not a complex column") != std::string::npos,
             not_complex.c_str());
    const std::string missing = error_of([&] { (void)db.complex_column("Table1", "Nope"); });
    QVERIFY2(missing.find("table \"Table1\" has no column named \"Nope\"") != std::string::npos, missing.c_str());
    jet::error_kind kind{};
    (void)error_of([&] { (void)db.complex_column("Nope", "Data"); }, &kind);
    QCOMPARE(kind, jet::error_kind::no_such_table);
}

void TestComplex::hidden_table_that_lost_its_page_data()
{
    QTest::addColumn<bool>("to_another_table");
    QTest::newRow("its page naming another table") << true;
    QTest::newRow("its page typed as a usage map") << false;
}

void TestComplex::hidden_table_that_lost_its_page()
{
    // The hidden table's usage map hands it a page that is not its own: its
    // four items are missing, not an attachment column empty in every row.
    QFETCH(bool, to_another_table);
    const std::string hidden = "f_F42896D510474144890B9076E2CD27D9_Field1";
    std::vector<std::uint8_t> file = test_support::read_bytes(real_file(attachments_file));
    std::uint32_t tdef = 0, other = 0;
    {
        // The undamaged file supplies both page numbers and confirms that the definition counts 4
        // rows. That count is what the reader can later compare with the rows it finds. The braces
        // close this database before the damaged copy is made.
        const auto db = jet::database::open(real_file(attachments_file));
        tdef = test_support::definition_page(db, hidden);
        other = test_support::definition_page(db, "Table1");
        QCOMPARE(db.stored_row_count(hidden), std::uint64_t{4});
    }
    constexpr std::size_t ps = jet::detail::jet4_page_size;
    std::size_t pages = 0;
    // Goes through the file page by page; the condition keeps a partial page at the end from being
    // read. A page belongs to the hidden table when its first byte marks it as data and its owner
    // field holds the table's definition page.
    for (std::size_t at = 0; at + ps <= file.size(); at += ps) {
        if (file[at] != jet::detail::page_data || test_support::get32(file, at + jet::detail::data_tdef_offset) != tdef)
            continue;
        // Either change disowns the page while the usage map and the row count stay as they were:
        // the owner field now names Table1, or the page is no longer typed as data.
        if (to_another_table)
            test_support::put32(file, at + jet::detail::data_tdef_offset, other);
        else
            file[at] = jet::detail::page_usage_map;
        ++pages;
    }
    // Without this check, a search that matched no page would leave the copy intact, and the test
    // would fail later for a reason that is hard to see.
    QVERIFY(pages > 0);
    QTemporaryDir dir;
    const std::filesystem::path copy = dir.filePath("damaged.accdb").toStdString();
    test_support::write_bytes(copy, file);

    const auto db = jet::database::open(copy);
    try {
        (void)db.complex_column("Table1", "Attachments");
        QFAIL("no error");
    } catch (const jet::error& e) {
        QCOMPARE(e.kind(), jet::error_kind::damaged);
        // The page reported is that of the table's definition, where the count of 4 stands, and
        // not the page that was changed. None of the rows can be found, hence "hold 0" in the
        // detail.
        QCOMPARE(e.details().page, std::optional<std::uint32_t>(tdef));
        QCOMPARE(e.details().detail, "the definition of table \"" + hidden + "\" counts 4 rows, but its pages hold 0");
    }
}

// Types travel as plain ints because they are cast back to column_type in the test. Each list of
// types runs parallel to its list of names. The two version history rows differ only in column
// order, so the kind must not depend on it.
void TestComplex::kind_of_template_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("kind");  // -1: not known
    const int text = int(column_type::text), memo = int(column_type::memo), date = int(column_type::date_time),
              ole = int(column_type::ole), lng = int(column_type::long_integer);
    QTest::newRow("attachment, as Access makes it")
        << QList<int>{memo, text, text, ole, date, lng}
        << QStringList{"FileURL", "FileName", "FileType", "FileData", "FileTimeStamp", "FileFlags"}
        << int(complex_kind::attachment);
    QTest::newRow("multi-valued texts") << QList<int>{text} << QStringList{"Value"} << int(complex_kind::multi_value);
    QTest::newRow("multi-valued doubles") << QList<int>{int(column_type::double_float)} << QStringList{"Value"}
                                          << int(complex_kind::multi_value);
    QTest::newRow("version history") << QList<int>{memo, date} << QStringList{"Value", "Modified"}
                                     << int(complex_kind::version_history);
    QTest::newRow("version history, the other order") << QList<int>{date, memo} << QStringList{"Modified", "Value"}
                                                      << int(complex_kind::version_history);
    QTest::newRow("two texts") << QList<int>{text, text} << QStringList{"A", "B"} << -1;
    QTest::newRow("no columns") << QList<int>{} << QStringList{} << -1;
}

void TestComplex::kind_of_template()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, names);
    QFETCH(int, kind);
    std::vector<jet::column> columns;
    for (qsizetype i = 0; i < types.size(); ++i) {
        jet::column c;
        c.name = names[i].toStdString();
        c.type = static_cast<column_type>(types[i]);
        columns.push_back(c);
    }
    // The result is optional, and an empty one is written as -1 so that it can be compared with
    // the expected number. No real kind may therefore have the value -1.
    const auto k = jet::detail::kind_of_template(columns);
    QCOMPARE(k ? int(*k) : -1, kind);
}

// The expected key is the index of the one Long Integer column that is neither a template value
// nor an auto number. In the first row, Value is the template's, T_C is numbered by the table
// itself, and so _C at index 2 is left. With none or two left over, the layout is a problem, not a
// guess.
void TestComplex::layout_of_flat_table_data()
{
    QTest::addColumn<QStringList>("flat");  // name:type[:auto]
    QTest::addColumn<int>("key");           // -1: a problem
    QTest::addColumn<QString>("problem");
    QTest::newRow("value, own number, key") << QStringList{"Value:text", "T_C:long:auto", "_C:long"} << 2 << "";
    QTest::newRow("key first") << QStringList{"_C:long", "Value:text"} << 0 << "";
    QTest::newRow("no key") << QStringList{"Value:text", "T_C:long:auto"} << -1 << "has no column for the key";
    QTest::newRow("two keys") << QStringList{"Value:text", "A:long", "B:long"} << -1 << "more than one column";
    QTest::newRow("no value") << QStringList{"Other:text", "_C:long"} << -1 << "has no column \"Value\"";
    QTest::newRow("a value of another type") << QStringList{"Value:long", "_C:long"} << -1
                                             << "has column \"Value\" of type Long Integer, not Text";
}

void TestComplex::layout_of_flat_table()
{
    QFETCH(QStringList, flat);
    QFETCH(int, key);
    QFETCH(QString, problem);
    std::vector<jet::column> tmpl(1);
    tmpl[0].name = "Value";
    tmpl[0].type = column_type::text;
    std::vector<jet::column> columns;
    std::vector<bool> auto_number;
    for (const QString& entry : flat) {
        const QStringList p = entry.split(':');
        jet::column c;
        c.name = p[0].toStdString();
        c.type = p[1] == "text" ? column_type::text : column_type::long_integer;
        columns.push_back(c);
        // An entry with a third part, such as "T_C:long:auto", splits into three and is marked as
        // an auto number. One flag is added for each column, so both vectors keep the same length
        // and order.
        auto_number.push_back(p.size() > 2);
    }
    const auto layout = jet::detail::layout_of_flat_table(complex_kind::multi_value, tmpl, columns, auto_number);
    // The result holds either a text that says what is wrong or a layout. A negative key selects
    // the text, and the return keeps the layout checks below from running on it.
    if (key < 0) {
        const auto* p = std::get_if<std::string>(&layout);
        QVERIFY(p);
        QVERIFY2(QString::fromStdString(*p).contains(problem), p->c_str());
        return;
    }
    const auto* l = std::get_if<jet::detail::flat_layout>(&layout);
    QVERIFY(l);
    QCOMPARE(l->key_column, std::size_t(key));
    QCOMPARE(l->fields.size(), std::size_t{1});
    // The field has its own lower-case name, "value", while field_columns leads back to the hidden
    // table's column, which keeps the name "Value".
    QCOMPARE(l->fields[0].name, std::string("value"));
    QCOMPARE(columns[l->field_columns[0]].name, std::string("Value"));
}

void TestComplex::attachment_parts_that_a_hidden_table_may_lack()
{
    const auto col = [](const char* name, column_type t) {
        jet::column c;
        c.name = name;
        c.type = t;
        return c;
    };
    // The template lists name, type and data, but the hidden table below has the data first. The
    // columns must thus be matched by name: field 0, the name, is column 1, and field 2, the data,
    // is column 0.
    const std::vector<jet::column> tmpl = {col("FileName", column_type::text), col("FileType", column_type::text),
                                           col("FileData", column_type::ole)};
    // Name, type and data, the key and the item's own number: url,
    // timestamp and flags are left NULL.
    std::vector<jet::column> flat = {col("FileData", column_type::ole), col("FileName", column_type::text),
                                     col("FileType", column_type::text), col("Own", column_type::long_integer),
                                     col("_Key", column_type::long_integer)};
    const auto layout = jet::detail::layout_of_flat_table(complex_kind::attachment, tmpl, flat,
                                                          {false, false, false, true, false});
    const auto* l = std::get_if<jet::detail::flat_layout>(&layout);
    QVERIFY(l);
    QCOMPARE(l->key_column, std::size_t{4});
    // The layout has all six attachment fields even when the hidden table has only three of them.
    // Fields 3 to 5 are marked no_column, so field numbers stay the same for each file. The data
    // field is given as binary although its column is of type ole.
    QCOMPARE(l->fields.size(), std::size_t{6});
    QCOMPARE(l->field_columns[0], std::size_t{1});
    QCOMPARE(l->field_columns[2], std::size_t{0});
    QCOMPARE(l->fields[2].type, column_type::binary);
    for (std::size_t f = 3; f < 6; ++f)
        QCOMPARE(l->field_columns[f], jet::detail::flat_layout::no_column);
    // Without its data, a hidden table is no attachment table.
    flat.erase(flat.begin());
    const auto without = jet::detail::layout_of_flat_table(complex_kind::attachment, tmpl, flat,
                                                           {false, false, true, false});
    QVERIFY(std::holds_alternative<std::string>(without));
    QCOMPARE(std::get<std::string>(without), std::string("has no column \"FileData\""));
}

void TestComplex::items_by_key()
{
    // A hidden table of multi-valued items as our writer makes it: keys out
    // of order, repeated, and a row without a key, which no cell can reach.
    QTemporaryDir dir;
    const std::string path = dir.filePath("flat.mdb").toStdString();
    jet::table_def def{"flat", {{"Value", column_type::double_float}, {"_key", column_type::long_integer}}};
    {
        // The braces end the writer's life before the file is opened for reading. Rows are added
        // in the order listed, and the item numbers expected below are their positions, counted
        // from 0.
        jet::database_writer w(path);
        const std::size_t t = w.add_table(def);
        const std::vector<std::vector<jet::cell>> rows = {
            {1.5, std::int64_t{7}}, {2.5, std::int64_t{-3}}, {3.5, std::int64_t{7}}, {4.5, std::monostate{}},
            {std::monostate{}, std::int64_t{7}}};
        for (const auto& r : rows)
            w.add_row(t, r);
        w.finish();
    }
    const auto db = jet::database::open(path);
    std::vector<jet::column> tmpl = db.table_columns("flat");
    // Dropping the last column, "_key", leaves only "Value" as the template. The empty list of
    // flags below marks no column as an auto number, so "_key" is found as the key.
    tmpl.pop_back();
    auto layout = jet::detail::layout_of_flat_table(complex_kind::multi_value, tmpl, db.table_columns("flat"), {});
    // If the layout were a problem text, std::get would throw and the test would fail here. The
    // index is built directly from the table that was read, so no catalog entry for a complex
    // column is needed.
    const jet::complex_values values(jet::detail::index_complex_values(
        complex_kind::multi_value, std::get<jet::detail::flat_layout>(std::move(layout)), db.read_table("flat"), path,
        "the test column"));
    // The row without a key is counted as an item although no key leads to it: 3 items for key 7,
    // 1 for key -3 and this one make 5.
    QCOMPARE(values.item_count(), std::size_t{5});
    const auto seven = values.items(7);
    // Items of one key come in row order, although a row with key -3 stands between them. A NULL
    // value, as in row 4, is still an item.
    QCOMPARE(std::vector<std::uint32_t>(seven.begin(), seven.end()), (std::vector<std::uint32_t>{0, 2, 4}));
    QCOMPARE(values.field(seven[1], 0).real, 3.5);
    QCOMPARE(values.field(seven[1], 0).type, column_type::double_float);
    QVERIFY(values.field(seven[2], 0).null);
    QCOMPARE(values.items(-3).size(), std::size_t{1});
    // Key 0 has no items, which shows that the row with a NULL key is not filed under 0. An
    // unknown key such as 8 gives an empty result, not an error.
    QCOMPARE(values.items(0).size(), std::size_t{0});
    QCOMPARE(values.items(8).size(), std::size_t{0});
    QVERIFY(values.memory_bytes() > 0);
}

void TestComplex::read_from_several_threads_at_once()
{
    // As the export's workers read them: one object, no locks.
    const auto db = jet::database::open(real_file(attachments_file));
    const jet::complex_values values = db.complex_column("Table1", "Attachments");
    const std::vector<std::int32_t> keys = keys_of(db, "Table1", 2);
    // Each thread adds only to its own element. The vector has its full size before the first
    // thread starts, so no element moves while the threads write.
    std::vector<std::size_t> bytes(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < bytes.size(); ++t) {
        // The index t is captured by value because the loop changes it while the threads run.
        // Everything else is shared by reference, which is sound because the threads are joined
        // before any of it goes out of scope.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (const std::int32_t key : keys)
                    for (const std::uint32_t item : values.items(key))
                        for (std::size_t f = 0; f < values.fields().size(); ++f)
                            bytes[t] += values.field(item, f).bytes.size();
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Four files: names of 15 bytes, types of 3, contents of 12.
    for (const std::size_t b : bytes)
        QCOMPARE(b, std::size_t{200 * 4 * (15 + 3 + 12)});
}

// The guiless main creates a core application only, so the tests run without a display. The moc
// output is included after it because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestComplex)
#include "test_complex.moc"
