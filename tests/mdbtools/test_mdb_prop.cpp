// jetdb properties against mdbtools' mdb-prop, property by property, on the
// files that Access wrote and on files our writer makes with properties:
// the same names with the same values on the table and on every column.
// mdb-prop prints Booleans as yes or no, binary values by their length
// only, and a GUID without its last dash. And the DEFAULTs of jetdb schema
// against mdb-schema --default-values, column by column (PostgreSQL's).

#include "process_runner.h"
#include "table_shapes.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using test_support::run_process;

namespace {

// JETDB_BINARY and VORLANK_REALDATA must be defined for the compiler as string literals, since
// QStringLiteral takes nothing else.
const QString jetdb = QStringLiteral(JETDB_BINARY);
const QString realdata = QStringLiteral(VORLANK_REALDATA);

using property_map = std::map<std::pair<QString, QString>, QString>;  // (column or "", name) -> value

// A "name: " line sets the owner, and each tab-indented line after it belongs to that owner until
// the next one. Lines of any other form are passed over.
property_map parse_mdb_prop(const QByteArray& out)
{
    property_map m;
    QString owner;
    for (const QString& line : QString::fromUtf8(out).split('\n')) {
        if (line.startsWith("name: ")) {
            owner = line.mid(6);
            // The table's own properties get an empty owner, the same key that agrees() builds
            // from a null JSON column.
            if (owner == "(none)")
                owner.clear();
        } else if (line.startsWith('\t')) {
            // The split is at the first ": ", so a value may itself contain one. In "\tRequired:
            // yes" the colon is at 9: mid(1, 8) gives "Required" and mid(11) gives "yes".
            const qsizetype colon = line.indexOf(": ");
            m[{owner, line.mid(1, colon - 1)}] = line.mid(colon + 2);
        }
    }
    return m;
}

// Our JSON value in mdb-prop's words.
QString as_mdb_prop(const QString& name, const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool() ? "yes" : "no";
    // 17 significant digits tell any two doubles apart, and 'g' writes a whole number such as 255
    // without a decimal point.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    const QString s = v.toString();
    // A braced GUID has 38 characters, with dashes at 9, 14, 19 and 24; taking out index 24 leaves
    // the 37 that mdb-prop prints.
    if (name == "GUID" && s.size() == 38)
        return QString(s).remove(24, 1);
    return s;
}

} // namespace

// Both tests run over the same rows, and each loops over the tables that "jetdb tables" lists for
// the row's file.
class TestMdbProp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void agrees_data();
    void agrees();
    void defaults_agree_with_mdb_schema_data();
    void defaults_agree_with_mdb_schema();

private:
    // Holds the databases the tests write; QTemporaryDir deletes it with the test object.
    QTemporaryDir dir_;
};

// Qt Test calls this before the first test function, and a failure here keeps the others from
// running.
void TestMdbProp::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(QString(MDB_PROP).startsWith('/'), "mdbtools is not installed; scripts/setup.sh installs it");
}

void TestMdbProp::agrees_data()
{
    QTest::addColumn<QString>("file");
    for (const char* f : {"data-V1997-test.mdb", "creation-date-data-V2000.mdb", "data-V2000-numeric.mdb",
                          "data-V2010-test.accdb", "data-V2016-withdeletedcol.accdb", "data-V2016-bigint.accdb",
                          "data-real-ASampleDatabase.accdb"})
        QTest::newRow(f) << realdata + "/" + f;
    // This row and the next hold a marker instead of a path; each test writes the database itself
    // and puts its path in place of the marker.
    QTest::newRow("written, Jet 3") << "jet3";
    QTest::newRow("written, Jet 4") << "jet4";
}

void TestMdbProp::agrees()
{
    QFETCH(QString, file);
    if (file == "jet3" || file == "jet4") {
        const QString path = dir_.filePath(file + ".mdb");
        test_support::write_shape(path.toStdString(), test_support::rules_shape(file == "jet3" ? jet::file_format::jet3
                                                                                               : jet::file_format::jet4));
        // Only now may the marker be overwritten, because the choice of format above still reads
        // it.
        file = path;
    }
    const auto tables = run_process(jetdb, {"tables", file});
    QCOMPARE(tables.exit_code, 0);
    // Counts the properties compared, so that an empty table list, which would skip the loop,
    // cannot pass.
    int compared = 0;
    for (const QString& table : QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts)) {
        const auto ours = run_process(jetdb, {"properties", file, table});
        QVERIFY2(ours.exit_code == 0, ours.err.constData());
        property_map got;
        // The output is one JSON object per line, and the last line end leaves an empty piece to
        // skip.
        for (const QByteArray& line : ours.out.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            QCOMPARE(o.value("table").toString(), table);
            const QString column = o.value("column").isNull() ? QString() : o.value("column").toString();
            const QString name = o.value("name").toString();
            got[{column, name}] = as_mdb_prop(name, o.value("value"));
        }
        const auto theirs = run_process(MDB_PROP, {file, table});
        QVERIFY2(theirs.exit_code == 0, theirs.err.constData());
        property_map want = parse_mdb_prop(theirs.out);
        // mdb-prop gives a binary value's length alone.
        for (auto& [key, value] : want) {
            if (!value.startsWith("(binary data of length "))
                continue;
            // Our value is base64, so its decoded size goes into the same phrase: "AQID" becomes
            // "(binary data of length 3)". A property we lack is not added, so the comparison
            // below still fails on it.
            const auto it = got.find(key);
            if (it != got.end())
                it->second = QString("(binary data of length %1)")
                                 .arg(QByteArray::fromBase64(it->second.toLatin1()).size());
        }
        // Comparing whole maps catches a property missing on either side as well as a differing
        // value.
        QCOMPARE(got, want);
        compared += static_cast<int>(want.size());
    }
    QVERIFY(compared > 0);
}

