// jetdb sqlite and jetdb schema: whole files into SQLite, read back with
// SQLite's own library and compared with jetdb export field for field;
// what a person sees of the schema; and every way a write can fail without
// leaving a partial OUT.

#include "csv_reader.h"
#include "files.h"
#include "process_runner.h"
#include "table_shapes.h"

#include "jet/demo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using test_support::entries;
using test_support::read_all;
using test_support::run_process;
using test_support::write_all;

namespace {

// Both paths are fixed at compile time: the build has to define the two macros as string literals,
// the program under test and the folder of real Access files.
const QString jetdb = QStringLiteral(JETDB_BINARY);
const QString realdata = QStringLiteral(VORLANK_REALDATA);

// A read-only view of an SQLite file.
class sqlite_file {
public:
    // Opened without the flag that creates files, so a missing OUT shows up in error() instead of
    // as a new, empty database.
    explicit sqlite_file(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            error_ = sqlite3_errmsg(db_);
    }
    ~sqlite_file() { sqlite3_close(db_); }
    sqlite_file(const sqlite_file&) = delete;
    sqlite_file& operator=(const sqlite_file&) = delete;
    // Also set by rows() when a query can't be prepared. An empty result may therefore mean a
    // failed query, and a test that expects no rows should look here as well. The message is not
    // cleared by later queries that succeed.
    QString error() const { return error_; }

    // Every row of a query, each cell as text with its storage class:
    // "i:12", "r:<double bits as text>", "t:text", "b:HEX", "n".
    std::vector<QStringList> rows(const QString& sql)
    {
        std::vector<QStringList> out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: row << "i:" + QString::number(sqlite3_column_int64(s, c)); break;
                // Seventeen significant digits tell any two different doubles apart, so equal
                // texts mean equal values: 1.1 becomes "1.1000000000000001".
                case SQLITE_FLOAT: row << "r:" + QString::number(sqlite3_column_double(s, c), 'g', 17); break;
                case SQLITE_TEXT:
                    // The length is given in bytes so that a NUL character inside the text does
                    // not cut it short.
                    row << "t:" + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                                    sqlite3_column_bytes(s, c));
                    break;
                case SQLITE_BLOB:
                    row << "b:" + QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)),
                                             sqlite3_column_bytes(s, c)).toHex().toUpper();
                    break;
                default: row << "n";
                }
            }
            out.push_back(row);
        }
        sqlite3_finalize(s);
        return out;
    }
    // The first cell of each row without its two-character class prefix. That drops the difference
    // between the integer 1 and the text "1", and NULL ("n") becomes an empty string; where the
    // class matters, rows() is the one to use.
    QStringList column(const QString& sql)
    {
        QStringList out;
        for (const auto& r : rows(sql))
            out << r.value(0).mid(2);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
    QString error_;
};

QString quoted(const QString& name)
{
    // Inside a quoted SQL identifier a double quote is written twice: Größe "XL" becomes "Größe
    // ""XL""". The inner QString is a copy, as replace() changes the string it is called on.
    return "\"" + QString(name).replace("\"", "\"\"") + "\"";
}

// A copy of an ACE file whose column from is named to instead, in the
// table definition that holds it (a one-page definition: the names after
// it move up, its length shrinks). Access keeps the column's name there
// alone; the hidden tables find it by its complex ID.
bool renamed_column(const QString& file, const QString& from, const QString& to, const QString& copy)
{
    QByteArray bytes = read_all(file);
    const qsizetype page = 4096;
    const auto utf16 = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    const QByteArray old_name = utf16(from), new_name = utf16(to);
    // The new name has to fit in the old one's place, because the page can't grow. Attachments
    // takes 22 bytes in UTF-16 and Data 8, which leaves 14 to make up at the end of the page.
    if (new_name.size() > old_name.size())
        return false;
    for (qsizetype p = 0; (p + 1) * page <= bytes.size(); ++p) {
        QByteArray tdef = bytes.mid(p * page, page);
        // Only pages that begin with 0x02 and have a zero at offset 4 are considered: table
        // definitions that do not go on in another page. Moving names within one page would be
        // wrong for a definition spread over several.
        if (tdef[0] != 0x02 || qFromLittleEndian<quint32>(tdef.constData() + 4) != 0)
            continue;
        qsizetype at = tdef.indexOf(old_name);
        // A name is stored after its length in bytes, 16 bits wide. Comparing that length keeps
        // the text from being matched inside a longer name; the test for at < 2 keeps the read
        // within the page.
        if (at < 2 || qFromLittleEndian<quint16>(tdef.constData() + at - 2) != old_name.size())
            continue;
        const qsizetype shrink = old_name.size() - new_name.size();
        tdef.remove(at, old_name.size());
        tdef.insert(at, new_name);
        // Zeros at the end bring the page back to 4096 bytes, so the pages after it keep their
        // offsets in the file.
        tdef.append(QByteArray(shrink, '\0'));
        // The two stored lengths have to follow the change: the name's own, just before it, and
        // the definition's at offset 8, less the same shrink. For Attachments to Data these go
        // from 22 to 8 and down by 14.
        qToLittleEndian<quint16>(static_cast<quint16>(new_name.size()), tdef.data() + at - 2);
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(tdef.constData() + 8) - static_cast<quint32>(shrink),
                                 tdef.data() + 8);
        bytes.replace(p * page, page, tdef);
        return write_all(copy, bytes);
    }
    return false;
}

// Whether an item's part in SQLite (see sqlite_file::rows) is the JSON
// value export gives it: text as a string, bytes as base64, numbers.
bool same_part(const QString& got, const QJsonValue& want)
{
    // An object without the part yields an undefined value, and that too has to be NULL in SQLite.
    // This comes first because toString() would turn a null into an empty string and let it pass
    // for empty text.
    if (want.isUndefined() || want.isNull())
        return got == "n";
    if (want.isBool())
        return got == (want.toBool() ? "i:1" : "i:0");
    // JSON has one kind of number, so an INTEGER 3 and a REAL 3.0 both match 3; the comparison is
    // by value and not by text.
    if (want.isDouble())
        return (got.startsWith("i:") || got.startsWith("r:")) && got.mid(2).toDouble() == want.toDouble();
    // The bytes are encoded again as base64 and compared with export's string, so a difference in
    // export's encoding shows up too, not just one in the data.
    if (got.startsWith("b:"))
        return QByteArray::fromHex(got.mid(2).toLatin1()).toBase64() == want.toString().toLatin1();
    return got == "t:" + want.toString();
}

