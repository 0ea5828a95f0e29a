/*
 * Runs TADOConnection, TADOQuery and TDataSource against real database files in a temporary folder
 * that init() makes anew for each test row. A test sets the connection string, opens the
 * connection or lets the query open it, and reads the result through the query's Snapshot().
 * Refusals arrive as an Exception, which message_of() turns into text to compare. The last test
 * attaches a recording_link to a data source and counts what it is told from the UI thread and
 * from a worker.
 */
#include "Exception.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDataSource.h"
#include "UiThread.h"
#include "fixtures.h"

#include <jet/table_data.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

// Ends with ';' so that the tests can append further properties directly.
const QString jet_provider = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;");
// Holds ';' and '"', so it must be quoted in a connection string.
const std::string password = "s3;c\"r";
// The quoted form of the password above: it is enclosed in '"' and the '"' inside is doubled, so
// s3;c"r becomes "s3;c""r". Without the quotes the value would end at the ';'.
const QString quoted_password = QStringLiteral("\"s3;c\"\"r\"");

// Counts what a data source tells its controls and what the query shows then.
struct recording_link : platform::data_link {
    // Has to be set before the link is added to a data source, because data_set_changed() uses it
    // without a check.
    TADOQuery* query = nullptr;
    int changes = 0;
    std::size_t last_rows = 0;
    bool last_active = false;
    // Takes the snapshot when it is called, so the last_ fields show the query as it is when the
    // link is told, which may be later than the change.
    void data_set_changed() override
    {
        ++changes;
        const auto s = query->Snapshot();
        last_active = s.active;
        last_rows = s.row_count();
    }
    // Nothing to let go of, as the link keeps no pointer to the data source.
    void data_source_destroyed() override {}
};

// Runs f and gives the message of the Exception it throws. An empty result means that f went
// through; other exception types are not caught and fail the test.
QString message_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}

} // namespace

// Qt Test calls init() before and cleanup() after every row of every test, so each row starts with
// closed objects and fresh files and may delete or overwrite them.
class TestAdo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opens_data();
    void opens();
    void refuses_to_open_data();
    void refuses_to_open();
    void keeps_password_out_of_the_string_data();
    void keeps_password_out_of_the_string();
    void string_cannot_change_while_open();
    void close_is_harmless_and_closes_queries();
    void query_selects_columns_data();
    void query_selects_columns();
    void reads_t_msg_of_every_format_data();
    void reads_t_msg_of_every_format();
    void field_names_compare_as_the_engine_does_data();
    void field_names_compare_as_the_engine_does();
    void failed_query_stays_closed_data();
    void failed_query_stays_closed();
    void opening_an_open_query_does_nothing();
    void data_source_tells_links_on_the_ui_thread();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString old_dir_;
    // Not owned here: both are children of owner_ and are valid only between init() and cleanup().
    TADOConnection* conn_ = nullptr;
    TADOQuery* query_ = nullptr;
    // Declared last so that it is destroyed first, should cleanup() not have run: the connection
    // and the query then go before the folder with their files.
    std::unique_ptr<QObject> owner_;
};

// Makes the files first and then the closed connection and query, with defaults that most tests
// only partly replace.
void TestAdo::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    old_dir_ = QDir::currentPath();
    // The tests name their files without a folder, so a Data Source such as test.mdb has to
    // resolve to this one.
    QVERIFY(QDir::setCurrent(dir_->path()));
    test_support::write_msg_table("test.mdb", test_support::sample_rows());
    jet::create_options locked;
    locked.password = password;
    test_support::write_msg_table("locked.mdb", test_support::sample_rows(), locked);
    // This and the FIFO below have the name of a database but are no regular files, for the rows
    // that expect a refusal.
    QVERIFY(QDir().mkdir("folder.mdb"));
    // Opening a FIFO for reading normally blocks until a writer comes, so a connection that did
    // not look at the kind of file first could hang the test.
    QCOMPARE(::mkfifo("pipe.mdb", 0600), 0);

    owner_ = std::make_unique<QObject>();
    conn_ = new TADOConnection(owner_.get());
    conn_->Provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    query_ = new TADOQuery(owner_.get());
    query_->Connection = conn_;
    query_->SQL = QStringList{QStringLiteral("select * from T_MSG")};
}

// Destroys the connection and the query while their files still exist, and leaves the folder
// before it is removed, so that the process never has a deleted working folder.
void TestAdo::cleanup()
{
    owner_.reset();
    QDir::setCurrent(old_dir_);
    dir_.reset();
}

