/*
 * Checks the sentences shown to the user when the Jet engine fails. One test installs the
 * translations for a locale, builds a jet::error with its details and compares the wording from
 * engine_message(), with each failure tried in seven locales. The other passes throwing work to
 * engine_call() and looks at the exception that comes out. The installed translations outlast a
 * single test, so each test sets the locale it needs and the last step goes back to the C locale.
 */
#include "TestMain.h"
#include "EngineMessage.h"
#include "Exception.h"
#include "Translations.h"

#include <stdexcept>

// Lets the enum be kept in a QVariant, which the test table uses for its cells. It must stand at
// namespace scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(jet::error_kind)

// The program words the engine's failures itself, in the user's language;
// the page and offset of damage follow as the engine gives them.
class TestEngineMessage : public QObject {
    Q_OBJECT

private slots:
    void worded_by_kind_data();
    void worded_by_kind();
    void engine_call_turns_failures_into_exception();
    void cleanupTestCase();
};

void TestEngineMessage::worded_by_kind_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<jet::error_kind>("kind");
    QTest::addColumn<int>("page");  // -1: none
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("expected");

    // What happened comes first, the file last, in every language.
    using k = jet::error_kind;
    // One entry holds the three wordings of a failure, and the loop below spreads them over the
    // locales. A new failure therefore needs one entry, not seven rows.
    const struct {
        const char* name;
        k kind;
        int page;
        const char* detail;
        const char* zh_cn;
        const char* zh_tw;
        const char* en;
    } cases[] = {
        {"missing file", k::not_found, -1, "", "找不到该文件：/d/a.mdb", "找不到該檔案：/d/a.mdb", "The file could not be found: /d/a.mdb"},
        {"not a database", k::not_a_database, -1, "", "不是 Access 数据库（文件开头没有 Jet 标识）：/d/a.mdb",
         "不是 Access 資料庫（檔案開頭沒有 Jet 標識）：/d/a.mdb", "Not an Access database (no Jet signature at its start): /d/a.mdb"},
        {"encrypted ACE file", k::encrypted, -1, "what the engine saw",
         "使用 Office 加密方案（what the engine saw）加密，目前尚不支持：/d/a.mdb",
         "使用 Office 加密方案（what the engine saw）加密，目前尚不支援：/d/a.mdb",
         "Encrypted with an Office scheme (what the engine saw), which is not supported yet: /d/a.mdb"},
        {"password needed", k::password_required, -1, "", "需要密码：/d/a.mdb", "需要密碼：/d/a.mdb",
         "A password is needed: /d/a.mdb"},
        {"password wrong", k::password_wrong, -1, "", "密码错误：/d/a.mdb", "密碼錯誤：/d/a.mdb",
         "The password is wrong: /d/a.mdb"},
        {"code page without a decoder", k::unknown_code_page, -1, "437", "文本使用代码页 437，无法解码：/d/a.mdb",
         "文字使用字碼頁 437，無法解碼：/d/a.mdb", "The text is in code page 437, which cannot be decoded: /d/a.mdb"},
        {"a folder", k::not_a_file, -1, "directory", "这是文件夹，不是数据库文件：/d/a.mdb", "這是資料夾，不是資料庫檔案：/d/a.mdb",
         "This is a folder, not a database file: /d/a.mdb"},
        {"a FIFO", k::not_a_file, -1, "fifo", "这是命名管道（FIFO），不是数据库文件：/d/a.mdb", "這是具名管道（FIFO），不是資料庫檔案：/d/a.mdb",
         "This is a named pipe (FIFO), not a database file: /d/a.mdb"},
        {"a device", k::not_a_file, -1, "device", "这是设备，不是数据库文件：/d/a.mdb", "這是裝置，不是資料庫檔案：/d/a.mdb",
         "This is a device, not a database file: /d/a.mdb"},
        {"damaged, with the reason", k::damaged, 12, "this page is not a data page",
         "数据库已损坏，位于第 12 页，偏移 0x1a（this page is not a data page）：/d/a.mdb",
         "資料庫已損毀，位於第 12 頁，偏移 0x1a（this page is not a data page）：/d/a.mdb",
         "The database is damaged at page 12, offset 0x1a (this page is not a data page): /d/a.mdb"},
        {"damaged, no place given", k::damaged, 0, "the catalog has no column \"Name\"",
         "数据库已损坏（the catalog has no column \"Name\"）：/d/a.mdb", "資料庫已損毀（the catalog has no column \"Name\"）：/d/a.mdb",
         "The database is damaged (the catalog has no column \"Name\"): /d/a.mdb"},
        {"linked table", k::linked_table, -1, "the Access database /d/b.mdb, table T",
         "这是一个链接表，其数据位于the Access database /d/b.mdb, table T：/d/a.mdb",
         "這是一個連結資料表，其資料位於the Access database /d/b.mdb, table T：/d/a.mdb",
         "This is a linked table; its rows are in the Access database /d/b.mdb, table T: /d/a.mdb"},
        {"damaged, no reason", k::damaged, 12, "", "数据库已损坏，位于第 12 页，偏移 0x1a：/d/a.mdb", "資料庫已損毀，位於第 12 頁，偏移 0x1a：/d/a.mdb",
         "The database is damaged at page 12, offset 0x1a: /d/a.mdb"},
    };
    for (const auto& c : cases) {
        // The literals hold UTF-8 bytes, so they are decoded explicitly.
        const QString detail = QString::fromUtf8(c.detail);
        QTest::newRow(qPrintable(QStringLiteral("zh_CN, ") + c.name)) << "zh_CN" << c.kind << c.page << detail << QString::fromUtf8(c.zh_cn);
        QTest::newRow(qPrintable(QStringLiteral("zh_TW, ") + c.name)) << "zh_TW" << c.kind << c.page << detail << QString::fromUtf8(c.zh_tw);
        // Hong Kong shares the traditional wording with Taiwan, as Singapore shares the simplified
        // one with mainland China.
        QTest::newRow(qPrintable(QStringLiteral("zh_HK, ") + c.name)) << "zh_HK" << c.kind << c.page << detail << QString::fromUtf8(c.zh_tw);
        QTest::newRow(qPrintable(QStringLiteral("zh_SG, ") + c.name)) << "zh_SG" << c.kind << c.page << detail << QString::fromUtf8(c.zh_cn);
        QTest::newRow(qPrintable(QStringLiteral("zh_Hans, ") + c.name)) << "zh_Hans" << c.kind << c.page << detail << QString::fromUtf8(c.zh_cn);
        // An explicit script outweighs the region: zh_HK alone gives traditional characters, but
        // zh_Hans_HK must give simplified ones.
        QTest::newRow(qPrintable(QStringLiteral("zh_Hans_HK, ") + c.name)) << "zh_Hans_HK" << c.kind << c.page << detail << QString::fromUtf8(c.zh_cn);
        QTest::newRow(qPrintable(QStringLiteral("C, ") + c.name)) << "C" << c.kind << c.page << detail << QString::fromUtf8(c.en);
    }
}

