// Reading a table in batches on worker threads hands over exactly what a
// cursor reads, in the same order, however many threads and however the
// pages are split; and the threads keep to their own memory (the test runs
// under ThreadSanitizer too).
#include "file/format.h"
#include "jet/processors.h"
#include "reader_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <sched.h>

using jet::cell;
using jet::column_type;
namespace fs = std::filesystem;
namespace fmt = jet::detail;

namespace {

using bytes = std::vector<std::uint8_t>;

// Turns a value into a string so that rows from different readers can be compared with ==. A NULL
// gives just its type and N, so whatever its other fields hold does not count. For other values
// every field goes in, also those the type does not use.
std::string key_of(const jet::value_view& v)
{
    std::string k = std::to_string(static_cast<int>(v.type)) + (v.null ? "N" : "V");
    if (v.null)
        return k;
    std::uint64_t bits;
    // The bits are taken and not a decimal text, so nothing is rounded, 0.0 and -0.0 differ, and a
    // NaN equals itself. The field must be as wide as the 64-bit integer.
    std::memcpy(&bits, &v.real, sizeof bits);
    return k + std::to_string(v.integer) + ":" + std::to_string(bits) + ":" + std::string(v.bytes);
}

// The reference for the scans: one thread, one row after another. Each row is copied into a string
// before the cursor moves on, so nothing here depends on how long a view stays valid.
std::vector<std::string> through_cursor(const jet::database& db, const std::string& table)
{
    std::vector<std::string> rows;
    auto cursor = db.open_table(table);
    while (cursor.next()) {
        std::string row;
        for (std::size_t c = 0; c < cursor.columns().size(); ++c)
            row += key_of(cursor.value(c)) + "|";
        rows.push_back(row);
    }
    return rows;
}

// A consumer that turns rows into text in work and joins them in done. Each slot has a text list
// of its own, so several work calls can run at once without a lock as long as no two share a slot.
// The members that done changes have no lock either: the class relies on done calls coming one at
// a time and in table order.
class collect final : public jet::batch_consumer {
public:
    // The outer list gets its full size before any work starts and is never resized during the
    // scan, as that would move the lists under the threads that write to them.
    void begin(std::size_t slot_count) override
    {
        texts_.assign(slot_count, {});
        slot_count_ = slot_count;
    }
    void work(jet::row_batch& rows, std::size_t slot) override
    {
        auto& out = texts_[slot];
        // Slots are used again for later batches, so the rows of the batch before must go first.
        out.clear();
        for (std::size_t r = 0; r < rows.row_count(); ++r) {
            std::string row;
            for (std::size_t c = 0; c < rows.column_count(); ++c)
                row += key_of(rows.value(r, c)) + "|";
            out.push_back(row);
        }
    }
    void done(jet::row_batch& rows, std::size_t slot) override
    {
        // Only the number of rows is compared, a cheap sign that slot and batch still belong
        // together. The exception is no jet::error, so it cannot pass for a damaged file.
        if (texts_[slot].size() != rows.row_count())
            throw std::logic_error("a batch changed between work and done");
        rows_.insert(rows_.end(), texts_[slot].begin(), texts_[slot].end());
        ++batches_;
    }
    std::vector<std::string> rows_;
    std::size_t batches_ = 0;
    std::size_t slot_count_ = 0;

private:
    std::vector<std::vector<std::string>> texts_;
};

// Builds its rows exactly like the cursor and the consumer, separator included, so the three lists
// can be compared directly.
std::vector<std::string> through_snapshot(const jet::table_data& t)
{
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < t.column_count(); ++c)
            row += key_of(t.value(r, c)) + "|";
        rows.push_back(row);
    }
    return rows;
}