void TestAdo::opens_data()
{
    QTest::addColumn<QString>("text");
    // Goes into the Provider property; empty stands for a property that names nothing, so that the
    // string has to do it.
    QTest::addColumn<QString>("provider");

    QTest::newRow("the first command's string") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False" << "";
    QTest::newRow("the design-time string") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False;" << "";
    // Names and the provider are compared without regard to case, spaces around names and values
    // do not count, and an empty part after the last ';' is allowed.
    QTest::newRow("names in other cases, spaces") << "  provider = microsoft.jet.oledb.4.0 ; DATA SOURCE = test.mdb ; " << "";
    QTest::newRow("provider from the property") << "Data Source=test.mdb" << "Microsoft.Jet.OLEDB.4.0";
    QTest::newRow("quoted data source") << jet_provider + "Data Source='test.mdb'" << "";
    // folder.mdb is a real folder from init(), so going into it and back out leads to test.mdb.
    QTest::newRow("path with folder") << jet_provider + "Data Source=./folder.mdb/../test.mdb" << "";
    // A repeated name is no error: the last value counts, and missing.mdb is never complained
    // about.
    QTest::newRow("later data source wins") << jet_provider + "Data Source=missing.mdb;Data Source=test.mdb" << "";
    // Admin with an empty password is accepted as an ordinary open; refuses_to_open() has the
    // other half, where User ID=bob is refused.
    QTest::newRow("the Admin account") << jet_provider + "Data Source=test.mdb;User ID=Admin;Password=" << "";
    QTest::newRow("right password") << jet_provider + "Data Source=locked.mdb;Jet OLEDB:Database Password=" + quoted_password << "";
    // A password for a file that has none is ignored rather than refused.
    QTest::newRow("password on an open file") << jet_provider + "Data Source=test.mdb;Jet OLEDB:Database Password=unused" << "";
    QTest::newRow("share mode given") << jet_provider + "Data Source=test.mdb;Mode=Share Deny None" << "";
}

// Opens the connection by itself and then the query on the connection that is already open. The
// row count shows that the right file was read.
void TestAdo::opens()
{
    QFETCH(QString, text);
    QFETCH(QString, provider);
    conn_->Provider = provider;
    conn_->ConnectionString = text;
    conn_->Open();
    QVERIFY(conn_->Connected());
    query_->Open();
    QVERIFY(query_->Active());
    // Compared with the rows that init() wrote into test.mdb and locked.mdb alike.
    QCOMPARE(query_->Snapshot().row_count(), test_support::sample_rows().size());
}

void TestAdo::refuses_to_open_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("provider");
    // Every part listed has to occur in the message, in no particular order.
    QTest::addColumn<QStringList>("complaint");  // %DIR% is the folder the test runs in

    QTest::newRow("missing file") << jet_provider + "Data Source=test2.mdb;Persist Security Info=False" << ""
                                  << QStringList{"%DIR%/test2.mdb", "could not be found"};
    // The message has to give the full path even though the string holds a relative one, so that
    // the user sees where it was looked for.
    QTest::newRow("missing folder") << jet_provider + "Data Source=nowhere/test.mdb" << "" << QStringList{"%DIR%/nowhere/test.mdb"};
    QTest::newRow("a folder") << jet_provider + "Data Source=folder.mdb" << "" << QStringList{"%DIR%/folder.mdb", "a folder"};
    QTest::newRow("a FIFO") << jet_provider + "Data Source=pipe.mdb" << "" << QStringList{"%DIR%/pipe.mdb", "named pipe (FIFO)"};
    QTest::newRow("another provider") << "Provider=SQLOLEDB;Data Source=test.mdb" << ""
                                      << QStringList{"\"SQLOLEDB\" is not available", "Microsoft.Jet.OLEDB.4.0"};
    // The provider in the string outranks the property: the property names one that works, and the
    // open is refused all the same.
    QTest::newRow("another provider than the property") << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=test.mdb"
                                                        << "Microsoft.Jet.OLEDB.4.0"
                                                        << QStringList{"\"Microsoft.ACE.OLEDB.12.0\" is not available"};
    QTest::newRow("another provider in the property") << "Data Source=test.mdb" << "MSDASQL" << QStringList{"\"MSDASQL\" is not available"};
    QTest::newRow("no provider") << "Data Source=test.mdb" << "" << QStringList{"names no provider"};
    QTest::newRow("empty string") << "" << "" << QStringList{"names no provider"};
    QTest::newRow("no data source") << "Provider=Microsoft.Jet.OLEDB.4.0" << "" << QStringList{"has no Data Source"};
    // Only spaces are left between '=' and ';', which counts as no value at all.
    QTest::newRow("empty data source") << jet_provider + "Data Source=  ;" << "" << QStringList{"has no Data Source"};
    QTest::newRow("does not parse") << jet_provider + "Data Source" << "" << QStringList{"cannot be read", "has no value"};
    QTest::newRow("unclosed quote") << jet_provider + "Data Source=\"test.mdb" << "" << QStringList{"cannot be read", "not closed"};
    QTest::newRow("unknown property") << jet_provider + "Data Source=test.mdb;Colour=blue" << "" << QStringList{"unknown property \"Colour\""};
    QTest::newRow("not a boolean") << jet_provider + "Data Source=test.mdb;Persist Security Info=maybe" << ""
                                   << QStringList{"\"maybe\"", "Persist Security Info", "True or False"};
    QTest::newRow("workgroup user") << jet_provider + "Data Source=test.mdb;User ID=bob" << "" << QStringList{"Workgroup security"};
    QTest::newRow("no password") << jet_provider + "Data Source=locked.mdb" << ""
                                 << QStringList{"%DIR%/locked.mdb", "A password is needed"};
    // s3 is the part of the password before its ';', which is what a string without the quotes
    // would pass on.
    QTest::newRow("wrong password") << jet_provider + "Data Source=locked.mdb;Jet OLEDB:Database Password=s3" << ""
                                    << QStringList{"%DIR%/locked.mdb", "The password is wrong"};
    // Passwords keep their case, unlike the names in the string.
    QTest::newRow("password of other case") << jet_provider + "Data Source=locked.mdb;Jet OLEDB:Database Password=\"S3;C\"\"R\"" << ""
                                            << QStringList{"The password is wrong"};
}