void TestEngineMessage::worded_by_kind()
{
    QFETCH(QString, locale);
    QFETCH(jet::error_kind, kind);
    QFETCH(int, page);
    QFETCH(QString, detail);
    QFETCH(QString, expected);
    // Must come before engine_message(), whose wording depends on the translations in force when
    // it is called.
    platform::install_translations(QLocale(locale));
    // Page and offset start out unset. They are filled in below only for rows that give a page.
    jet::error_details d{kind, "/d/a.mdb", {}, {}, detail.toStdString()};
    if (page >= 0) {
        d.page = static_cast<std::uint32_t>(page);
        // Page 12 goes with offset 0x1a, and both must appear in the sentence. Page 0 goes with
        // offset 0, and the expected text then names no place at all.
        d.offset = page == 0 ? 0 : 0x1a;
    }
    // This sentence appears in none of the expected texts, so a row fails if the engine's own
    // words are used although details were given.
    const jet::error e("the engine's English sentence", d);
    QCOMPARE(platform::engine_message(e), expected);
}

void TestEngineMessage::engine_call_turns_failures_into_exception()
{
    platform::install_translations(QLocale::c());
    // Returns the Message of the Exception that engine_call() raises, or an empty string if
    // nothing is thrown, which matches none of the texts expected below. An exception of another
    // type is not caught here and fails the test.
    auto message = [](auto&& work) {
        try {
            platform::engine_call(work);
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    };
    // The details decide the wording: the engine's "is a directory" sentence is replaced by the
    // program's own.
    QCOMPARE(message([] { throw jet::error("/d/a.mdb: is a directory", {jet::error_kind::not_a_file, "/d/a.mdb", {}, {}, "directory"}); }),
             QStringLiteral("This is a folder, not a database file: /d/a.mdb"));
    // Without details, the engine's own sentence stands.
    QCOMPARE(message([] { throw jet::error("database_writer: used after it was moved from"); }),
             QStringLiteral("database_writer: used after it was moved from"));
    // Other standard exceptions become an Exception too, with what() read as UTF-8 so that the
    // Chinese text survives.
    QCOMPARE(message([] { throw std::runtime_error("other 失败"); }), QStringLiteral("other 失败"));
    // Running out of memory is the exception to this: std::bad_alloc must pass through with its
    // type unchanged, so that callers can still tell it from an engine failure.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, platform::engine_call([] { throw std::bad_alloc(); }));
}

void TestEngineMessage::cleanupTestCase()
{
    platform::install_translations(QLocale::c());
}

VORLANK_TEST_MAIN(TestEngineMessage)
#include "test_engine_message.moc"
