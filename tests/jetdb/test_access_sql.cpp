// Access's expressions into SQL: a column's DefaultValue as a DEFAULT and a
// ValidationRule as a CHECK, in each dialect; what does not translate, or
// would not fit its column, gives nothing; whatever a rule holds, it reaches
// the SQL only as quoted names and literals.

#include "access_sql.h"

#include <QtTest>

using jetdb::sql_dialect;
using jet::column_type;

Q_DECLARE_METATYPE(sql_dialect)
Q_DECLARE_METATYPE(column_type)

namespace {

// A refused translation becomes the text "(none)", so one string column can hold both outcomes and
// a failed comparison shows which one came.
QString shown(const std::optional<std::string>& s)
{
    return s ? QString::fromStdString(*s) : QString("(none)");
}

// The rules in checks_data() refer to these columns by name. Bild has a type that rules do not
// take, and the last name contains a double quote, which has to be doubled once it is quoted for
// SQL.
const std::vector<jetdb::rule_column> columns = {
    {"Menge", column_type::integer},   {"Preis", column_type::currency}, {"Name", column_type::text},
    {"Datum", column_type::date_time}, {"Ja", column_type::boolean},     {"Bild", column_type::ole},
    {"Sp\"alte", column_type::text},
};

} // namespace

class TestAccessSql : public QObject {
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void checks_data();
    void checks();
    void literals_data();
    void literals();
};

void TestAccessSql::defaults_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<column_type>("type");
    QTest::addColumn<sql_dialect>("dialect");
    QTest::addColumn<QString>("expected");
    const auto pg = sql_dialect::postgres, my = sql_dialect::mysql, lite = sql_dialect::sqlite;
    QTest::newRow("a number") << "0" << column_type::long_integer << pg << "0";
    QTest::newRow("a negative number") << "-12" << column_type::integer << pg << "-12";
    QTest::newRow("a decimal number") << "9.95" << column_type::currency << my << "9.95";
    // A Byte ends at 255. A default outside the column's range gives nothing instead of a clause
    // that the column could not hold.
    QTest::newRow("a Byte past its range") << "300" << column_type::byte << my << "(none)";
    // An Integer has 16 bits and ends at 32767.
    QTest::newRow("an Integer past its range") << "40000" << column_type::integer << pg << "(none)";
    QTest::newRow("a fraction for an Integer") << "1.5" << column_type::integer << pg << "(none)";
    QTest::newRow("a text") << "\"neu\"" << column_type::text << pg << "'neu'";
    // Two quoting rules meet here: the doubled double quotes of Access become single ones, and the
    // apostrophe is doubled for SQL.
    QTest::newRow("a text with quotes") << "\"it's \"\"so\"\"\"" << column_type::text << pg << "'it''s \"so\"'";
    // The backslash goes out undoubled, so the literal means the same text in MySQL only while
    // sql_mode has NO_BACKSLASH_ESCAPES.
    QTest::newRow("a text with a backslash, MySQL") << "\"a\\b'c\"" << column_type::memo << my << "'a\\b''c'";
    // Eleven letters, one more than the size of 10 that defaults() passes for each row.
    QTest::newRow("a text longer than its column") << "\"abcdefghijk\"" << column_type::text << pg << "(none)";
    QTest::newRow("a number for a text") << "7" << column_type::text << lite << "'7'";
    QTest::newRow("Yes") << "Yes" << column_type::boolean << pg << "TRUE";
    QTest::newRow("False, SQLite") << "False" << column_type::boolean << lite << "0";
    // Access keeps True as -1, while MySQL's TRUE is 1, so the number cannot be copied as it
    // stands.
    QTest::newRow("-1 for a Boolean") << "-1" << column_type::boolean << my << "1";
    // Between number signs the month comes first. A date without a time gets midnight.
    QTest::newRow("a date") << "#12/31/1999#" << column_type::date_time << pg << "TIMESTAMP '1999-12-31 00:00:00'";
    // The year-first form is read too, and 4 PM becomes hour 16.
    QTest::newRow("an ISO date and a time") << "#2001-02-03 4:05:06 PM#" << column_type::date_time << lite
                                            << "'2001-02-03 16:05:06'";
    QTest::newRow("no such day") << "#2/30/2001#" << column_type::date_time << pg << "(none)";
    QTest::newRow("Now()") << "Now()" << column_type::date_time << pg << "LOCALTIMESTAMP(0)";
    // MySQL takes a function such as CURRENT_DATE as a default only as an expression in
    // parentheses. The lower-case spelling shows that function names ignore case.
    QTest::newRow("Date(), MySQL") << "date()" << column_type::date_time << my << "(CURRENT_DATE)";
    QTest::newRow("Now() for a number") << "Now()" << column_type::long_integer << pg << "(none)";
    QTest::newRow("another function") << "GenGUID()" << column_type::replication_id << pg << "(none)";
    QTest::newRow("an expression") << "1+1" << column_type::long_integer << pg << "(none)";
    QTest::newRow("an unclosed text") << "\"open" << column_type::text << pg << "(none)";
}