// Empty when the items' table of a complex column holds, for the key, the
// items of export's JSON array, in its order.
QString compare_items(sqlite_file& out, const QString& items, const QString& key, const QString& json)
{
    const QJsonArray want = QJsonDocument::fromJson(json.toUtf8()).array();
    // The first column of an items' table is the key; its name is read from the table itself,
    // since it follows the name of the complex column.
    const QString key_column = out.column("SELECT name FROM pragma_table_info('" + items + "') WHERE cid = 0").value(0);
    // The parts are named after the key: KEY_name, KEY_value.
    QStringList parts = out.column("SELECT name FROM pragma_table_info('" + items + "') WHERE cid > 0");
    for (QString& p : parts) {
        if (!p.startsWith(key_column + "_"))
            return QString("%1: the part %2 is not named after the key %3").arg(items, p, key_column);
        // What is left after the key's name and the underscore is the field name in export's JSON:
        // Attachments_type becomes type, which is looked up in the object below.
        p.remove(0, key_column.size() + 1);
    }
    // The key goes into the SQL as it is because the caller takes it from an INTEGER cell. Items
    // are read by rowid, the order in which they were inserted, and that has to be the order of
    // the JSON array; several items share one key.
    const auto got = out.rows("SELECT * FROM " + quoted(items) + " WHERE rowid IN (SELECT rowid FROM " + quoted(items)
                              + " WHERE " + quoted(key_column) + " = " + key + ") ORDER BY rowid");
    if (got.size() != static_cast<std::size_t>(want.size()))
        return QString("%1 items of key %2 in %3, %4 exported").arg(got.size()).arg(key, items).arg(want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        for (qsizetype p = 0; p < parts.size(); ++p) {
            // An item of several parts is an object with a field for each part. Otherwise the item
            // is the bare value, and the table's part is compared with that directly.
            const QJsonValue w = want[i].isObject() ? want[i].toObject().value(parts[p]) : want[i];
            if (!same_part(got[static_cast<std::size_t>(i)].value(p + 1), w))
                return QString("%1 key %2 item %3 %4: SQLite has %5").arg(items, key).arg(i).arg(parts[p],
                                                                                      got[static_cast<std::size_t>(i)].value(p + 1));
        }
    }
    return {};
}

// Empty when the SQLite table holds what jetdb export gives, after the
// documented mappings: integers as INTEGER, Single and Double as REAL of
// the CSV's value, Binary and OLE as BLOBs of the CSV's hex, the rest as
// TEXT equal to the CSV field, NULL for an empty unquoted field; a complex
// column as the key of its items in the table TABLE_COLUMN.
QString compare_with_export(sqlite_file& out, const QString& file, const QString& table)
{
    // The expected data comes from the same program's export, so this shows that the two commands
    // agree. Whether the values themselves are right is shown by tests with written-out results,
    // such as exact_types_are_kept.
    const auto exported = run_process(jetdb, {"export", file, table});
    if (exported.exit_code != 0)
        return "export failed: " + exported.err;
    const auto csv = test_support::parse_csv(exported.out.toStdString());
    if (!csv.error.empty())
        return QString::fromStdString(csv.error);
    const auto rows = out.rows("SELECT * FROM " + quoted(table) + " ORDER BY rowid");
    // Here the table's name stands in a string literal, so single quotes are doubled; in the
    // SELECT above it is an identifier and goes through quoted().
    const QStringList names = out.column("SELECT name FROM pragma_table_info('" + QString(table).replace("'", "''")
                                         + "')");
    const QStringList tables = out.column("SELECT name FROM sqlite_master WHERE type = 'table'");
    // The CSV starts with a header row, hence the one row more here and the r + 1 below.
    if (rows.size() + 1 != csv.rows.size())
        return QString("%1 rows in SQLite, %2 exported").arg(rows.size()).arg(csv.rows.size() - 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& want = csv.rows[r + 1];
        if (static_cast<std::size_t>(rows[r].size()) != want.size())
            return QString("row %1: %2 columns, %3 exported").arg(r).arg(rows[r].size()).arg(want.size());
        for (std::size_t c = 0; c < want.size(); ++c) {
            const QString got = rows[r][static_cast<qsizetype>(c)];
            const QString text = QString::fromStdString(want[c].text);
            bool same = false;
            const QString items = table + "_" + names.value(static_cast<qsizetype>(c));
            // A complex column is recognised by three things together: an integer in SQLite, a
            // JSON array in the export, and a table called TABLE_COLUMN. For Table1's Attachments,
            // "i:3" against "[..." leads to the items of key 3 in Table1_Attachments. Without that
            // table the cell goes on to the plain comparison, where the integer can't equal the
            // array's text.
            if (got.startsWith("i:") && text.startsWith('[') && tables.contains(items)) {
                const QString diff = compare_items(out, items, got.mid(2), text);
                if (!diff.isEmpty())
                    return diff;
                same = true;
            } else if (got == "n") {
                // The CSV tells NULL from empty text by its quotes: an empty field without them is
                // NULL, one with them is an empty string. An empty string in SQLite is "t:" and is
                // handled by the next branch.
                same = text.isEmpty() && !want[c].quoted;
            } else if (got.startsWith("i:") || got.startsWith("t:") || got.startsWith("b:")) {
                same = got.mid(2) == text;
            } else if (got.startsWith("r:")) {
                // The CSV's decimal text may be shorter than the 17 digits rows() gives, so it is
                // parsed and printed again in that form: "1.1" becomes 1.1000000000000001 on both
                // sides. from_chars does not depend on the locale.
                double d = 0;
                const auto& t = want[c].text;
                same = std::from_chars(t.data(), t.data() + t.size(), d).ec == std::errc()
                    && QString::number(d, 'g', 17) == got.mid(2);
            }
            if (!same)
                return QString("%1 row %2 column %3: SQLite has %4, export has '%5'")
                    .arg(table).arg(r).arg(c).arg(got, text);
        }
    }
    return {};
}

// jetdb sqlite in a process of its own, caught and stopped (SIGSTOP) while
// its hidden file is there, so that a case can do what others might do in
// the meantime: signal it, put something at OUT, look at the file's mode.
class stopped_conversion {
public:
    stopped_conversion() = default;
    stopped_conversion(const stopped_conversion&) = delete;
    stopped_conversion& operator=(const stopped_conversion&) = delete;
    ~stopped_conversion()
    {
        // A failed QVERIFY returns from the test at once and may leave the tool stopped; it is
        // killed and reaped here. finish() sets pid_ to -1, and the check matters for that value:
        // kill() with -1 would signal every process the user is allowed to signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::kill(pid_, SIGCONT);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (watch_ >= 0)
            ::close(watch_);
    }

