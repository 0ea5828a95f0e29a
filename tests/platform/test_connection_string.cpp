/*
 * Checks how connection_string splits "name=value" pairs separated by semicolons, looks values up,
 * reports malformed text and removes pairs. Each test runs once for every row of its data
 * function. A parsed object offers both the ordered pairs and the text it came from: lookups
 * search the pairs, while removal yields a shortened text that can be parsed again. Nothing here
 * needs a window, so the tests run without a GUI application.
 */
#include "ConnectionString.h"
#include "Exception.h"

#include <QtTest>

using platform::connection_string;

class TestConnectionString : public QObject {
    Q_OBJECT

private slots:
    void parses_pairs_data();
    void parses_pairs();
    void looks_up_values_data();
    void looks_up_values();
    void rejects_malformed_data();
    void rejects_malformed();
    void removes_a_pair_data();
    void removes_a_pair();
};

// Pairs are written "name|value" in the order they appear.
void TestConnectionString::parses_pairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pairs");

    QTest::newRow("program's target") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False"
                                      << QStringList{"Provider|Microsoft.Jet.OLEDB.4.0", "Data Source|test.mdb",
                                                     "Persist Security Info|False"};
    QTest::newRow("trailing semicolon") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;"
                                        << QStringList{"Provider|Microsoft.Jet.OLEDB.4.0", "Data Source|test.mdb"};
    QTest::newRow("empty") << "" << QStringList{};
    // Segments that are empty or blank are skipped, not reported as pairs without a value.
    QTest::newRow("only separators and spaces") << " ; ;;  ; " << QStringList{};
    // Spaces are trimmed around names and values, but the one inside "a b.mdb" stays.
    QTest::newRow("spaces trimmed") << "  Provider =  Microsoft.Jet.OLEDB.4.0  ;   Data Source =  a b.mdb  "
                                    << QStringList{"Provider|Microsoft.Jet.OLEDB.4.0", "Data Source|a b.mdb"};
    QTest::newRow("empty pairs between") << ";;Data Source=x.mdb;;;Provider=p;;" << QStringList{"Data Source|x.mdb", "Provider|p"};
    QTest::newRow("double-quoted with semicolon") << "Data Source=\"a;b.mdb\";Provider=p"
                                                  << QStringList{"Data Source|a;b.mdb", "Provider|p"};
    QTest::newRow("single-quoted with semicolon") << "Data Source='a;b.mdb'" << QStringList{"Data Source|a;b.mdb"};
    // Quotes protect outer spaces: the value keeps two on each side of the x.
    QTest::newRow("quoted keeps inner spaces") << "Data Source=\"  x  \"" << QStringList{"Data Source|  x  "};
    // Inside quotes, a doubled quote stands for one: "a""b" gives a"b.
    QTest::newRow("doubled double quote") << "Jet OLEDB:Database Password=\"a\"\"b\"" << QStringList{"Jet OLEDB:Database Password|a\"b"};
    QTest::newRow("doubled single quote") << "Jet OLEDB:Database Password='it''s'" << QStringList{"Jet OLEDB:Database Password|it's"};
    QTest::newRow("other quote inside") << "Data Source='say \"hi\"';" << QStringList{"Data Source|say \"hi\""};
    QTest::newRow("quoted then spaces") << "Data Source=\"x\"   ;Provider=p" << QStringList{"Data Source|x", "Provider|p"};
    // A quote opens a quoted value only as the value's first character. Here it follows "it", so
    // it is ordinary text and needs no partner.
    QTest::newRow("quote inside unquoted value is literal") << "Data Source=it's.mdb" << QStringList{"Data Source|it's.mdb"};
    QTest::newRow("empty value") << "Jet OLEDB:Database Password=;Data Source=x" << QStringList{"Jet OLEDB:Database Password|", "Data Source|x"};
    // Only the first equals sign divides name from value, so the value is "a=b.mdb".
    QTest::newRow("equals inside value") << "Data Source=a=b.mdb" << QStringList{"Data Source|a=b.mdb"};
    QTest::newRow("Chinese path") << "Data Source=数据/测试.mdb" << QStringList{"Data Source|数据/测试.mdb"};
    // Parsing neither merges duplicates nor changes the case of names. Which one counts is decided
    // at lookup.
    QTest::newRow("duplicates kept in order") << "Data Source=a;data source=b" << QStringList{"Data Source|a", "data source|b"};
}

void TestConnectionString::parses_pairs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    const auto cs = connection_string::parse(text);
    QStringList got;
    for (const auto& p : cs.pairs())
        got << p.name + u'|' + p.value;
    QCOMPARE(got, pairs);
    // The text comes back exactly as given, with the spaces and empty segments that the pairs
    // leave out.
    QCOMPARE(cs.text(), text);
}