void TestAccessSql::defaults()
{
    QFETCH(QString, access);
    QFETCH(column_type, type);
    QFETCH(sql_dialect, dialect);
    QFETCH(QString, expected);
    // The 10 is the column's size, which matters to the text cases.
    QCOMPARE(shown(jetdb::default_sql(access.toStdString(), type, 10, dialect)), expected);
}

void TestAccessSql::checks_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("self");  // the column whose rule it is; empty: the table's
    QTest::addColumn<sql_dialect>("dialect");
    QTest::addColumn<QString>("expected");
    const auto pg = sql_dialect::postgres, my = sql_dialect::mysql, lite = sql_dialect::sqlite;
    // A column's rule may leave out its left side; the column that owns the rule is put there.
    QTest::newRow("a comparison") << ">0" << "Menge" << pg << "(\"Menge\" > 0)";
    QTest::newRow("joined by And") << ">0 And <=1000" << "Menge" << pg << "((\"Menge\" > 0) AND (\"Menge\" <= 1000))";
    QTest::newRow("Or and Not") << "Not (<0 Or >10)" << "Menge" << my
                                << "(NOT ((\"Menge\" < 0) OR (\"Menge\" > 10)))";
    QTest::newRow("Between") << "Between 1 And 5" << "Menge" << pg << "(\"Menge\" BETWEEN 1 AND 5)";
    // Not directly before Between becomes part of the operator, unlike the Not before a
    // parenthesis above, which wraps the whole condition.
    QTest::newRow("Not Between") << "Not Between 1 And 5" << "Menge" << pg << "(\"Menge\" NOT BETWEEN 1 AND 5)";
    QTest::newRow("In") << "In (\"a\",\"b\")" << "Name" << pg << "(\"Name\" IN ('a', 'b'))";
    QTest::newRow("Is Null") << "Is Not Null" << "Name" << lite << "(\"Name\" IS NOT NULL)";
    // The wildcards change from ? and * to _ and %. ILIKE ignores case, as Access's Like does.
    QTest::newRow("Like, PostgreSQL") << "Like \"A?*\"" << "Name" << pg << "(\"Name\" ILIKE 'A_%')";
    QTest::newRow("Not Like, MySQL") << "Not Like \"*x\"" << "Name" << my << "(\"Name\" NOT LIKE '%x')";
    // A # matches one digit in Access. LIKE has nothing for that, nor for the set in brackets
    // below, so both rules are dropped whole.
    QTest::newRow("Like with a digit class") << "Like \"A#\"" << "Name" << pg << "(none)";
    QTest::newRow("Like with a set") << "Like \"[AB]*\"" << "Name" << pg << "(none)";
    // A percent sign is an ordinary character to Access but would match any text in SQL.
    QTest::newRow("Like with SQL's own wildcard") << "Like \"50%\"" << "Name" << pg << "(none)";
    QTest::newRow("a date") << ">=#1/1/2000#" << "Datum" << pg << "(\"Datum\" >= TIMESTAMP '2000-01-01 00:00:00')";
    QTest::newRow("a Boolean, SQLite") << "=True" << "Ja" << lite << "(\"Ja\" = 1)";
    QTest::newRow("a table's rule over two columns") << "[Menge]<=10 Or [Preis]<100" << "" << pg
                                                     << "((\"Menge\" <= 10) OR (\"Preis\" < 100))";
    // An amount that SQLite holds as text would be compared as text; the cast turns it into a
    // number first.
    QTest::newRow("SQLite compares Currency as a number") << "[Preis]>0" << "" << lite
                                                          << "(CAST(\"Preis\" AS REAL) > 0)";
    QTest::newRow("a name with a quote") << "[Sp\"alte] Is Null" << "" << pg << "(\"Sp\"\"alte\" IS NULL)";
    QTest::newRow("a column that is not there") << "[Nope]>1" << "" << pg << "(none)";
    QTest::newRow("kinds that do not agree") << ">\"x\"" << "Menge" << pg << "(none)";
    QTest::newRow("a text compared with a number") << "[Name]=[Menge]" << "" << pg << "(none)";
    QTest::newRow("a kind rules do not take") << "Is Null" << "Bild" << pg << "(none)";
    QTest::newRow("a function") << "Len([Name])<100" << "" << pg << "(none)";
    QTest::newRow("arithmetic") << ">[Preis]*2" << "Menge" << pg << "(none)";
    // With no owning column there is nothing to put on the left of the comparison.
    QTest::newRow("a column's form in a table's rule") << ">0" << "" << pg << "(none)";
    // What follows a complete condition makes the whole rule fail; the part already read is not
    // used alone.
    QTest::newRow("left over") << ">0 0" << "Menge" << pg << "(none)";
    QTest::newRow("nothing") << "" << "Menge" << pg << "(none)";
    QTest::newRow("an unclosed name") << "[Menge>0" << "" << pg << "(none)";
    // The apostrophe in the text is doubled, so everything after it stays inside the literal.
    QTest::newRow("a text that looks like SQL") << "<>\"x'); DROP TABLE t; --\"" << "Name" << pg
                                                << "(\"Name\" <> 'x''); DROP TABLE t; --')";
    QTest::newRow("the same for MySQL") << "<>\"x\\'); DROP TABLE t; --\"" << "Name" << my
                                        << "(\"Name\" <> 'x\\''); DROP TABLE t; --')";
}