// Tries the same string through the connection and through the query. Both have to fail with the
// same words and leave everything closed.
void TestAdo::refuses_to_open()
{
    QFETCH(QString, text);
    QFETCH(QString, provider);
    QFETCH(QStringList, complaint);
    conn_->Provider = provider;
    conn_->ConnectionString = text;
    const QString dir = QDir::currentPath();

    const QString by_connection = message_of([&] { conn_->Open(); });
    QVERIFY(!conn_->Connected());
    // The query opens its closed connection by itself, so the refusal comes from the same place
    // and must reach the caller unchanged.
    const QString by_query = message_of([&] { query_->Open(); });
    QVERIFY(!query_->Active());
    QVERIFY(!conn_->Connected());

    QCOMPARE(by_query, by_connection);
    // A copy of each part, because replace() puts the real folder into it. Had Open() not thrown,
    // by_connection would be empty and lack the part.
    for (QString part : complaint) {
        part.replace(QStringLiteral("%DIR%"), dir);
        QVERIFY2(by_connection.contains(part), qPrintable(by_connection + " lacks " + part));
    }
}

// Only an explicit True keeps the password; leaving the property out has to act like False.
void TestAdo::keeps_password_out_of_the_string_data()
{
    QTest::addColumn<QString>("persist");
    QTest::addColumn<bool>("kept");

    QTest::newRow("False") << ";Persist Security Info=False" << false;
    QTest::newRow("not given") << "" << false;
    QTest::newRow("false, other case") << ";persist security info=false" << false;
    QTest::newRow("True") << ";Persist Security Info=True" << true;
}

// Opens the locked file through the query, looks at what the string has become, then closes and
// opens again with that string.
void TestAdo::keeps_password_out_of_the_string()
{
    QFETCH(QString, persist);
    QFETCH(bool, kept);
    const QString text = jet_provider + "Data Source=locked.mdb;Jet OLEDB:Database Password=" + quoted_password + persist;
    conn_->ConnectionString = text;
    // Until it is opened, the string reads back exactly as it was set, password included.
    QCOMPARE(conn_->ConnectionString.get(), text);
    query_->Open();
    QVERIFY(query_->Active());

    const QString after = conn_->ConnectionString;
    // s3 occurs nowhere else in the string, so finding it means that at least the start of the
    // password is still there.
    QCOMPARE(after.contains(QStringLiteral("s3")), kept);
    QCOMPARE(after.contains(QStringLiteral("Database Password"), Qt::CaseInsensitive), kept);
    QVERIFY(after.contains(QStringLiteral("Data Source=locked.mdb")));

    // The string that is left is what a later open uses.
    conn_->Close();
    // Without the password the file cannot be opened a second time, with it the open works; so
    // Connected() has to equal kept.
    const QString again = message_of([&] { conn_->Open(); });
    QCOMPARE(conn_->Connected(), kept);
    if (!kept)
        QVERIFY2(again.contains(QStringLiteral("A password is needed")), qPrintable(again));
}

