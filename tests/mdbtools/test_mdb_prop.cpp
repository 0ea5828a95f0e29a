// jetdb properties against mdbtools' mdb-prop, property by property, on the
// files that Access wrote and on files our writer makes with properties:
// the same names with the same values on the table and on every column.
// mdb-prop prints Booleans as yes or no, binary values by their length
// only, and a GUID without its last dash.

#include "process_runner.h"
#include "table_shapes.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using test_support::run_process;

namespace {

const QString jetdb = QStringLiteral(JETDB_BINARY);
const QString realdata = QStringLiteral(VORLANK_REALDATA);

using property_map = std::map<std::pair<QString, QString>, QString>;  // (column or "", name) -> value

property_map parse_mdb_prop(const QByteArray& out)
{
    property_map m;
    QString owner;
    for (const QString& line : QString::fromUtf8(out).split('\n')) {
        if (line.startsWith("name: ")) {
            owner = line.mid(6);
            if (owner == "(none)")
                owner.clear();
        } else if (line.startsWith('\t')) {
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
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    const QString s = v.toString();
    if (name == "GUID" && s.size() == 38)
        return QString(s).remove(24, 1);
    return s;
}

} // namespace

class TestMdbProp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void agrees_data();
    void agrees();

private:
    QTemporaryDir dir_;
};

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
        file = path;
    }
    const auto tables = run_process(jetdb, {"tables", file});
    QCOMPARE(tables.exit_code, 0);
    int compared = 0;
    for (const QString& table : QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts)) {
        const auto ours = run_process(jetdb, {"properties", file, table});
        QVERIFY2(ours.exit_code == 0, ours.err.constData());
        property_map got;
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
            const auto it = got.find(key);
            if (it != got.end())
                it->second = QString("(binary data of length %1)")
                                 .arg(QByteArray::fromBase64(it->second.toLatin1()).size());
        }
        QCOMPARE(got, want);
        compared += static_cast<int>(want.size());
    }
    QVERIFY(compared > 0);
}

QTEST_GUILESS_MAIN(TestMdbProp)
#include "test_mdb_prop.moc"