    // Starts jetdb with args under the umask given and, with stop, waits
    // for the hidden file beside out and stops the tool there. A run that
    // ends before it is caught is made again, after removing what it made.
    // Empty on success, else what went wrong.
    QString start(const QStringList& args, const QString& out, mode_t mask, bool stop = true,
                  const QByteArray& preload = {})
    {
        const QString dir = QFileInfo(out).absolutePath();
        // The hidden file is expected beside OUT, with a dot before OUT's name and a dot and
        // anything after it: for out.db, a name that starts with ".out.db.".
        const QString prefix = "." + QFileInfo(out).fileName() + ".";
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (watch_ >= 0)
                ::close(watch_);
            // The watch is in place before the tool starts, so the creation of its file can't be
            // missed. Each attempt opens a new one, which also discards events left from the
            // attempt before.
            watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            if (watch_ < 0 || ::inotify_add_watch(watch_, dir.toUtf8().constData(), IN_CREATE) < 0)
                return "inotify: " + QString::fromUtf8(std::strerror(errno));
            if (const QString e = spawn(args, mask, preload); !e.isEmpty())
                return e;
            // Without stop, the tool is simply left running. hidden() then has no path of this run
            // to offer, and the caller goes straight on to finish().
            if (!stop)
                return {};
            hidden_ = wait_for_file(dir, prefix);
            if (hidden_.isEmpty())
                return "no hidden file appeared";
            ::kill(pid_, SIGSTOP);
            int status = 0;
            // All three conditions count. The tool may have ended before SIGSTOP reached it, or
            // may have stopped only after its hidden file had got its final name; in either case
            // there is nothing left to interfere with and the attempt is repeated.
            if (::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status) && QFileInfo::exists(hidden_))
                return {};
            // Done before it was stopped: again, from the start.
            if (WIFSTOPPED(status))
                ::kill(pid_, SIGCONT);
            // If the waitpid above has already collected an ended process, the one in finish()
            // fails at once with ECHILD and the call just resets pid_. OUT then has to go, because
            // a run without --force refuses a file that exists.
            finish();
            QFile::remove(out);
        }
        return "every run ended before it could be stopped";
    }

    const QString& hidden() const { return hidden_; }
    // The signal is sent while the process is still stopped, so it waits and takes effect as the
    // process continues. The tool can't get on with its conversion between the two calls.
    void resume(int signal = 0)
    {
        if (signal)
            ::kill(pid_, signal);
        ::kill(pid_, SIGCONT);
    }
    // The wait status of the ended process.
    int finish()
    {
        int status = -1;
        // Waiting is taken up again when a signal interrupts it. Any other failure ends the loop
        // and leaves the status at -1.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }
    // The tool's standard error goes to a file and not a pipe, so it can't block the tool while
    // nobody reads. Each start empties the file, so this is the output of the latest run.
    QByteArray err() const { return read_all(err_.filePath("err")); }

private:
    QString spawn(const QStringList& args, mode_t mask, const QByteArray& preload)
    {
        // The child gets this process's environment with LD_PRELOAD taken out, so that a library
        // is preloaded only where the test asks for one.
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
                variables.emplace_back(*e);
        if (!preload.isEmpty())
            variables.push_back("LD_PRELOAD=" + preload.toStdString());
        // Pointers are taken only after the list of strings is complete: adding another could move
        // the strings and leave the earlier pointers dangling. The same goes for words and argv
        // below, and both arrays end with a null pointer as posix_spawn requires.
        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<std::string> words{jetdb.toStdString()};
        for (const QString& a : args)
            words.push_back(a.toStdString());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        const std::string err = err_.filePath("err").toStdString();
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The umask belongs to the whole process and is inherited by the child, so it is changed
        // just around the spawn and put back at once. Files this test makes afterwards keep their
        // usual modes.
        const mode_t old = ::umask(mask);
        const int rc = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data());
        ::umask(old);
        posix_spawn_file_actions_destroy(&files);
        // posix_spawn returns the error number instead of setting errno. pid_ is reset because its
        // content after a failure is not defined, and the destructor would otherwise signal
        // whatever it holds.
        if (rc != 0) {
            pid_ = -1;
            return "cannot start jetdb: " + QString::fromUtf8(std::strerror(rc));
        }
        return {};
    }

    QString wait_for_file(const QString& dir, const QString& prefix)
    {
        // The events are read in place through a pointer into the buffer, which therefore has to
        // be aligned for inotify_event.
        alignas(inotify_event) char buf[4096];
        for (;;) {
            pollfd p{watch_, POLLIN, 0};
            // Thirty seconds without an event count as failure and give an empty path. The time
            // starts again after each batch of events, so other files created in the folder
            // prolong the wait.
            if (::poll(&p, 1, 30000) <= 0)
                return {};
            const ssize_t n = ::read(watch_, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                const QString name = e->len ? QString::fromUtf8(e->name) : QString();
                if (name.startsWith(prefix))
                    return dir + "/" + name;
                // One read can return several events of different sizes: a header and then len
                // bytes that hold the name and its padding. If the read fails, n is negative, the
                // loop is not entered and poll waits again.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // A value of -1 means that there is no child to signal or wait for: before the first start,
    // after a failed spawn and after finish().
    pid_t pid_ = -1;
    int watch_ = -1;
    QString hidden_;
    QTemporaryDir err_;
};

} // namespace

// QtTest calls initTestCase first and then runs each test, once for each row of its _data function
// where it has one. The source files made at the start are shared by the tests; those that need to
// damage a source, change its mode or look at a folder's entries work in a temporary folder of
// their own.
class TestJetdbSqlite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void whole_files_read_back_as_exported_data();
    void whole_files_read_back_as_exported();
    void exact_types_are_kept();
    void milliseconds_are_kept();
    void attachments_become_a_table_of_their_own();
    void schema_shows_tables_indexes_and_foreign_keys();
    void schema_quotes_names_data();
    void schema_quotes_names();
    void carries_properties();
    void an_existing_out_is_replaced_only_with_force();
    void only_a_regular_file_is_replaced_data();
    void only_a_regular_file_is_replaced();
    void failure_leaves_no_out_data();
    void failure_leaves_no_out();
    void interrupted_conversion_leaves_nothing_data();
    void interrupted_conversion_leaves_nothing();
    void what_appears_at_out_meanwhile_is_kept_data();
    void what_appears_at_out_meanwhile_is_kept();
    void out_is_no_more_readable_than_its_source_data();
    void out_is_no_more_readable_than_its_source();
    void progress_only_on_a_terminal();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Holds the generated sources and the output of several tests until the test object is
    // destroyed. Outputs have fixed names here, which is why tests remove OUT before converting:
    // an existing one would be refused.
    QTemporaryDir dir_;
};

void TestJetdbSqlite::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Access's attachment column renamed after a part of its items.
    for (const char* name : {"Data", "Name", "TYPE"})
        QVERIFY(renamed_column(realdata + "/data-V2016-attachments.accdb", "Attachments", name,
                               path(QString("attachments-%1.accdb").arg(name))));
    // Long enough to be caught while it is written.
    jet::write_demo_database(path("big.mdb").toStdString(), 300000, 3);
    using test_support::row;
    using test_support::table_rows;
    // Both formats get the same three rows. Jet 4 adds characters outside Latin-1 and two decimal
    // columns, amount and huge, so its rows have 15 cells and those of Jet 3 have 13.
    for (const auto format : {jet::file_format::jet3, jet::file_format::jet4}) {
        test_support::shape s;
        s.options.format = format;
        table_rows t{test_support::every_type_table("every type", format), {}};
        const bool jet4 = format == jet::file_format::jet4;
        const std::string guid(16, '\x5a');
        // The cells follow the order of the table's columns, and many are at the edge of their
        // type: 255 for a byte, -32768 for 16 bits, 2147483647 for 32. The sum 0.1 + 0.2 needs all
        // 17 digits to survive. Changing a value here means changing the texts
        // exact_types_are_kept expects.
        row full{std::int64_t{1},
                 std::int64_t{255},
                 std::int64_t{-32768},
                 std::int64_t{2147483647},
                 std::int64_t{922337203685477580},  // 19 digits of Currency
                 1.1,
                 0.1 + 0.2,
                 -657434.5,  // 0100-01-01 12:00, long before 1900
                 std::string("\x01\x02\xFF", 3),
                 std::string(jet4 ? "Grüße, \"quoted\"\nnext line 数据" : "Grüße, \"quoted\"\nnext line"),
                 std::string(70000, '\x7f'),
                 test_support::repeat(jet4 ? "long memo 数据 " : "long memo ", 30000),
                 guid};
        if (jet4) {
            // Made in place: GCC 12 takes a moved temporary cell for an
            // uninitialised one here.
            full.emplace_back(std::in_place_type<std::string>, "-12345678901234.5678");
            full.emplace_back(std::in_place_type<std::string>, "9999999999999999999999999999");
        }
        t.rows.push_back(full);
        t.rows.emplace_back(full.size(), jet::cell{std::monostate{}});  // NULLs; Boolean reads as 0
        row empties = full;
        // Cells 9 and 11 are label and note. Set to empty strings, they have to stay apart from
        // the NULLs of the row before, in SQLite as well as in the CSV.
        empties[9] = std::string();
        empties[11] = std::string();
        t.rows.push_back(empties);
        s.tables.push_back(std::move(t));
        test_support::write_shape(path(jet4 ? "every4.mdb" : "every3.mdb").toStdString(), s);
    }
    test_support::write_shape(path("related.mdb").toStdString(), test_support::related_tables_shape());
    // The tests that convert demo.mdb count on 24 rows in its T_MSG, although 0 is passed here.
    jet::write_demo_database(path("demo.mdb").toStdString(), 0, 1);
    jet::write_demo_database(path("many.mdb").toStdString(), 60000, 2);
}