// A change while open has to throw and leave both the old string and the connection as they were.
void TestAdo::string_cannot_change_while_open()
{
    const QString text = jet_provider + "Data Source=test.mdb";
    conn_->ConnectionString = text;
    conn_->Open();
    const QString complaint = message_of([&] { conn_->ConnectionString = jet_provider + "Data Source=other.mdb"; });
    QVERIFY2(complaint.contains(QStringLiteral("open connection")), qPrintable(complaint));
    QCOMPARE(conn_->ConnectionString.get(), text);
    QVERIFY(conn_->Connected());
    conn_->Close();
    // Accepted after the close although no other.mdb exists: the file is looked for on Open(), not
    // when the string is set.
    conn_->ConnectionString = jet_provider + "Data Source=other.mdb";
    QCOMPARE(conn_->ConnectionString.get(), jet_provider + "Data Source=other.mdb");
}

void TestAdo::close_is_harmless_and_closes_queries()
{
    // Closing a connection that was never opened, even twice, must not throw.
    conn_->Close();
    conn_->Close();
    QVERIFY(!conn_->Connected());

    // A second query on the same connection shows that the close reaches all of its queries and
    // not just one.
    auto* second = new TADOQuery(owner_.get());
    second->Connection = conn_;
    second->SQL = QStringList{QStringLiteral("select id from T_MSG")};
    conn_->ConnectionString = jet_provider + "Data Source=test.mdb";
    query_->Open();
    second->Open();
    QVERIFY(conn_->Connected() && query_->Active() && second->Active());

    conn_->Close();
    QVERIFY(!conn_->Connected());
    QVERIFY(!query_->Active());
    QVERIFY(!second->Active());
    // A closed query still gives a snapshot, with no rows and a null data pointer, so readers must
    // check before they use data.
    QCOMPARE(query_->Snapshot().row_count(), std::size_t(0));
    QVERIFY(!query_->Snapshot().data);
}

void TestAdo::query_selects_columns_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("all") << "select * from T_MSG" << QStringList{"id", "num", "msg"};
    QTest::newRow("some, reordered") << "select msg, id from T_MSG" << QStringList{"msg", "id"};
    // The field is called num as in the table, not NUM as in the statement. A ';' at the end is
    // accepted.
    QTest::newRow("other case, brackets") << "SELECT [NUM] FROM [t_msg];" << QStringList{"num"};
    // Naming a column twice gives two fields and is no error.
    QTest::newRow("twice") << "select id, id from T_MSG" << QStringList{"id", "id"};
}

// Checks the field list first and then the values of the columns that the row selected, each at
// the position the snapshot gives for its name.
void TestAdo::query_selects_columns()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, fields);
    conn_->ConnectionString = jet_provider + "Data Source=test.mdb";
    query_->SQL = QStringList{sql};
    query_->Open();
    const auto s = query_->Snapshot();
    QCOMPARE(s.field_names(), fields);
    const auto rows = test_support::sample_rows();
    QCOMPARE(s.row_count(), rows.size());
    // Asked for in capitals on purpose, since the lookup ignores case. For "select msg, id" it
    // gives 0, and id gives 1; a field that was not selected gives a negative number, hence the
    // tests before each use as an index.
    const auto msg = s.field_column(QStringLiteral("MSG"));
    const auto id = s.field_column(QStringLiteral("id"));
    QCOMPARE(msg >= 0, fields.contains(QStringLiteral("msg")));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (msg >= 0)
            QCOMPARE(std::string(s.data->value(r, std::size_t(msg)).bytes), rows[r].msg);
        if (id >= 0)
            QCOMPARE(s.data->value(r, std::size_t(id)).integer, rows[r].id);
    }
}

// Lets the enum travel through the data table; it has to stand at file scope and before the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(jet::file_format)

// test.mdb may be a file of any format Access writes, an ACE one too: the
// connection and the query show its T_MSG alike.
void TestAdo::reads_t_msg_of_every_format_data()
{
    QTest::addColumn<jet::file_format>("format");
    QTest::newRow("Jet 3") << jet::file_format::jet3;
    QTest::newRow("Jet 4") << jet::file_format::jet4;
    QTest::newRow("ACE 12") << jet::file_format::ace12;
    QTest::newRow("ACE 16") << jet::file_format::ace16;
    QTest::newRow("ACE 17") << jet::file_format::ace17;
}

