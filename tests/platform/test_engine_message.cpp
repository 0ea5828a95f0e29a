#include "TestMain.h"
#include "EngineMessage.h"
#include "Exception.h"
#include "Translations.h"

#include <stdexcept>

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
    QTest::addColumn<QString>("expected");

    using k = jet::error_kind;
    const struct {
        const char* name;
        k kind;
        int page;
        const char* zh;
        const char* en;
    } cases[] = {
        {"missing file", k::not_found, -1, "/d/a.mdb：找不到该文件（文件不存在）", "/d/a.mdb: the file could not be found (no such file)"},
        {"not a database", k::not_a_database, -1, "/d/a.mdb：不是 Access 数据库（文件开头没有 Jet 标识）",
         "/d/a.mdb: is not an Access database (no Jet signature at its start)"},
        {"encrypted ACE file", k::encrypted, -1, "/d/a.mdb：使用 Office 加密方案（what the engine saw）加密，目前尚不支持",
         "/d/a.mdb: is encrypted with an Office scheme (what the engine saw), which is not supported yet"},
        {"password needed", k::password_required, -1, "/d/a.mdb：受密码保护，但未提供密码",
         "/d/a.mdb: is protected by a password, and none was given"},
        {"password wrong", k::password_wrong, -1, "/d/a.mdb：受密码保护，提供的密码不正确",
         "/d/a.mdb: is protected by a password, and the password given is wrong"},
        {"damaged", k::damaged, 12, "/d/a.mdb：数据库已损坏：第 12 页，偏移 0x1a", "/d/a.mdb: the database is damaged: page 12, offset 0x1a"},
    };
    for (const auto& c : cases) {
        QTest::newRow(qPrintable(QStringLiteral("zh_CN, ") + c.name)) << "zh_CN" << c.kind << c.page << QString::fromUtf8(c.zh);
        QTest::newRow(qPrintable(QStringLiteral("C, ") + c.name)) << "C" << c.kind << c.page << QString::fromUtf8(c.en);
    }
}

void TestEngineMessage::worded_by_kind()
{
    QFETCH(QString, locale);
    QFETCH(jet::error_kind, kind);
    QFETCH(int, page);
    QFETCH(QString, expected);
    platform::install_translations(QLocale(locale));
    jet::error_details d{kind, "/d/a.mdb", {}, {}, "what the engine saw"};
    if (page >= 0) {
        d.page = static_cast<std::uint32_t>(page);
        d.offset = 0x1a;
    }
    const jet::error e("the engine's English sentence", d);
    QCOMPARE(platform::engine_message(e), expected);
}

void TestEngineMessage::engine_call_turns_failures_into_exception()
{
    platform::install_translations(QLocale::c());
    auto message = [](auto&& work) {
        try {
            platform::engine_call(work);
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    };
    QCOMPARE(message([] { throw jet::error("/d/a.mdb: is a directory", {jet::error_kind::not_a_file, "/d/a.mdb", {}, {}, {}}); }),
             QStringLiteral("/d/a.mdb: is a directory or a device, not a database file"));
    // Without details, the engine's own sentence stands.
    QCOMPARE(message([] { throw jet::error("database_writer: used after it was moved from"); }),
             QStringLiteral("database_writer: used after it was moved from"));
    QCOMPARE(message([] { throw std::runtime_error("other 失败"); }), QStringLiteral("other 失败"));
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, platform::engine_call([] { throw std::bad_alloc(); }));
}

void TestEngineMessage::cleanupTestCase()
{
    platform::install_translations(QLocale::c());
}

VORLANK_TEST_MAIN(TestEngineMessage)
#include "test_engine_message.moc"