void TestJetdbSqlite::whole_files_read_back_as_exported_data()
{
    // Each row needs just a path: the expected content is taken from jetdb's own export of the
    // same file, so another file is covered by adding a line.
    QTest::addColumn<QString>("file");
    QTest::newRow("Access 97") << realdata + "/data-V1997-test.mdb";
    QTest::newRow("Access 2000 numbers") << realdata + "/data-V2000-numeric.mdb";
    QTest::newRow("Access 2010") << realdata + "/data-V2010-test.accdb";
    QTest::newRow("Access 2016 attachments") << realdata + "/data-V2016-attachments.accdb";
    for (const char* name : {"Data", "Name", "TYPE"})
        QTest::newRow(qPrintable(QString("attachments in a column called %1").arg(name)))
            << path(QString("attachments-%1.accdb").arg(name));
    QTest::newRow("Access 2016 Large Number") << realdata + "/data-V2016-bigint.accdb";
    QTest::newRow("Access 2016 Required columns") << realdata + "/data-V2016-withdeletedcol.accdb";
    QTest::newRow("every type, Jet 3") << path("every3.mdb");
    QTest::newRow("every type, Jet 4") << path("every4.mdb");
    QTest::newRow("relationships") << path("related.mdb");
    QTest::newRow("60,000 rows") << path("many.mdb");
}