// Replaces test.mdb with one of the row's format and opens it with an unchanged connection string,
// so nothing in the string may depend on the format.
void TestAdo::reads_t_msg_of_every_format()
{
    QFETCH(jet::file_format, format);
    jet::create_options options;
    options.format = format;
    // init() has already written a test.mdb, which this one is to replace.
    options.overwrite = true;
    // Jet 3 holds only what its code page has.
    auto rows = test_support::sample_rows();
    // Plain ASCII such as "row 1" in place of the sample text. The changed rows are also the ones
    // compared below.
    if (format == jet::file_format::jet3)
        for (auto& r : rows)
            r.msg = "row " + std::to_string(r.id);
    test_support::write_msg_table("test.mdb", rows, options);
    conn_->ConnectionString = jet_provider + "Data Source=test.mdb;Persist Security Info=False";
    query_->Open();
    const auto s = query_->Snapshot();
    QVERIFY(s.active);
    // The snapshot names the format found in the file, which shows that the row really tested the
    // format it asked for.
    QCOMPARE(s.format, format);
    QCOMPARE(s.field_names(), (QStringList{"id", "num", "msg"}));
    QCOMPARE(s.row_count(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        QCOMPARE(s.data->value(r, 0).integer, rows[r].id);
        QCOMPARE(s.data->value(r, 1).integer, rows[r].num);
        QCOMPARE(std::string(s.data->value(r, 2).bytes), rows[r].msg);
    }
}

// asked is column in the other case. same tells whether the two have to count as one name, both in
// the snapshot's lookup and in a SELECT list.
void TestAdo::field_names_compare_as_the_engine_does_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("same");

    // Jet folds the case of Latin, Greek and Cyrillic letters one by one;
    // Unicode's folding goes further, so the two disagree on these.
    QTest::newRow("Armenian") << QStringLiteral("ա") << QStringLiteral("Ա") << false;
    // The pair with the ordinary small sigma, further down, does match: Σ folds to σ alone and not
    // to the ς used at the end of words.
    QTest::newRow("final sigma") << QStringLiteral("ς") << QStringLiteral("Σ") << false;
    QTest::newRow("digraph DŽ") << QStringLiteral("ǆ") << QStringLiteral("Ǆ") << false;
    QTest::newRow("ASCII") << QStringLiteral("msg") << QStringLiteral("MSG") << true;
    QTest::newRow("Latin-1") << QStringLiteral("é") << QStringLiteral("É") << true;
    QTest::newRow("Greek") << QStringLiteral("σ") << QStringLiteral("Σ") << true;
    QTest::newRow("Cyrillic") << QStringLiteral("ж") << QStringLiteral("Ж") << true;
}

// Puts the same question to two places, the lookup by field name and the SELECT list. If they
// answered differently, a grid could fail to find a column that the query accepts, or the reverse.
void TestAdo::field_names_compare_as_the_engine_does()
{
    QFETCH(QString, column);
    QFETCH(QString, asked);
    QFETCH(bool, same);
    test_support::write_table("names.mdb", "T", {"id", column.toStdString()}, 2);
    conn_->ConnectionString = jet_provider + "Data Source=names.mdb";

    // A grid binds its columns by name, as the SELECT list names them.
    query_->SQL = QStringList{QStringLiteral("select * from T")};
    query_->Open();
    QCOMPARE(query_->Snapshot().field_column(asked) >= 0, same);
    // The exact name has to be found in every row, at index 1 behind id. That shows the name
    // survived the file, so a miss above is due to the comparison alone.
    QCOMPARE(query_->Snapshot().field_column(column), 1);
    query_->Close();

    // The brackets let the name stand in the statement whatever letters it holds.
    query_->SQL = QStringList{QStringLiteral("select [%1] from T").arg(asked)};
    bool opened = true;
    // A name that does not match has to be refused as an unknown column, so Open() throwing is the
    // expected result in those rows.
    try {
        query_->Open();
    } catch (const Exception&) {
        opened = false;
    }
    QCOMPARE(opened, same);
}

