/*
 * Pins down the small SELECT grammar that select_statement::parse takes: a star or a list of
 * column names, one table and an optional closing semicolon. accepts() compares the three fields
 * of the result with its row. rejects() expects an Exception whose Message both says what is wrong
 * and quotes the whole statement. The rows of both tables are independent of each other, so a new
 * case is one more row.
 */
#include "Exception.h"
#include "SelectStatement.h"

#include <QtTest>

using platform::select_statement;

class TestSelectStatement : public QObject {
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void rejects_data();
    void rejects();
};

void TestSelectStatement::accepts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("table");

    // With a star, all_columns is true and columns stays empty; a list of names gives the reverse.
    QTest::newRow("the program's query") << "select * from T_MSG" << true << QStringList{} << "T_MSG";
    QTest::newRow("upper case") << "SELECT * FROM T_MSG" << true << QStringList{} << "T_MSG";
    // Keywords match in any case, while the table name comes back as it was written, not in upper
    // case.
    QTest::newRow("mixed case keywords") << "SeLeCt * FrOm t_msg" << true << QStringList{} << "t_msg";
    QTest::newRow("trailing semicolon") << "select * from T_MSG;" << true << QStringList{} << "T_MSG";
    QTest::newRow("spaces and lines") << "  select\n*\n  from   T_MSG  ;  \n" << true << QStringList{} << "T_MSG";
    QTest::newRow("no spaces around star") << "select*from T_MSG" << true << QStringList{} << "T_MSG";
    QTest::newRow("one column") << "select msg from T_MSG" << false << QStringList{"msg"} << "T_MSG";
    QTest::newRow("column list") << "select id, num,msg from T_MSG" << false << QStringList{"id", "num", "msg"} << "T_MSG";
    // The brackets are taken off and the space inside is kept as part of the name.
    QTest::newRow("bracketed names") << "select [id], [my col] from [T MSG]" << false << QStringList{"id", "my col"} << "T MSG";
    // Brackets turn a keyword into a plain name; without them the same words are refused in
    // rejects_data().
    QTest::newRow("bracketed keyword as name") << "select [from] from [select]" << false << QStringList{"from"} << "select";
    QTest::newRow("Chinese names") << "select 编号 from 消息" << false << QStringList{"编号"} << "消息";
}

void TestSelectStatement::accepts()
{
    QFETCH(QString, sql);
    QFETCH(bool, all);
    QFETCH(QStringList, columns);
    QFETCH(QString, table);
    const auto s = select_statement::parse(sql);
    QCOMPARE(s.all_columns, all);
    QCOMPARE(s.columns, columns);
    QCOMPARE(s.table, table);
}

void TestSelectStatement::rejects_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("empty") << "" << "expected SELECT, found the end of the statement";
    // The offending word is quoted as the statement spells it, here in lower case.
    QTest::newRow("another statement") << "delete from T_MSG" << "expected SELECT, found \"delete\"";
    QTest::newRow("no columns") << "select from T_MSG" << "expected * or a column name, found \"from\"";
    QTest::newRow("no FROM") << "select * T_MSG" << "expected FROM, found \"T_MSG\"";
    QTest::newRow("no table") << "select * from" << "expected a table name, found the end of the statement";
    QTest::newRow("keyword as table") << "select * from select" << "expected a table name, found \"select\"";
    QTest::newRow("where clause") << "select * from T_MSG where id = 1" << "unexpected \"where\" after the table name";
    // A semicolon may only end the statement. What follows it gets the same complaint as text
    // straight after the table name.
    QTest::newRow("two statements") << "select * from T_MSG; select * from X" << "unexpected \"select\" after the table name";
    QTest::newRow("two tables") << "select * from A, B" << "unexpected \",\" after the table name";
    // After a comma only a name will do, so the message no longer offers the star as it does for
    // "select from".
    QTest::newRow("trailing comma in list") << "select id, from T_MSG" << "expected a column name, found \"from\"";
    // There are no aliases: a second name without a comma stands where FROM is expected.
    QTest::newRow("missing comma") << "select id num from T_MSG" << "expected FROM, found \"num\"";
    QTest::newRow("star with columns") << "select *, id from T_MSG" << "expected FROM, found \",\"";
    QTest::newRow("qualified name") << "select T_MSG.id from T_MSG" << "unexpected character '.'";
    QTest::newRow("expression") << "select id+1 from T_MSG" << "unexpected character '+'";
    QTest::newRow("unclosed bracket") << "select [id from T_MSG" << "not closed";
    // The complaint is about "where", not the open bracket behind it: faults are reported in
    // reading order. A parser that split the whole text into tokens first would fail this row.
    QTest::newRow("unclosed bracket after where") << "select * from T_MSG where [x" << "unexpected \"where\" after the table name";
    QTest::newRow("empty brackets") << "select [] from T_MSG" << "an empty name in brackets";
    // The three quotes are the offending quote character between the message's own pair.
    QTest::newRow("quoted string") << "select 'x' from T_MSG" << "unexpected character '''";
}

void TestSelectStatement::rejects()
{
    QFETCH(QString, sql);
    QFETCH(QString, complaint);
    try {
        // The result is dropped, because returning at all is the failure; the real checks are in
        // the catch block.
        select_statement::parse(sql);
        QFAIL("accepted a statement it does not support");
    } catch (const Exception& e) {
        // The complaint is looked for inside the message, so a row may give just a fragment such
        // as "not closed". A mismatch prints the full message.
        QVERIFY2(e.Message.contains(complaint), qPrintable(e.Message));
        QVERIFY2(e.Message.contains(QStringLiteral("\"%1\"").arg(sql)), qPrintable(e.Message));
    }
}

QTEST_GUILESS_MAIN(TestSelectStatement)
#include "test_select_statement.moc"