void TestJetdbSqlite::whole_files_read_back_as_exported()
{
    QFETCH(QString, file);
    // The rows of this test share one OUT, so the file of the row before has to go first; without
    // --force the tool would refuse it.
    const QString out = path("out.db");
    QFile::remove(out);
    const auto r = run_process(jetdb, {"sqlite", file, out});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    QCOMPARE(r.err, QByteArray());  // not a terminal: no progress
    QCOMPARE(r.out, QByteArray());

    sqlite_file db(out);
    QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
    QCOMPARE(db.column("PRAGMA integrity_check"), QStringList{"ok"});
    QCOMPARE(db.rows("PRAGMA foreign_key_check").size(), std::size_t{0});
    QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));

    const auto tables = run_process(jetdb, {"tables", file});
    QCOMPARE(tables.exit_code, 0);
    const QStringList names = QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts);
    // The user tables in order, each followed by its complex columns' items.
    QStringList in_sqlite = db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    const auto schema = run_process(jetdb, {"schema", file});
    // The SQL that jetdb schema prints has to create as many tables as the converted file holds,
    // those for items included.
    QCOMPARE(in_sqlite.size(), schema.out.count("CREATE TABLE "));
    for (const QString& n : in_sqlite)
        if (!names.contains(n))
            QVERIFY2(db.rows("SELECT * FROM pragma_foreign_key_list('" + n + "')").size() == 1, qPrintable(n));
    // The tables that jetdb does not list were checked above: each must have exactly one foreign
    // key, the one to its owner. With those taken out, what remains must equal the list of user
    // tables in the same order, since sqlite_master's rowids follow the order of creation.
    in_sqlite.erase(std::remove_if(in_sqlite.begin(), in_sqlite.end(), [&](const QString& n) { return !names.contains(n); }),
                    in_sqlite.end());
    QCOMPARE(in_sqlite, names);
    for (const QString& t : names) {
        const QString diff = compare_with_export(db, file, t);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

void TestJetdbSqlite::exact_types_are_kept()
{
    const QString out = path("types.db");
    QFile::remove(out);
    QCOMPARE(run_process(jetdb, {"sqlite", path("every4.mdb"), out}).exit_code, 0);
    sqlite_file db(out);
    // Currency and Decimal keep every digit as TEXT, a Single its shortest
    // decimal, a date before 1900 its ISO text, a memo every character.
    const auto rows = db.rows("SELECT money, single, stamp, amount, huge, length(note), typeof(raw), length(blob), "
                              "guid FROM \"every type\" ORDER BY rowid LIMIT 1");
    QCOMPARE(rows.size(), std::size_t{1});
    // The Currency cell 922337203685477580 counts ten-thousandths and so reads
    // 92233720368547.7580. The Single is read as the double nearest to 1.1 and not as the float
    // widened, which would show as 1.10000002. The date -657434.5 lies that many days before
    // 1899-12-30, its half day being noon. The memo repeats 13 characters 30000 times, which makes
    // 390000.
    QCOMPARE(rows[0], (QStringList{"t:92233720368547.7580", "r:1.1000000000000001", "t:0100-01-01 12:00:00",
                                   "t:-12345678901234.5678", "t:9999999999999999999999999999", "i:390000", "t:blob",
                                   "i:70000", "t:{5A5A5A5A-5A5A-5A5A-5A5A-5A5A5A5A5A5A}"}));
    const auto types = db.rows("SELECT name, type, \"notnull\" FROM pragma_table_info('every type')");
    QStringList declared;
    // Name and type lose their "t:" prefix, and the flag is compared with its prefix, so an entry
    // reads like a column in CREATE TABLE: "flag INTEGER NOT NULL".
    for (const auto& t : types)
        declared << t[0].mid(2) + " " + t[1].mid(2) + (t[2] == "i:1" ? " NOT NULL" : "");
    QCOMPARE(declared, (QStringList{"flag INTEGER NOT NULL", "small INTEGER", "medium INTEGER", "big INTEGER",
                                    "money TEXT", "single REAL", "real REAL", "stamp TEXT", "raw BLOB", "label TEXT",
                                    "blob BLOB", "note TEXT", "guid TEXT", "amount TEXT", "huge TEXT"}));
}

void TestJetdbSqlite::milliseconds_are_kept()
{
    // Dates with a fraction of a second, with none, and with one that
    // rounds to the next second, into SQLite and out of export alike.
    const double second = 1.0 / 86400;
    // Day 45351 is 2024-02-29, and 33000 seconds are 09:10 exactly, shown without a fraction.
    // 86399.9996 seconds round to 86400.000 and so carry into the next day, 2024-03-01. Before
    // 1899-12-30 the day is negative but the fraction still counts forward: -1 less a quarter of a
    // second is 1899-12-29 00:00:00.250.
    const double times[] = {45351.0 + (9 * 3600 + 9 * 60 + 37.660) * second, 45351.0 + 33000 * second,
                            45351.0 + (86399 + 0.9996) * second, -1.0 - 0.25 * second};
    const QStringList texts{"2024-02-29 09:09:37.660", "2024-02-29 09:10:00", "2024-03-01 00:00:00",
                            "1899-12-29 00:00:00.250"};
    for (const auto format : {jet::file_format::jet3, jet::file_format::jet4}) {
        test_support::shape s;
        s.options.format = format;
        test_support::table_rows t{{"D", {{"id", jet::column_type::long_integer}, {"at", jet::column_type::date_time}}}, {}};
        for (std::size_t i = 0; i < std::size(times); ++i)
            t.rows.push_back({jet::cell{static_cast<std::int64_t>(i)}, jet::cell{times[i]}});
        s.tables.push_back(t);
        const QString file = path(format == jet::file_format::jet3 ? "ms3.mdb" : "ms4.mdb");
        test_support::write_shape(file.toStdString(), s);
        const QString out = file + ".db";
        QFile::remove(out);
        QCOMPARE(run_process(jetdb, {"sqlite", file, out}).exit_code, 0);
        sqlite_file db(out);
        QCOMPARE(db.column("SELECT at FROM D ORDER BY id"), texts);
        const auto csv = run_process(jetdb, {"export", file, "D"});
        // mid(1) drops the CSV's header line. The remaining lines come in the order in which the
        // rows were written, so each id is the index of its text.
        QCOMPARE(QString::fromUtf8(csv.out).split('\n', Qt::SkipEmptyParts).mid(1),
                 (QStringList{"0," + texts[0], "1," + texts[1], "2," + texts[2], "3," + texts[3]}));
        const auto jsonl = run_process(jetdb, {"export", file, "D", "--format", "jsonl"});
        QVERIFY(jsonl.out.startsWith("{\"id\":0,\"at\":\"" + texts[0].toUtf8() + "\"}\n"));
    }
}

void TestJetdbSqlite::attachments_become_a_table_of_their_own()
{
    const QString out = path("attachments.db");
    QFile::remove(out);
    const auto r = run_process(jetdb, {"sqlite", realdata + "/data-V2016-attachments.accdb", out});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    sqlite_file db(out);
    // Every record has a key in the column, here equal to its ID, whether or not it has
    // attachments: key 1 does not occur in the items' table below, key 2 occurs once and key 3
    // three times.
    QCOMPARE(db.column("SELECT ID || ':' || Attachments FROM Table1 ORDER BY ID"), (QStringList{"1:1", "2:2", "3:3"}));
    // The cast lets the BLOB be joined to the other texts and compared as one string. Since it
    // would hide a column stored as TEXT, the storage class is checked separately below.
    QCOMPARE(db.column("SELECT Attachments || ' ' || Attachments_name || ' ' || Attachments_type || ' ' || "
                       "CAST(Attachments_data AS TEXT) FROM Table1_Attachments ORDER BY rowid"),
             (QStringList{"2 attachment1.txt txt Attachment 1", "3 attachment1.txt txt Attachment 1",
                          "3 attachment2.txt txt Attachment 2", "3 attachment3.txt txt Attachment 3"}));
    QCOMPARE(db.column("SELECT typeof(Attachments_data) FROM Table1_Attachments LIMIT 1"), QStringList{"blob"});
    // The items' table refers to the complex column of its owner, so deleting a record deletes its
    // attachments with it.
    QCOMPARE(db.column("SELECT \"table\" || '.' || \"to\" || ' ' || on_delete FROM "
                       "pragma_foreign_key_list('Table1_Attachments')"),
             QStringList{"Table1.Attachments CASCADE"});
    QCOMPARE(db.rows("PRAGMA foreign_key_check").size(), std::size_t{0});
}

void TestJetdbSqlite::schema_shows_tables_indexes_and_foreign_keys()
{
    const QString out = path("related.db");
    QFile::remove(out);
    QCOMPARE(run_process(jetdb, {"sqlite", path("related.mdb"), out}).exit_code, 0);
    sqlite_file db(out);
    QCOMPARE(db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
             (QStringList{"Kunden", "Bestellungen", "Posten"}));
    // The enforced relationships, with their rules; the one Access does not
    // enforce is left out.
    const auto fk = [&](const QString& t) {
        // A foreign key over several columns gives one line for each pair, in the order of seq:
        // Posten's key on Bestellung and Jahr makes two lines with the same rules. The list called
        // out hides the path of that name outside the lambda.
        QStringList out;
        for (const auto& r : db.rows("SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM "
                                     "pragma_foreign_key_list('" + t + "') ORDER BY id, seq")) {
            QStringList cells;
            for (const auto& c : r)
                cells << c.mid(2);
            out << cells.join(" ");
        }
        return out;
    };
    QCOMPARE(fk("Bestellungen"), QStringList{"Kunden Kunden-Nr Kunden-Nr CASCADE CASCADE"});
    QCOMPARE(fk("Posten"), (QStringList{"Bestellungen Bestellung Nr NO ACTION SET NULL",
                                        "Bestellungen Jahr Jahr NO ACTION SET NULL"}));
    QCOMPARE(fk("Kunden"), QStringList());
    // The referenced columns have the unique index a foreign key needs.
    QCOMPARE(db.column("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
             (QStringList{"Bestellungen_BestellungenPosten_key", "Kunden_KundenBestellungen_key"}));

    // Access's own primary keys and indexes, from a file it wrote.
    const QString access = path("access.db");
    QFile::remove(access);
    QCOMPARE(run_process(jetdb, {"sqlite", realdata + "/data-V1997-test.mdb", access}).exit_code, 0);
    sqlite_file a(access);
    QCOMPARE(a.column("SELECT name FROM pragma_table_info('Table1') WHERE pk > 0"), QStringList{"A"});
    QCOMPARE(a.column("SELECT name FROM pragma_table_info('Table1') WHERE \"notnull\""), (QStringList{"A", "I"}));
    // Origin 'c' selects the indexes made by CREATE INDEX and leaves out those SQLite makes by
    // itself for a primary key or a UNIQUE constraint. The 0 after each name says that the index
    // allows duplicates.
    QCOMPARE(a.column("SELECT name || ':' || \"unique\" FROM pragma_index_list('Table2') WHERE origin = 'c' "
                      "ORDER BY name"),
             (QStringList{"Table2_column10:0", "Table2_column14:0", "Table2_column75:0", "Table2_id:0"}));
    QCOMPARE(a.column("SELECT name FROM pragma_index_info('Table2_column75')"), QStringList{"column75"});

    // What sqlite3 .schema shows a person names them all.
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    // The program may be absent, so this part comes last: by the time the test is skipped, the
    // checks through the library have been made.
    if (sqlite3.isEmpty())
        QSKIP("the sqlite3 program is not installed");
    const auto shown = run_process(sqlite3, {out, ".schema"});
    QCOMPARE(shown.exit_code, 0);
    QVERIFY2(shown.out.contains("FOREIGN KEY (\"Bestellung\", \"Jahr\") REFERENCES \"Bestellungen\" (\"Nr\", \"Jahr\") "
                                "ON DELETE SET NULL"),
             shown.out.constData());
    QVERIFY2(shown.out.contains("\"Größe \"\"XL\"\"\" TEXT"), shown.out.constData());
}

void TestJetdbSqlite::schema_quotes_names_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QStringList>("expected");
    // These are whole lines of output, indentation and comma included. In SQLite the column Größe
    // "XL" is followed by a comma because the foreign key stands inside CREATE TABLE; for
    // PostgreSQL it ends the list, and the key comes later in an ALTER TABLE.
    QTest::newRow("sqlite") << "sqlite"
                            << QStringList{"CREATE TABLE \"Bestellungen\" (", "    \"Kunden-Nr\" INTEGER,",
                                           "    \"Select\" TEXT,", "    \"Größe \"\"XL\"\"\" TEXT,",
                                           "    FOREIGN KEY (\"Kunden-Nr\") REFERENCES \"Kunden\" (\"Kunden-Nr\") "
                                           "ON UPDATE CASCADE ON DELETE CASCADE"};
    QTest::newRow("postgres") << "postgres"
                              << QStringList{"    \"Select\" varchar(20),", "    \"Größe \"\"XL\"\"\" varchar(20)",
                                             "ALTER TABLE \"Posten\" ADD CONSTRAINT \"BestellungenPosten\" FOREIGN KEY "
                                             "(\"Bestellung\", \"Jahr\") REFERENCES \"Bestellungen\" (\"Nr\", "
                                             "\"Jahr\") ON DELETE SET NULL;",
                                             "-- relationship \"Hinweis\" (Posten -> Kunden) is not enforced by "
                                             "Access, so it is left out"};
    // MySQL takes double quotes as quotes around names only under ANSI_QUOTES, so the script has
    // to set the mode for its quoted names to work.
    QTest::newRow("mysql") << "mysql"
                           << QStringList{"    \"Select\" VARCHAR(20),",
                                          "ALTER TABLE \"Bestellungen\" ADD CONSTRAINT \"KundenBestellungen\" FOREIGN KEY "
                                          "(\"Kunden-Nr\") REFERENCES \"Kunden\" (\"Kunden-Nr\") ON UPDATE CASCADE "
                                          "ON DELETE CASCADE;",
                                          "SET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES,"
                                          "NO_AUTO_VALUE_ON_ZERO,NO_ENGINE_SUBSTITUTION';"};
}

void TestJetdbSqlite::carries_properties()
{
    const QString file = path("rules.mdb");
    test_support::write_shape(file.toStdString(), test_support::rules_shape());
    const QString out = path("rules.db");
    QFile::remove(out);
    const auto r = run_process(jetdb, {"sqlite", file, out});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    {
        sqlite_file db(out);
        const auto schema = db.rows("SELECT sql FROM sqlite_master WHERE name = 'Regeln'");
        QCOMPARE(schema.size(), std::size_t{1});
        const QString sql = schema[0][0];
        // SQLite keeps the text of CREATE TABLE together with its comments, so the descriptions of
        // the table and its columns can be looked for here, beside the defaults and the rules.
        for (const char* part : {"CREATE TABLE \"Regeln\" ( -- Bestellungen mit Regeln\n",
                                 "\"Nr\" INTEGER PRIMARY KEY, -- Die Nummer\n",
                                 "\"Kunde\" TEXT NOT NULL DEFAULT 'unbekannt', -- Wer bestellt; it's \"quoted\"\n",
                                 "CONSTRAINT \"Regeln_Menge_rule\" CHECK ((\"Menge\" > 0) AND (\"Menge\" <= 1000))",
                                 "CONSTRAINT \"Regeln_rule\" CHECK ((\"Menge\" <= 10) OR (CAST(\"Preis\" AS REAL) < 100))"})
            QVERIFY2(sql.contains(QString::fromUtf8(part)), qPrintable(sql));
        // Every row, the one that breaks a rule added later too.
        QCOMPARE(db.rows("SELECT \"Nr\", \"Menge\" FROM \"Regeln\" ORDER BY 1").size(), std::size_t{4});
        // This row has Menge 0, which the rule Menge > 0 forbids. It is carried over all the same,
        // while a new row with that value is refused further down.
        QCOMPARE(db.rows("SELECT \"Menge\" FROM \"Regeln\" WHERE \"Nr\" = 7"), (std::vector<QStringList>{{"i:0"}}));
    }
    // The reading connection above is closed by the end of its block before this one opens the
    // file for writing. The rules are tried by real inserts, as their text alone would not show
    // that SQLite applies them.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(out.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const auto exec = [&](const char* statement) { return sqlite3_exec(db, statement, nullptr, nullptr, nullptr); };
    // The AutoNumber goes on past the largest, the defaults fill the rest.
    QCOMPARE(exec("INSERT INTO \"Regeln\" (\"Kunde\") VALUES ('neu')"), SQLITE_OK);
    // A column declared INTEGER PRIMARY KEY that is left out of an INSERT gets the largest value
    // in the table plus one: after 7 comes 8.
    QCOMPARE(sqlite3_last_insert_rowid(db), sqlite3_int64{8});
    QCOMPARE(exec("INSERT INTO \"Regeln\" (\"Kunde\", \"Menge\") VALUES ('x', 0)"), SQLITE_CONSTRAINT);
    QCOMPARE(exec("INSERT INTO \"Regeln\" (\"Kunde\", \"Code\") VALUES ('x', 'B1')"), SQLITE_CONSTRAINT);
    // The rule on the table asks for Menge <= 10 or Preis below 100, and 11 with 100.0000 meets
    // neither. Preis is stored as TEXT, which SQLite ranks above any number; the CAST in the rule
    // is what makes the comparison one of numbers.
    QCOMPARE(exec("INSERT INTO \"Regeln\" (\"Kunde\", \"Menge\", \"Preis\") VALUES ('x', 11, '100.0000')"),
             SQLITE_CONSTRAINT);
    sqlite3_close(db);
    sqlite_file again(out);
    // Row 8 was inserted with nothing but Kunde, so the other values come from the column
    // defaults. For Datum only its presence is checked.
    QCOMPARE(again.rows("SELECT \"Menge\", \"Status\", \"Bezahlt\", \"Datum\" IS NOT NULL FROM \"Regeln\" WHERE \"Nr\" = 8"),
             (std::vector<QStringList>{{"i:1", "t:neu", "i:0", "i:1"}}));
}

void TestJetdbSqlite::schema_quotes_names()
{
    QFETCH(QString, dialect);
    QFETCH(QStringList, expected);
    const auto r = run_process(jetdb, {"schema", path("related.mdb"), "--dialect", dialect});
    QCOMPARE(r.exit_code, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n');
    for (const QString& e : expected)
        QVERIFY2(lines.contains(e), qPrintable(e + "\nnot in:\n" + r.out));
}

void TestJetdbSqlite::an_existing_out_is_replaced_only_with_force()
{
    const QString out = path("existing.db");
    QVERIFY(write_all(out, "precious"));
    const auto refused = run_process(jetdb, {"sqlite", path("demo.mdb"), out});
    QCOMPARE(refused.exit_code, 1);
    // The complete message is compared, so any further line on standard error would fail the test
    // too.
    QCOMPARE(refused.err, "jetdb: " + out.toUtf8() + ": file exists (use --force to replace it)\n");
    QCOMPARE(read_all(out), QByteArray("precious"));

    // Not even with --force does the source become its own output.
    const QString source = path("source.mdb");
    // A copy is used because the other tests still need demo.mdb, and because the two can then be
    // compared byte by byte to show that the source was not touched.
    QVERIFY(QFile::copy(path("demo.mdb"), source));
    const auto itself = run_process(jetdb, {"sqlite", source, source, "--force"});
    QCOMPARE(itself.exit_code, 1);
    QCOMPARE(itself.err, "jetdb: " + source.toUtf8() + ": is the database to read; it is left as it is\n");
    QCOMPARE(read_all(source), read_all(path("demo.mdb")));

    const auto forced = run_process(jetdb, {"sqlite", path("demo.mdb"), out, "--force"});
    QVERIFY2(forced.exit_code == 0, forced.err.constData());
    sqlite_file db(out);
    // The old content was no database at all, so a count of 24 shows that the file was replaced as
    // a whole.
    QCOMPARE(db.column("SELECT count(*) FROM T_MSG"), QStringList{"24"});
}

void TestJetdbSqlite::only_a_regular_file_is_replaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("symbolic link to a file") << "link";
    QTest::newRow("dangling symbolic link") << "dangling";
    QTest::newRow("named pipe") << "fifo";
}

void TestJetdbSqlite::only_a_regular_file_is_replaced()
{
    QFETCH(QString, kind);
    QTemporaryDir here;
    // The folder is new for each kind and holds just target and whatever stands at OUT, so
    // comparing its entries before and after reveals any file left behind, also one created
    // through the dangling link.
    const QString out = here.filePath("out.db");
    const QString target = here.filePath("target");
    QVERIFY(write_all(target, "kept"));
    if (kind == "folder")
        QVERIFY(QDir(here.path()).mkdir("out.db"));
    else if (kind == "link")
        QVERIFY(QFile::link(target, out));
    else if (kind == "dangling")
        QVERIFY(QFile::link(here.filePath("nowhere"), out));
    else
        QCOMPARE(mkfifo(out.toUtf8().constData(), 0600), 0);
    const QStringList before = entries(here.path());
    // The refusal has to be the same with and without --force: that option replaces a regular file
    // and nothing else. A symbolic link is judged as a link, even if it leads to a regular file.
    for (const QStringList& extra : {QStringList{}, QStringList{"--force"}}) {
        const auto r = run_process(jetdb, QStringList{"sqlite", path("demo.mdb"), out} + extra);
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, "jetdb: " + out.toUtf8() + ": not a regular file; it is left as it is\n");
    }
    QCOMPARE(entries(here.path()), before);
    QCOMPARE(read_all(target), QByteArray("kept"));
}

