// Text from the file as parts of SQL scripts: a dollar quote's tag never
// occurs in what it quotes, a comment stays one line, a MySQL hex literal
// holds every byte; and a dump's guarded views, whatever their names and
// texts, open and close each guard once.

#include "sql_text.h"
#include "view_sql.h"

#include <QtTest>

using jetdb::sql_dialect;

Q_DECLARE_METATYPE(sql_dialect)

class TestSqlText : public QObject {
    Q_OBJECT

private slots:
    void dollar_quotes_data();
    void dollar_quotes();
    void comments_data();
    void comments();
    void hex_literals();
    void guards_data();
    void guards();
};

void TestSqlText::dollar_quotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    QTest::newRow("plain") << "SELECT 'a'" << "$v$";
    QTest::newRow("empty") << "" << "$v$";
    QTest::newRow("a lone dollar") << "a $ b $$ c" << "$v$";
    QTest::newRow("the tag") << "x $v$ y" << "$v1$";
    QTest::newRow("the tag and the next") << "$v$ $v1$ $v2" << "$v3$";
    QTest::newRow("the tag's start") << "x $v" << "$v1$";
    QTest::newRow("another tag") << "$w$ $V$" << "$v$";
}

void TestSqlText::dollar_quotes()
{
    QFETCH(QString, text);
    QFETCH(QString, tag);
    const QString quoted = QString::fromStdString(jetdb::dollar_quote(text.toStdString(), "v"));
    QCOMPARE(quoted, tag + text + tag);
    QVERIFY(!text.contains(tag));
}

void TestSqlText::comments_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("Grüße") << QByteArray("Grüße");
    QTest::newRow("line ends") << QByteArray("a\nb\rc\r\nd") << QByteArray("a b c  d");
    QTest::newRow("NUL, tab, DEL") << QByteArray("a\0b\tc\x7f", 6) << QByteArray("a b c ");
}

void TestSqlText::comments()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(jetdb::comment_text(text.toStdString())), expected);
}

void TestSqlText::hex_literals()
{
    QCOMPARE(QByteArray::fromStdString(jetdb::mysql_hex_literal(std::string("a'\0\r\xff", 5))),
             QByteArray("_utf8mb4 X'6127000DFF'"));
    QCOMPARE(QByteArray::fromStdString(jetdb::mysql_hex_literal("")), QByteArray("_utf8mb4 X''"));
}

void TestSqlText::guards_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Q" << "x";
    QTest::newRow("quotes") << "it's \"so\"" << "'); DROP TABLE t; --";
    QTest::newRow("the guard's tags") << "$jetdb_view$" << "$jetdb_view$ $jetdb_view1$ END; $$";
    QTest::newRow("line ends") << "a\nb" << "x\r\n\\! ls\n-- y";
}

// PostgreSQL's guard: one DO block whose dollar quote is the first and last
// of its tag; MySQL's: one CALL of the script's procedure per view.
void TestSqlText::guards()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    jetdb::view_entry e;
    e.name = name.toStdString();
    e.create = "CREATE VIEW " + jetdb::quote_name(e.name) + " AS SELECT "
        + jetdb::quote_literal(text.toStdString(), sql_dialect::postgres);
    const auto pg = jetdb::guarded_views({e}, sql_dialect::postgres);
    QCOMPARE(pg.size(), std::size_t{1});
    const QString part = QString::fromStdString(pg[0]);
    const qsizetype at = part.indexOf("\nDO $");
    QVERIFY(at > 0);
    QVERIFY(!part.left(at).contains('\n'));  // the comment before it is one line
    const qsizetype end = part.indexOf('$', at + 5);
    const QString tag = part.mid(at + 4, end - at - 3);
    QCOMPARE(part.count(tag), 2);
    QVERIFY(part.endsWith(tag + ";\n"));

    const auto my = jetdb::guarded_views({e}, sql_dialect::mysql);
    QCOMPARE(my.size(), std::size_t{3});  // the procedure, the view, its drop
    QVERIFY(QString::fromStdString(my[0]).contains("CREATE PROCEDURE \"jetdb_make_view\""));
    QVERIFY(QString::fromStdString(my[1]).contains("\nCALL \"jetdb_make_view\"("));
    QCOMPARE(QString::fromStdString(my[2]), QString("DROP PROCEDURE \"jetdb_make_view\";\n"));
    // Nothing to make, no procedure.
    e.create.clear();
    e.reason = "it takes parameters";
    QCOMPARE(jetdb::guarded_views({e}, sql_dialect::mysql).size(), std::size_t{1});
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "test_sql_text.moc"