void TestConnectionString::looks_up_values_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    QTest::newRow("case-insensitive name") << "DATA SOURCE=x.mdb" << "Data Source" << true << "x.mdb";
    QTest::newRow("later duplicate wins") << "Data Source=a.mdb;Provider=p;data source=b.mdb" << "Data Source" << true << "b.mdb";
    // The last pair wins even when its value is empty. The result is present but empty, which
    // differs from an absent name.
    QTest::newRow("later empty duplicate wins") << "Data Source=a.mdb;Data Source=" << "data source" << true << "";
    QTest::newRow("absent") << "Provider=p" << "Data Source" << false << "";
    QTest::newRow("name with colon") << "jet oledb:database password=pw" << "Jet OLEDB:Database Password" << true << "pw";
    // The text has two spaces inside the name and the lookup one. Inner spaces are not collapsed,
    // so the names differ.
    QTest::newRow("inner spaces of a name count") << "Data  Source=x" << "Data Source" << false << "";
}

void TestConnectionString::looks_up_values()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, present);
    QFETCH(QString, value);
    const auto got = connection_string::parse(text).value(name);
    QCOMPARE(got.has_value(), present);
    // An absent value is an empty optional, which must not be dereferenced.
    if (present)
        QCOMPARE(*got, value);
}

void TestConnectionString::rejects_malformed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("no equals sign") << "Provider" << "\"Provider\" has no value";
    // The complaint names just the segment at fault, "Data Source", not the whole string.
    QTest::newRow("pair without value among others") << "Provider=p;Data Source;x=y" << "\"Data Source\" has no value";
    QTest::newRow("no name") << "=x.mdb" << "a value without a name";
    QTest::newRow("spaces for a name") << "Provider=p;   =x" << "a value without a name";
    QTest::newRow("unclosed double quote") << "Data Source=\"x.mdb" << "not closed";
    // The open quote takes in the semicolon and all that follows, so Provider never becomes a pair
    // and the complaint is about the quote.
    QTest::newRow("unclosed single quote") << "Data Source='x.mdb;Provider=p" << "not closed";
    QTest::newRow("text after a quoted value") << "Data Source=\"x\"y;Provider=p" << "unexpected text after the quoted value";
}

void TestConnectionString::rejects_malformed()
{
    QFETCH(QString, text);
    QFETCH(QString, complaint);
    try {
        connection_string::parse(text);
        QFAIL("parsed a malformed string");
    } catch (const Exception& e) {
        QVERIFY2(e.Message.contains(complaint), qPrintable(e.Message));
        // The message must also quote the whole input, so that the reader can see which string was
        // refused.
        QVERIFY2(e.Message.contains(text), qPrintable(e.Message));
    }
}

void TestConnectionString::removes_a_pair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The semicolon after the removed pair goes with it, leaving a single one between the
    // neighbours.
    QTest::newRow("middle") << "Provider=p;Jet OLEDB:Database Password=pw;Data Source=x"
                            << "Jet OLEDB:Database Password" << "Provider=p;Data Source=x";
    // The last pair has no semicolon of its own, and the one before it belongs to Provider, so the
    // result ends in "Provider=p;".
    QTest::newRow("last, no semicolon") << "Provider=p;Jet OLEDB:Database Password=pw"
                                        << "Jet OLEDB:Database Password" << "Provider=p;";
    // The cut must respect quotes. Stopping at the first semicolon would leave the tail b" of the
    // value in the text.
    QTest::newRow("first, quoted with semicolon") << "jet oledb:database password=\"a;b\";Provider=p"
                                                  << "Jet OLEDB:Database Password" << "Provider=p";
    // Every pair of that name goes, whatever its case. If only the last were removed, x=1 would
    // come back into force.
    QTest::newRow("every duplicate") << "x=1;Data Source=d;X=2;" << "x" << "Data Source=d;";
    QTest::newRow("absent") << "Provider=p;Data Source=d" << "x" << "Provider=p;Data Source=d";
}

void TestConnectionString::removes_a_pair()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const auto cs = connection_string::parse(text);
    const QString rest = cs.text_without(name);
    QCOMPARE(rest, expected);
    // Parsing the remainder proves that it is still well formed and that no duplicate of the name
    // is left.
    QVERIFY(!connection_string::parse(rest).value(name).has_value());
}

QTEST_GUILESS_MAIN(TestConnectionString)
#include "test_connection_string.moc"