void TestMdbProp::defaults_agree_with_mdb_schema_data()
{
    agrees_data();
}

// Column (lower case, as mdb-schema writes PostgreSQL's names) -> DEFAULT.
std::map<QString, QString> defaults_of(const QByteArray& sql, const QString& table)
{
    std::map<QString, QString> out;
    const QString text = QString::fromUtf8(sql);
    // The name is matched without regard to case because mdb-schema writes it in lower case, and
    // escaped so that its characters are not read as a pattern.
    const qsizetype at = text.indexOf(QRegularExpression("CREATE TABLE (IF NOT EXISTS )?\"" + QRegularExpression::escape(table)
                                                             + "\"", QRegularExpression::CaseInsensitiveOption));
    if (at < 0)
        return out;
    // The body ends at the first line that starts with a closing parenthesis, which keeps the
    // columns of later tables out.
    const QString body = text.mid(at, text.indexOf("\n)", at) - at);
    // The lookbehind passes over GENERATED BY DEFAULT, which is an identity and no default value.
    // From a line such as "Qty" integer DEFAULT 5, it captures Qty and 5, without the trailing
    // comma.
    static const QRegularExpression column("^\\s*\"((?:[^\"]|\"\")*)\".*(?<! BY) DEFAULT (.*?)[, ]*$",
                                           QRegularExpression::MultilineOption);
    for (auto m = column.globalMatch(body); m.hasNext();) {
        const auto match = m.next();
        out[match.captured(1).toLower()] = match.captured(2).trimmed();
    }
    return out;
}

void TestMdbProp::defaults_agree_with_mdb_schema()
{
    QFETCH(QString, file);
    // Without mdb-schema this test is skipped, whereas a missing mdb-prop fails the whole run in
    // initTestCase().
    if (QString(MDB_SCHEMA).isEmpty())
        QSKIP("mdb-schema (mdbtools) is not installed");
    if (file == "jet3" || file == "jet4") {
        // The suffix keeps this database apart from the one agrees() writes in the same directory.
        const QString path = dir_.filePath(file + "-defaults.mdb");
        test_support::write_shape(path.toStdString(), test_support::rules_shape(file == "jet3" ? jet::file_format::jet3
                                                                                               : jet::file_format::jet4));
        file = path;
    }
    // One run gives our schema for the whole file, and defaults_of() picks each table out of it;
    // mdb-schema is run once per table.
    const auto ours = run_process(jetdb, {"schema", file, "--dialect", "postgres"});
    QVERIFY2(ours.exit_code == 0, ours.err.constData());
    // Where the two write the same default otherwise: PostgreSQL's clock in
    // local time to the second for Now(); nothing for GenGUID(), which has no
    // plain SQL form (mdb-schema copies Access's text).
    const std::map<QString, QString> ours_for{{"Now()", "LOCALTIMESTAMP(0)"}, {"GenGUID()", ""}};
    int compared = 0;
    const auto tables = run_process(jetdb, {"tables", file});
    for (const QString& table : QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts)) {
        const auto theirs = run_process(MDB_SCHEMA, {"--default-values", "-T", table, file, "postgres"});
        QVERIFY2(theirs.exit_code == 0, theirs.err.constData());
        const auto want = defaults_of(theirs.out, table);
        const auto got = defaults_of(ours.out, table);
        for (const auto& [column, value] : want) {
            const auto it = ours_for.find(value);
            const QString expected = it == ours_for.end() ? value : it->second;
            const auto mine = got.find(column);
            // A default we lack counts as empty text, which is what GenGUID() expects. The table
            // and column are in both strings so that a failure names them.
            QCOMPARE(table + "." + column + " " + (mine == got.end() ? QString() : mine->second),
                     table + "." + column + " " + expected);
            ++compared;
        }
        // And no default that mdb-schema does not see.
        for (const auto& [column, value] : got)
            QVERIFY2(want.count(column), qPrintable(table + "." + column + " DEFAULT " + value));
    }
    // Files with "numeric" or "creation" in their path may have no defaults to compare; any other
    // file must yield at least one.
    QVERIFY(compared > 0 || file.contains("numeric") || file.contains("creation"));
}

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestMdbProp)
#include "test_mdb_prop.moc"