void TestJetdbSqlite::failure_leaves_no_out_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    // The message is a part of what the tool has to print. It is empty for the unreadable source,
    // where one line that starts with "jetdb: " is enough.
    QTest::newRow("a table damaged part way") << "damaged" << "the database is damaged";
    QTest::newRow("a folder it may not write") << "read-only" << "Permission denied";
    QTest::newRow("no room for the file") << "full" << "the file reached the size limit of 131072 bytes";
    QTest::newRow("an unreadable source") << "missing" << "";
}

void TestJetdbSqlite::failure_leaves_no_out()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);
    QTemporaryDir here;
    QString source = path("many.mdb");
    QString program = jetdb;
    QStringList prefix;
    const QString out = here.filePath("out.db");
    if (cause == "damaged") {
        // A data page of T_MSG, two thirds of the way, loses its rows.
        QByteArray bytes = read_all(source);
        const qsizetype page = 4096;
        // Pages that begin with 0x01 are grouped by the number at offset 4, their owner. The owner
        // with the most pages is T_MSG, by far the largest table with its 60,000 rows.
        std::map<quint32, std::vector<qsizetype>> pages_of;
        for (qsizetype p = 3; (p + 1) * page <= bytes.size(); ++p)
            if (bytes[p * page] == 0x01)
                pages_of[qFromLittleEndian<quint32>(bytes.constData() + p * page + 4)].push_back(p);
        std::vector<qsizetype> data_pages;
        for (const auto& [owner, pages] : pages_of)
            if (pages.size() > data_pages.size())
                data_pages = pages;
        QVERIFY(data_pages.size() > 100);
        // Of 300 pages this takes the one at index 200, so the conversion has written much of the
        // table before it meets the damage.
        const qsizetype victim = data_pages[data_pages.size() * 2 / 3];
        // The first 14 bytes stay, so the page still passes for a data page of the same table; the
        // other 4082 are overwritten.
        bytes.replace(victim * page + 14, page - 14, QByteArray(page - 14, '\x07'));
        source = here.filePath("damaged.mdb");
        QVERIFY(write_all(source, bytes));
    } else if (cause == "read-only") {
        // Root writes anywhere, so as root the tool runs as nobody instead.
        QVERIFY(QFile::setPermissions(here.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                       | QFileDevice::ReadOther | QFileDevice::ExeOther));
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            if (setpriv.isEmpty())
                QSKIP("running as root without setpriv: every folder is writable here");
            program = setpriv;
            prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", jetdb};
            // The unprivileged user has to reach and read the source, or the run would fail for
            // the wrong reason. Temporary folders are open to their owner alone, hence the wider
            // rights on the shared folder and on the file.
            QVERIFY(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                           | QFileDevice::ExeOther));
            QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        }
    } else if (cause == "full") {
        // A file size limit stands in for a full disk; writing past it
        // fails with EFBIG once SIGXFSZ is ignored, as a full disk fails.
        program = "/bin/sh";
        // The limit counts blocks of 512 bytes, so 256 of them are the 131072 bytes in the
        // expected message. With sh -c the next argument becomes $0, here the path of jetdb, and
        // the rest become "$@"; the limit and the ignored signal both survive the exec.
        prefix = {"-c", "trap '' XFSZ; ulimit -f 256; exec \"$0\" \"$@\"", jetdb};
    } else {
        source = here.filePath("nothing.mdb");
    }
    const auto r = run_process(program, prefix + QStringList{"sqlite", source, out});
    // Put back before the first check, since a failing check returns at once, and without write
    // permission the temporary folder could not be emptied.
    QFile::setPermissions(here.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(r.exit_code, 1);
    QVERIFY2(r.err.startsWith("jetdb: "), r.err.constData());
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
    // Neither OUT nor its temporary file is left.
    QStringList left = entries(here.path());
    left.removeAll("damaged.mdb");
    QCOMPARE(left, QStringList());
}

