// The schema's SQL as jetdb sqlite runs it: the tables of a complex
// column's items, whatever the column is called.

#include "complex_fixture.h"
#include "schema_sql.h"

#include <QtTest>

#include <sqlite3.h>

#include <string>
#include <vector>

using jet::column_type;
using jet::complex_kind;

// Makes the enum known to Qt's meta-type system, through which QTest::addColumn and QFETCH store
// and fetch the cells of a data table.
Q_DECLARE_METATYPE(jet::complex_kind)

namespace {

// The columns of an SQLite table, in order; "error: ..." when a statement
// fails.
QStringList run_and_describe(const jetdb::schema_sql& sql, const std::string& table)
{
    // Each call gets an empty in-memory database, so rows of the test can't clash. The first
    // failing statement ends the run with a list of one entry, which equals no expected list, and
    // QCOMPARE then shows SQLite's message.
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    QStringList out;
    for (const auto* part : {&sql.tables, &sql.constraints}) {
        for (const std::string& s : *part) {
            char* message = nullptr;
            if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
                out << QString("error: %1").arg(message);
                sqlite3_free(message);
                sqlite3_close(db);
                return out;
            }
        }
    }
    sqlite3_stmt* st = nullptr;
    const std::string query = "SELECT name FROM pragma_table_info(?)";
    sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

class TestJetdbSchema : public QObject {
    Q_OBJECT

private slots:
    void items_table_takes_any_column_name_data();
    void items_table_takes_any_column_name();
};

void TestJetdbSchema::items_table_takes_any_column_name_data()
{
    QTest::addColumn<jet::complex_kind>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("expected");

    const auto multi = complex_kind::multi_value;
    const auto history = complex_kind::version_history;
    // SQLite compares column names without regard to ASCII case, so a part called plain "value"
    // would collide with a key column called Value or VALUE. With the key's name in front, VALUE
    // gives VALUE and VALUE_value, and even Value_value stays apart from its part
    // Value_value_value.
    QTest::newRow("multi-valued, Colours") << multi << "Colours" << QStringList{"Colours", "Colours_value"};
    QTest::newRow("multi-valued, Value") << multi << "Value" << QStringList{"Value", "Value_value"};
    QTest::newRow("multi-valued, VALUE") << multi << "VALUE" << QStringList{"VALUE", "VALUE_value"};
    QTest::newRow("multi-valued, Value_value") << multi << "Value_value"
                                               << QStringList{"Value_value", "Value_value_value"};
    QTest::newRow("version history, Value") << history << "Value"
                                            << QStringList{"Value", "Value_value", "Value_modified"};
    QTest::newRow("version history, modified") << history << "modified"
                                               << QStringList{"modified", "modified_value", "modified_modified"};
}

void TestJetdbSchema::items_table_takes_any_column_name()
{
    QFETCH(jet::complex_kind, kind);
    QFETCH(QString, column);
    QFETCH(QStringList, expected);
    const std::vector<jet::column_def> parts = kind == complex_kind::multi_value
        ? std::vector<jet::column_def>{{"Value", column_type::text, 40}}
        : std::vector<jet::column_def>{{"Text", column_type::memo}, {"Modified", column_type::date_time}};
    // An item has a cell for each of its parts and then one more integer: two cells for one part,
    // three for two. As an Access date, 36526.5 is noon on 2000-01-01.
    const std::vector<jet::cell> item = kind == complex_kind::multi_value
        ? std::vector<jet::cell>{std::string("red"), std::int64_t{1}}
        : std::vector<jet::cell>{std::string("first"), 36526.5, std::int64_t{1}};
    const test_support::complex_fixture items(kind, parts, {item});

    jetdb::database_schema schema;
    jetdb::table_schema t;
    t.name = "T";
    t.columns.resize(2);
    t.columns[0].name = "ID";
    t.columns[0].type = column_type::long_integer;
    t.columns[1].name = column.toStdString();
    t.columns[1].type = column_type::complex;
    t.not_null = {true, false};
    // The items' table is named here, and the same "T_" plus column name is what run_and_describe
    // looks up below.
    t.complex.push_back({1, "T_" + column.toStdString(), *items.values});
    schema.tables.push_back(std::move(t));

    const jetdb::schema_sql sql = jetdb::make_schema_sql(schema, jetdb::schema_options{jetdb::sql_dialect::sqlite});
    QCOMPARE(run_and_describe(sql, "T_" + column.toStdString()), expected);
}

QTEST_GUILESS_MAIN(TestJetdbSchema)
#include "test_jetdb_schema.moc"