test_support::table_rows texts(std::size_t rows, std::uint64_t seed, bool cjk)
{
    test_support::table_rows t{{"T_MSG",
                           {{"id", column_type::long_integer},
                            {"msg", column_type::text, 255},
                            {"amount", column_type::currency},
                            {"when", column_type::date_time},
                            {"flag", column_type::boolean}}},
                          {}};
    // The periods 17, 5 and 3 share no factors, so the NULLs of the two columns and the CJK rows
    // meet in every combination. Dates in sevenths have no exact binary form, which gives the bit
    // comparison something to catch.
    for (std::size_t i = 0; i < rows; ++i)
        t.rows.push_back({cell{static_cast<std::int64_t>(i)},
                          i % 17 == 0 ? cell{} : cell{test_support::sample_text(i % 120, seed + i, cjk && i % 3 == 0)},
                          i % 5 == 0 ? cell{} : cell{static_cast<std::int64_t>(i * 12345)},
                          cell{40000.0 + static_cast<double>(i) / 7.0}, cell{static_cast<std::int64_t>(i % 2)}});
    return t;
}

test_support::table_rows memos()
{
    test_support::table_rows t{{"T_MSG", {{"id", column_type::long_integer}, {"notes", column_type::memo},
                                     {"blob", column_type::ole}}},
                          {}};
    for (std::int64_t i = 0; i < 400; ++i) {
        // Inline, on one page and on chains of pages, CJK and not.
        const auto n = static_cast<std::size_t>(i);
        // Of four rows in turn one has length 30, one 900 and one 60. The remaining one is long
        // below row 120, from 3400 in row 2 to 26600 in row 118, and 60 after that.
        const std::size_t length = n % 4 == 0 ? 30 : n % 4 == 1 ? 900 : n % 4 == 2 && n < 120 ? 3000 + 200 * n : 60;
        t.rows.push_back({cell{i}, i % 9 == 0 ? cell{} : cell{test_support::sample_text(length, 7 + n, i % 2 == 0)},
                          cell{std::string(n % 50 * 97, static_cast<char>(i))}});
    }
    return t;
}

// Every type but long values, in 70 columns so that the null mask goes past
// 64 bits, NULL in a pattern of its own in each column.
test_support::table_rows wide(std::size_t rows)
{
    test_support::table_rows t{test_support::every_type_table("T_MSG"), {}};
    auto& columns = t.def.columns;
    // Long values have a shape of their own in memos(), so both kinds are taken out here.
    std::erase_if(columns, [](const jet::column_def& c) {
        return c.type == column_type::memo || c.type == column_type::ole;
    });
    // Marks where the typed columns end and the fillers begin; the text branch below needs it to
    // keep to the shorter limit of the fillers.
    const std::size_t typed = columns.size();
    while (columns.size() < 70)
        columns.push_back(columns.size() % 2 ? jet::column_def{"n" + std::to_string(columns.size()), column_type::integer}
                                             : jet::column_def{"t" + std::to_string(columns.size()), column_type::text, 40});
    for (std::size_t i = 0; i < rows; ++i) {
        std::vector<cell> r;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::uint64_t v = i * 2654435761u + c * 40503u;
            // Column c is NULL every c % 7 + 2 rows, so the period is 2 to 8. Column 3 has period
            // 5 and is NULL in rows 2, 7 and 12. Boolean columns always get a value.
            if ((i + c) % (c % 7 + 2) == 0 && columns[c].type != column_type::boolean) {
                r.emplace_back();
                continue;
            }
            switch (columns[c].type) {
            case column_type::boolean:
            // Takes the Boolean to be column 0: there the value is 0 or 1, while a byte column
            // gets 0 to 255. Moving the Boolean in every_type_table means changing this test as
            // well.
            case column_type::byte: r.emplace_back(static_cast<std::int64_t>(v % (c == 0 ? 2 : 256))); break;
            case column_type::integer: r.emplace_back(static_cast<std::int64_t>(v % 65536) - 32768); break;
            case column_type::long_integer: r.emplace_back(std::int64_t{static_cast<std::int32_t>(v)}); break;
            // The product may wrap, which is well defined for unsigned numbers, and so reaches
            // both signs and the whole 64-bit range.
            case column_type::currency: r.emplace_back(static_cast<std::int64_t>(v * v)); break;
            case column_type::single_float:
            case column_type::double_float:
            // Eighths below 12500 need at most 17 significant bits, so they are exact even in a
            // single and come back unchanged.
            case column_type::date_time: r.emplace_back(static_cast<double>(v % 100000) / 8.0); break;
            case column_type::binary: r.emplace_back(std::string(v % 30, static_cast<char>(v))); break;
            case column_type::replication_id: r.emplace_back(std::string(16, static_cast<char>(v))); break;
            case column_type::decimal: {
                std::string digits = std::to_string(v % 1000000000);
                const std::size_t scale = columns[c].scale;
                if (scale > 0) {
                    // Pads with zeros until one digit stands before the point. With scale 4 the
                    // value 7 becomes "00007" and then "0.0007". An odd v gets a minus sign; its
                    // digits are odd too, so a negative zero cannot arise.
                    digits.insert(0, scale + 1 > digits.size() ? scale + 1 - digits.size() : 0, '0');
                    digits.insert(digits.size() - scale, ".");
                }
                r.emplace_back((v % 2 ? "-" : "") + digits);
                break;
            }
            // Text: up to 89 long in the typed column and up to 29 in the fillers, whose limit is
            // 40.
            default: r.emplace_back(test_support::sample_text(c < typed ? i % 90 : i % 30, i + c, (i + c) % 3 == 0)); break;
            }
        }
        t.rows.push_back(std::move(r));
    }
    return t;
}