void TestJetdbSqlite::interrupted_conversion_leaves_nothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int{SIGINT};
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGHUP") << int{SIGHUP};
}

void TestJetdbSqlite::interrupted_conversion_leaves_nothing()
{
    QFETCH(int, signal);
    QTemporaryDir here;
    const QString out = here.filePath("out.db");
    stopped_conversion run;
    // On success the tool is stopped with its hidden file in place, which is the moment at which
    // an interruption would leave something behind. The source has 300,000 rows so that the
    // conversion lasts long enough to be caught.
    const QString caught = run.start({"sqlite", path("big.mdb"), out}, out, 022);
    QVERIFY2(caught.isEmpty(), qPrintable(caught));
    run.resume(signal);
    const int status = run.finish();
    // It dies of the signal, as it would have without the file to remove.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString("status %1: %2").arg(status).arg(QString(run.err()))));
    // Ending by the signal itself, and not with an ordinary exit code, lets a shell or script see
    // that the tool was interrupted.
    QCOMPARE(WTERMSIG(status), signal);
    QCOMPARE(entries(here.path()), QStringList());
}

void TestJetdbSqlite::what_appears_at_out_meanwhile_is_kept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("force");
    // With false, the tool runs with the library from NO_NOREPLACE preloaded, and the outcome has
    // to be the same as with the rename: a free name is taken, an occupied one is refused.
    QTest::addColumn<bool>("noreplace");  // whether the file system renames without replacing
    QTest::addColumn<QString>("message");  // empty: OUT is jetdb's
    const QString exists = "file exists (use --force to replace it)";
    const QString irregular = "not a regular file; it is left as it is";
    QTest::newRow("a file") << "file" << false << true << exists;
    QTest::newRow("a file, --force") << "file" << true << true << "";
    QTest::newRow("a symbolic link, --force") << "link" << true << true << irregular;
    QTest::newRow("a named pipe, --force") << "fifo" << true << true << irregular;
    QTest::newRow("a folder, --force") << "folder" << true << true << irregular;
    // A hard link takes the name instead, and fails as well where it is taken.
    QTest::newRow("nothing, no RENAME_NOREPLACE") << "nothing" << false << false << "";
    QTest::newRow("a file, no RENAME_NOREPLACE") << "file" << false << false << exists;
}