void TestAccessSql::checks()
{
    QFETCH(QString, rule);
    QFETCH(QString, self);
    QFETCH(sql_dialect, dialect);
    QFETCH(QString, expected);
    // Stays null when self is empty, as no column has an empty name. That is how check_sql learns
    // that the rule belongs to the table.
    const jetdb::rule_column* own = nullptr;
    for (const auto& c : columns)
        if (QString::fromStdString(c.name) == self)
            own = &c;
    QCOMPARE(shown(jetdb::check_sql(rule.toStdString(), columns, own, dialect)), expected);
}

void TestAccessSql::literals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<sql_dialect>("dialect");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("PostgreSQL") << QByteArray("a'b\\c\nd", 7) << sql_dialect::postgres << QByteArray("'a''b\\c\nd'");
    // The length is given because the text holds a NUL, where the constructor would otherwise
    // stop.
    QTest::newRow("PostgreSQL leaves NUL out") << QByteArray("a\0b", 3) << sql_dialect::postgres << QByteArray("'ab'");
    // Eight bytes, the last of them a NUL, which is left out for MySQL as well.
    QTest::newRow("MySQL keeps backslashes") << QByteArray("a'b\\c\nd\0", 8) << sql_dialect::mysql
                                             << QByteArray("'a''b\\c\nd'");
}

void TestAccessSql::literals()
{
    QFETCH(QByteArray, text);
    QFETCH(sql_dialect, dialect);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(jetdb::quote_literal(text.toStdString(), dialect)), expected);
}

QTEST_GUILESS_MAIN(TestAccessSql)
#include "test_access_sql.moc"