// The table's data pages, in file order.
std::vector<std::uint32_t> data_pages(const bytes& file, std::uint32_t tdef)
{
    std::vector<std::uint32_t> pages;
    // The condition asks for a whole page, so a partial one at the end of the file is never read.
    for (std::uint32_t p = 3; (p + 1) * fmt::jet4_page_size <= file.size(); ++p) {
        const std::size_t at = p * fmt::jet4_page_size;
        std::uint32_t owner;
        std::memcpy(&owner, &file[at + fmt::data_tdef_offset], 4);
        // Both tests are needed: the owner tells this table's pages from those of other tables,
        // and on a page of another kind the same four bytes need not be an owner at all.
        if (file[at] == fmt::page_data && owner == tdef)
            pages.push_back(p);
    }
    return pages;
}

// Every tenth row of the first page becomes an overflow pointer to a row of
// the last page, as Jet leaves a row that grew too large for its page.
void make_overflow_rows(const fs::path& path)
{
    bytes b = test_support::read_bytes(path);
    const auto db = jet::database::open(path);
    const auto pages = data_pages(b, test_support::definition_page(db, "T_MSG"));
    // With more than three pages the first and the last are different ones. A failed check leaves
    // only this helper, but the running test still counts as failed.
    QVERIFY(pages.size() > 3);
    const std::size_t ps = fmt::jet4_page_size;
    const std::size_t table = fmt::jet4_data_row_count_offset + 2;
    const std::size_t first = pages.front() * ps;
    const std::uint16_t count = static_cast<std::uint16_t>(b[first + fmt::jet4_data_row_count_offset]
                                                           | (b[first + fmt::jet4_data_row_count_offset + 1] << 8));
    // The row table starts two bytes after the row count and has two bytes for each row. The
    // pointer overwrites the first four bytes of the old row, and the entry keeps its offset and
    // gains the flag. The flag lies in the upper half of the entry, hence the second byte and the
    // shift by 8.
    for (std::uint16_t r = 1; r < count; r += 10) {
        const std::size_t entry = first + table + 2 * r;
        const std::uint16_t offset = static_cast<std::uint16_t>((b[entry] | (b[entry + 1] << 8)) & fmt::row_offset_mask);
        const std::uint32_t target = fmt::make_pointer(pages.back(), r % 5);
        std::memcpy(&b[first + offset], &target, 4);
        b[entry + 1] |= fmt::row_lookup_flag >> 8;
    }
    test_support::write_bytes(path, b);
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT

private slots:
    void same_rows_as_a_cursor_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<int>("pages_per_batch");
        // Six shapes with three thread counts and three batch sizes make 54 rows.
        for (const char* shape : {"texts over many pages", "memos on chains of pages", "overflow rows", "Jet 3",
                                  "page key", "every other type, 70 columns"}) {
            for (const unsigned threads : {1u, 2u, 5u})
                for (const int pages : {1, 3, 0})
                    QTest::newRow(QString("%1, %2 threads, %3 pages a batch").arg(shape).arg(threads).arg(pages).toUtf8())
                        << QString(shape) << threads << pages;
        }
    }

    // Reads one file three ways: by cursor, by scan_table and by read_table. The cursor's rows are
    // what the other two must match, so no expected values are kept here, not even for the
    // overflow rows.
    void same_rows_as_a_cursor()
    {
        QFETCH(QString, shape);
        QFETCH(unsigned, threads);
        QFETCH(int, pages_per_batch);
        QTemporaryDir dir;
        const fs::path path = dir.filePath("scan.mdb").toStdString();
        jet::create_options options;
        if (shape == "Jet 3")
            options.format = jet::file_format::jet3;
        if (shape == "page key")
            options.database_key = 0x1234ABCD;
        // The four shapes not named here share the plain text table. Jet 3 gets it without CJK.
        test_support::write_shape(
            path, {options,
                   {shape == "memos on chains of pages"          ? memos()
                        : shape == "every other type, 70 columns" ? wide(600)
                                                                  : texts(3000, 3, shape != "Jet 3")}});
        // Must come before the file is opened for reading, so that the cursor and the scans all
        // see the changed rows.
        if (shape == "overflow rows")
            make_overflow_rows(path);

        const auto db = jet::database::open(path);
        const auto expected = through_cursor(db, "T_MSG");
        // Without this a reader that found no rows at all would agree with itself and pass.
        QVERIFY(expected.size() > 50);
        jet::scan_options scan;
        scan.threads = threads;
        scan.pages_per_batch = static_cast<std::size_t>(pages_per_batch);
        collect got;
        db.scan_table("T_MSG", got, scan);
        // Comes before the loop, which uses positions of the expected list to index the scanned
        // one.
        QCOMPARE(got.rows_.size(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r)
            QVERIFY2(got.rows_[r] == expected[r], qPrintable(QString("row %1 differs").arg(r)));
        // Shows that the table really was split; one large batch would satisfy the row comparison
        // too.
        if (pages_per_batch == 1)
            QVERIFY(got.batches_ > 3);
        QVERIFY(through_snapshot(db.read_table("T_MSG", scan)) == expected);
    }

    // Confined to fewer processors than the machine has (taskset, a
    // container's CPU set), a scan by default starts no more threads than
    // it may run: one processor decodes on the calling thread alone.
    void the_default_follows_the_processors_allowed_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("slot_count");  // one thread: one; n threads: two each
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("two") << 2 << 4;
    }

    void the_default_follows_the_processors_allowed()
    {
        QFETCH(int, processors);
        QFETCH(int, slot_count);
        // The mask as it was, kept to be put back at the end, since the setting outlives this
        // test.
        cpu_set_t all;
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        if (CPU_COUNT(&all) < processors)
            QSKIP("this machine lets the test run on fewer processors");
        cpu_set_t some;
        CPU_ZERO(&some);
        // Takes the first processors the test may use, which need not start at 0. The loop needs
        // no upper limit, because the count above has shown that enough are there.
        for (int cpu = 0, taken = 0; taken < processors; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        QCOMPARE(sched_setaffinity(0, sizeof some, &some), 0);
        // Read while the narrow mask holds, but compared later. A failed comparison returns at
        // once, and here that would leave the following tests on the narrow mask.
        const unsigned seen = jet::available_processors();
        collect got;
        QTemporaryDir dir;
        const fs::path path = dir.filePath("scan.mdb").toStdString();
        test_support::write_shape(path, {{}, {texts(3000, 5, true)}});
        const auto db = jet::database::open(path);
        // Threads inherit the mask of the thread that starts them, so the workers of this scan are
        // confined too. The empty options leave the number of threads to the library.
        db.scan_table("T_MSG", got, {});
        QCOMPARE(sched_setaffinity(0, sizeof all, &all), 0);
        QCOMPARE(seen, static_cast<unsigned>(processors));
        QCOMPARE(got.slot_count_, static_cast<std::size_t>(slot_count));
        QCOMPARE(got.rows_.size(), std::size_t{3000});
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "test_scan.moc"