void TestJetdbSqlite::what_appears_at_out_meanwhile_is_kept()
{
    QFETCH(QString, kind);
    QFETCH(bool, force);
    QFETCH(bool, noreplace);
    QFETCH(QString, message);
    QTemporaryDir here;
    const QString out = here.filePath("out.db");
    const QString target = here.filePath("target");
    // The symbolic link case points here. Writing through the link would change this content,
    // which is compared at the end; the file exists in the other cases too and so appears in each
    // expected listing.
    QVERIFY(write_all(target, "kept"));
    stopped_conversion run;
    QStringList args{"sqlite", path("big.mdb"), out};
    if (force)
        args << "--force";
    // OUT does not exist yet at this point, so the tool's first look finds the name free. What is
    // put there next can be noticed only when the finished file is to take its name.
    const QString caught = run.start(args, out, 022, true, noreplace ? QByteArray() : QByteArray(NO_NOREPLACE));
    QVERIFY2(caught.isEmpty(), qPrintable(caught));
    // Absent when the tool looked; there before it is done.
    if (kind == "nothing")
        ;
    else if (kind == "file")
        QVERIFY(write_all(out, "precious"));
    else if (kind == "link")
        QVERIFY(QFile::link(target, out));
    else if (kind == "fifo")
        QCOMPARE(mkfifo(out.toUtf8().constData(), 0600), 0);
    else
        QVERIFY(QDir(here.path()).mkdir("out.db"));
    run.resume();
    const int status = run.finish();
    QVERIFY(WIFEXITED(status));
    const QStringList left = entries(here.path());
    // An empty message means that the conversion succeeds: the name was still free, or --force
    // allowed the regular file there to be replaced. The row count shows that OUT is the new
    // database and complete.
    if (message.isEmpty()) {
        QVERIFY2(WEXITSTATUS(status) == 0, run.err().constData());
        QCOMPARE(left, (QStringList{"out.db", "target"}));
        sqlite_file db(out);
        QCOMPARE(db.column("SELECT count(*) FROM T_MSG"), QStringList{"300000"});
        return;
    }
    QCOMPARE(WEXITSTATUS(status), 1);
    QCOMPARE(run.err(), "jetdb: " + out.toUtf8() + ": " + message.toUtf8() + "\n");
    QCOMPARE(left, (QStringList{"out.db", "target"}));  // and no hidden file
    const QFileInfo at(out);
    if (kind == "file")
        QCOMPARE(read_all(out), QByteArray("precious"));
    else if (kind == "link")
        QCOMPARE(at.symLinkTarget(), target);
    else if (kind == "folder")
        QVERIFY(at.isDir());
    QCOMPARE(read_all(target), QByteArray("kept"));
}

void TestJetdbSqlite::out_is_no_more_readable_than_its_source_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");
    // The expected mode is the source's with the umask's bits removed and the owner's right to
    // write added: 0666 under 002 gives 0664, 0644 under 077 gives 0600, and 0400 becomes 0600.
    QTest::newRow("0600") << "big.mdb" << 0600 << 022 << 0600;
    QTest::newRow("0640") << "big.mdb" << 0640 << 022 << 0640;
    QTest::newRow("0604") << "big.mdb" << 0604 << 022 << 0604;
    QTest::newRow("0644") << "big.mdb" << 0644 << 022 << 0644;
    QTest::newRow("0400") << "big.mdb" << 0400 << 022 << 0600;
    QTest::newRow("0644, umask 077") << "big.mdb" << 0644 << 077 << 0600;
    QTest::newRow("0666, umask 002") << "big.mdb" << 0666 << 002 << 0664;
    QTest::newRow("encrypted, 0600") << "encryption-data-office-agile-4.4.accdb" << 0600 << 022 << 0600;
}

void TestJetdbSqlite::out_is_no_more_readable_than_its_source()
{
    QFETCH(QString, source);
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(int, expected);
    QTemporaryDir here;
    const QString file = here.filePath(source);
    // The large file is the one that can be caught half way. The encrypted one is taken from the
    // real data, needs the password option, and is converted without a stop, so just its finished
    // OUT is checked.
    const bool big = source == "big.mdb";
    QVERIFY(QFile::copy(big ? path(source) : realdata + "/" + source, file));
    QCOMPARE(::chmod(file.toUtf8().constData(), static_cast<mode_t>(mode)), 0);
    const QString out = here.filePath("out.db");
    QStringList args{"sqlite", file, out};
    if (!big)
        args << "--password" << "password";
    const auto mode_of = [](const QString& p) {
        // lstat looks at the entry itself and does not follow a link. A failed call gives -1,
        // which equals no expected mode. The mask keeps the setuid, setgid and sticky bits, so one
        // of those set by mistake would show.
        struct stat st {};
        return ::lstat(p.toUtf8().constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    stopped_conversion run;
    const QString caught = run.start(args, out, static_cast<mode_t>(mask), big);
    QVERIFY2(caught.isEmpty(), qPrintable(caught));
    // Not for a moment wider while it is written.
    if (big)
        QCOMPARE(QString::number(mode_of(run.hidden()), 8), QString::number(expected, 8));
    // For a run that was not stopped this does nothing, as SIGCONT has no effect on a running
    // process.
    run.resume();
    const int status = run.finish();
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, run.err().constData());
    QCOMPARE(QString::number(mode_of(out), 8), QString::number(expected, 8));
}

void TestJetdbSqlite::progress_only_on_a_terminal()
{
    // Standard error that is no terminal gets nothing (see above); script(1)
    // gives the tool a terminal.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed: no terminal to show progress on");
    const QString out = path("progress.db");
    QFile::remove(out);
    // script hands this to a shell, so the paths are put in single quotes to survive spaces.
    const QString command = "'" + jetdb + "' sqlite '" + path("demo.mdb") + "' '" + out + "'";
    // With -e script passes on the tool's exit code, and its record of the session goes to
    // /dev/null. All that the tool writes to the terminal, standard error included, comes out of
    // script's standard output, so the progress is looked for in r.out.
    const auto r = run_process(script, {"-qec", command, "/dev/null"});
    QVERIFY2(r.exit_code == 0, r.out.constData());
    QVERIFY2(r.out.contains("T_MSG: 24 of 24 rows"), r.out.constData());
    sqlite_file db(out);
    QCOMPARE(db.column("SELECT count(*) FROM T_MSG"), QStringList{"24"});
}

QTEST_GUILESS_MAIN(TestJetdbSqlite)
#include "test_jetdb_sqlite.moc"