void TestAdo::failed_query_stays_closed_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QStringList>("complaint");
    // A statement that does not parse is refused before the file is touched. A missing table or
    // column can only be noticed in the open file, and the connection then stays open.
    QTest::addColumn<bool>("connection_opened");

    QTest::newRow("no such table") << QStringList{"select * from T_NONE"} << QStringList{"No table named \"T_NONE\"", "test.mdb"} << true;
    QTest::newRow("no such column") << QStringList{"select id, colour from T_MSG"} << QStringList{"no column named \"colour\"", "test.mdb"} << true;
    QTest::newRow("not a select") << QStringList{"update T_MSG set num = 1"} << QStringList{"Syntax error", "expected SELECT"} << false;
    QTest::newRow("no SQL") << QStringList{} << QStringList{"expected SELECT, found the end"} << false;
    // The complaint is about "where", so the two lines before it were read as one statement with a
    // gap between "*" and "from".
    QTest::newRow("lines joined") << QStringList{"select *", "from T_MSG", "where id = 1"} << QStringList{"unexpected \"where\""} << false;
}

// However the open fails, the query has to end up inactive and without data; only the state of the
// connection depends on the kind of error.
void TestAdo::failed_query_stays_closed()
{
    QFETCH(QStringList, sql);
    QFETCH(QStringList, complaint);
    QFETCH(bool, connection_opened);
    conn_->ConnectionString = jet_provider + "Data Source=test.mdb";
    query_->SQL = sql;
    const QString message = message_of([&] { query_->Open(); });
    for (const auto& part : complaint)
        QVERIFY2(message.contains(part), qPrintable(message + " lacks " + part));
    QVERIFY(!query_->Active());
    QVERIFY(!query_->Snapshot().data);
    QCOMPARE(conn_->Connected(), connection_opened);
}

// A second Open() must neither read the file again nor throw.
void TestAdo::opening_an_open_query_does_nothing()
{
    conn_->ConnectionString = jet_provider + "Data Source=test.mdb";
    query_->Open();
    // Kept to compare the pointer afterwards: equal pointers mean the very same rows, where equal
    // contents could also come from a second read.
    const auto first = query_->Snapshot().data;
    QVERIFY(first);
    // Even with the file gone, a second open keeps the rows it has.
    QVERIFY(QFile::remove("test.mdb"));
    query_->Open();
    QVERIFY(query_->Active());
    QCOMPARE(query_->Snapshot().data, first);
}

// Counts the calls a link gets: one for the data set, one for an open on the UI thread, three for
// the changes a worker makes, and none after the link is removed.
void TestAdo::data_source_tells_links_on_the_ui_thread()
{
    auto* ds = new TDataSource(owner_.get());
    recording_link link;
    link.query = query_;
    ds->add_link(&link);
    ds->DataSet = query_;
    // Adding the link and setting the data set together give one call; the query is still closed
    // then.
    QCOMPARE(link.changes, 1);
    conn_->ConnectionString = jet_provider + "Data Source=test.mdb";

    query_->Open();  // on this, the UI thread: told at once
    QCOMPARE(link.changes, 2);
    QVERIFY(link.last_active);
    QCOMPARE(link.last_rows, test_support::sample_rows().size());

    // From a worker: told later, on the UI thread, and before anything the
    // worker hands over afterwards; what the link reads is the state then.
    std::atomic<int> seen_before_handover{-1};
    std::atomic<bool> on_ui{false};
    // The lambdas refer to locals of this function, which is sound because the worker is joined
    // before they go out of scope.
    std::thread worker([&] {
        conn_->Close();
        query_->Open();
        conn_->Close();
        platform::run_on_ui([&] {
            seen_before_handover = link.changes;
            on_ui = platform::on_ui_thread();
        });
    });
    // The UI thread has to keep processing events here, since that is where the worker's
    // notifications and its hand-over run. Each round lasts at most about 10 ms.
    while (seen_before_handover.load() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QVERIFY(on_ui);
    // Two calls from before plus one each for the worker's Close, Open and Close: 2 + 3 = 5, all
    // of them delivered ahead of the hand-over.
    QCOMPARE(seen_before_handover.load(), 5);
    // The worker's last step was a close, so that is the state the last call has to have read.
    QVERIFY(!link.last_active);
    QCOMPARE(link.last_rows, std::size_t(0));

    // The data source lives until cleanup() but the link only until the end of this function, so
    // it has to be taken out here.
    ds->remove_link(&link);
    // Opens the connection again as well, which the worker had closed; the count must stay at 5
    // all the same.
    query_->Open();
    QCOMPARE(link.changes, 5);
}

// Provides an application object without a display, whose event loop on the main thread serves as
// the UI thread here.
QTEST_GUILESS_MAIN(TestAdo)
#include "test_ado.moc"
