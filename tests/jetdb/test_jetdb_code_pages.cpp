// Jet 3 text in the code page the file's header names, or the one
// --code-page names: copies of a file that Access 97 wrote, their text
// bytes and header changed, read by jetdb and, where it is installed, by
// mdbtools told the code page.

#include "files.h"
#include "process_runner.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using test_support::read_all;
using test_support::run_process;
using test_support::write_all;

namespace {

const QString jetdb = QStringLiteral(JETDB_BINARY);
const QString original = QStringLiteral(REALDATA_DIR "/data-V1997-test.mdb");

// Where page 0 names the database's code page, and what Access 97 wrote
// there in this file. The header is masked by a fixed RC4 key stream: a
// field changes by XOR with the old value and the new one.
constexpr int code_page_offset = 0x3C;
constexpr int stored_code_page = 1252;

void set_code_page(QByteArray& file, int code_page)
{
    const int change = stored_code_page ^ code_page;
    file[code_page_offset] = static_cast<char>(file[code_page_offset] ^ (change & 0xFF));
    file[code_page_offset + 1] = static_cast<char>(file[code_page_offset + 1] ^ (change >> 8));
}

// The file's one occurrence of text, replaced by bytes of the same length.
void replace_text(QByteArray& file, const QByteArray& text, const QByteArray& bytes)
{
    QCOMPARE(bytes.size(), text.size());
    const qsizetype at = file.indexOf(text);
    QVERIFY(at >= 0);
    QCOMPARE(file.indexOf(text, at + 1), qsizetype{-1});
    file.replace(at, text.size(), bytes);
}

// Table1's second row as this file holds it, with A and B as given.
QByteArray second_row(const QString& a, const QString& b)
{
    return (a + "," + b + ",2,222,333333333,444.555,1974-09-21 00:00:00,3.5000,1\n").toUtf8();
}

} // namespace

class TestJetdbCodePages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFile::exists(jetdb), qPrintable(jetdb));
        QVERIFY(QFile::exists(original));
    }

    void text_in_its_code_page_data()
    {
        QTest::addColumn<QByteArray>("a");         // column A's "abcdefg" becomes these bytes
        QTest::addColumn<QByteArray>("b");         // column B's "hijklmnop"
        QTest::addColumn<int>("header");           // the code page the header names
        QTest::addColumn<int>("option");           // --code-page; 0: none
        QTest::addColumn<int>("mdbtools");         // the code page mdbtools is told; 0: do not ask it
        QTest::addColumn<QString>("expected_a");
        QTest::addColumn<QString>("expected_b");

        const QByteArray gbk = QByteArray::fromHex("d6d0cec4") + "abcde";   // 中文abcde
        const QByteArray cp1251 = QByteArray::fromHex("cff0e8e2e5f2") + "!";  // Привет!
        const QByteArray big5 = QByteArray::fromHex("a4a4a4e5") + "abcde";  // 中文abcde
        const QByteArray sjis = QByteArray::fromHex("93fa967b8cea") + "!";   // 日本語!
        const QString chinese = QString::fromUtf8("中文abcde");
        const QString russian = QString::fromUtf8("Привет!");
        QTest::newRow("GBK by its header") << QByteArray("abcdefg") << gbk << 936 << 0 << 936 << "abcdefg" << chinese;
        QTest::newRow("cp1251 by its header") << cp1251 << QByteArray("hijklmnop") << 1251 << 0 << 1251 << russian
                                              << "hijklmnop";
        QTest::newRow("Big5 by its header") << QByteArray("abcdefg") << big5 << 950 << 0 << 950 << "abcdefg" << chinese;
        QTest::newRow("Shift JIS by its header") << sjis << QByteArray("hijklmnop") << 932 << 0 << 932
                                                 << QString::fromUtf8("日本語!") << "hijklmnop";
        // What a Chinese file read as Western gives, which a wrong header
        // would show: the same bytes as Windows-1252.
        QTest::newRow("GBK under a header of 1252") << QByteArray("abcdefg") << gbk << 1252 << 0 << 1252 << "abcdefg"
                                                    << QString::fromUtf8("ÖÐÎÄabcde");
        QTest::newRow("GBK under a header of 1252, --code-page 936")
            << QByteArray("abcdefg") << gbk << 1252 << 936 << 0 << "abcdefg" << chinese;
        QTest::newRow("cp1251 under a header of 936, --code-page 1251")
            << cp1251 << QByteArray("hijklmnop") << 936 << 1251 << 0 << russian << "hijklmnop";
        QTest::newRow("--code-page over a header with no decoder")
            << cp1251 << QByteArray("hijklmnop") << 437 << 1251 << 0 << russian << "hijklmnop";
    }

    void text_in_its_code_page()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(int, header);
        QFETCH(int, option);
        QFETCH(int, mdbtools);
        QFETCH(QString, expected_a);
        QFETCH(QString, expected_b);
        QByteArray file = read_all(original);
        replace_text(file, "abcdefg", a);
        replace_text(file, "hijklmnop", b);
        set_code_page(file, header);
        const QString path = dir_.filePath(QString("cp%1.mdb").arg(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(write_all(path, file));

        QStringList args{"export", path, "Table1"};
        if (option)
            args << "--code-page" << QString::number(option);
        const auto r = run_process(jetdb, args);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exit_code, 0);
        const QList<QByteArray> lines = r.out.split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[2] + '\n', second_row(expected_a, expected_b));

        // mdbtools reads Jet 3 in the code page its environment names.
        const QString mdb_export = QStandardPaths::findExecutable("mdb-export");
        if (mdbtools == 0 || mdb_export.isEmpty())
            return;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MDB_JET3_CHARSET", QString("CP%1").arg(mdbtools));
        p.setProcessEnvironment(env);
        p.start(mdb_export, {path, "Table1"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> theirs = p.readAllStandardOutput().split('\n');
        QVERIFY(theirs.size() >= 3);
        QVERIFY2(theirs[2].startsWith(("\"" + expected_a + "\",\"" + expected_b + "\",").toUtf8()), theirs[2].constData());
    }

    // Every code page that Jet 3 was written in opens the file; the ASCII
    // text reads as it is whatever the code page.
    void every_code_page_of_jet3_data()
    {
        QTest::addColumn<int>("code_page");
        for (const int cp : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
            QTest::newRow(qPrintable(QString::number(cp))) << cp;
    }

    void every_code_page_of_jet3()
    {
        QFETCH(int, code_page);
        QByteArray file = read_all(original);
        set_code_page(file, code_page);
        const QString path = dir_.filePath(QString("every%1.mdb").arg(code_page));
        QVERIFY(write_all(path, file));
        const auto tables = run_process(jetdb, {"tables", path});
        QCOMPARE(tables.err, QByteArray());
        QCOMPARE(tables.out, QByteArray("Table1\nTable2\nTable3\nTable4\n"));
        const auto rows = run_process(jetdb, {"export", path, "Table1"});
        QCOMPARE(rows.exit_code, 0);
        QCOMPARE(rows.out, "A,B,C,D,E,F,G,H,I\na,b,0,0,0,0,1981-12-12 00:00:00,0.0000,0\n"
                               + second_row("abcdefg", "hijklmnop"));
    }

    // A code page there is no decoder for, in the header or given, is an
    // error that names it, with nothing written.
    void code_page_without_decoder_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("err");  // a pattern; empty: it succeeds
        QTest::newRow("437 in the header") << QStringList{"export", "{file}", "Table1"} << 437 << 0
                                           << "has its text in code page 437, for which there is no decoder";
        QTest::newRow("0 in the header") << QStringList{"tables", "{file}"} << 0 << 0
                                         << "has its text in code page 0, for which there is no decoder";
        QTest::newRow("65001 in the header, sqlite") << QStringList{"sqlite", "{file}", "{dir}/out.sqlite"} << 65001
                                                     << 0 << "has its text in code page 65001, for which";
        QTest::newRow("--code-page 437") << QStringList{"export", "{file}", "Table1"} << 1252 << 437
                                         << "was to be read in code page 437, for which there is no decoder";
        QTest::newRow("--code-page 850, schema") << QStringList{"schema", "{file}"} << 1252 << 850
                                                 << "was to be read in code page 850, for which";
        QTest::newRow("--code-page 0 is no code page") << QStringList{"tables", "{file}"} << 1252 << -1
                                                       << "--code-page needs a whole number from 1 to 65535";
    }

    void code_page_without_decoder()
    {
        QFETCH(QStringList, command);
        QFETCH(int, header);
        QFETCH(int, option);
        QFETCH(QString, err);
        QByteArray file = read_all(original);
        set_code_page(file, header);
        const QString path = dir_.filePath(QString("none%1.mdb").arg(header));
        QVERIFY(write_all(path, file));
        for (QString& a : command)
            a.replace("{file}", path).replace("{dir}", dir_.path());
        if (option > 0)
            command << "--code-page" << QString::number(option);
        else if (option < 0)
            command << "--code-page=0";
        const auto r = run_process(jetdb, command);
        QCOMPARE(r.exit_code, option < 0 ? 2 : 1);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
        QVERIFY(!QFile::exists(dir_.filePath("out.sqlite")));
    }

    // Jet 4 holds its text as Unicode: the header's code page is not read,
    // and a --code-page with a decoder changes nothing.
    void jet4_reads_no_code_page()
    {
        QByteArray file = read_all(REALDATA_DIR "/data-V2000-numeric.mdb");
        QVERIFY(!file.isEmpty());
        const auto before = run_process(jetdb, {"tables", REALDATA_DIR "/data-V2000-numeric.mdb"});
        QCOMPARE(before.exit_code, 0);
        set_code_page(file, 437);
        const QString path = dir_.filePath("jet4.mdb");
        QVERIFY(write_all(path, file));
        const auto plain = run_process(jetdb, {"tables", path});
        QCOMPARE(plain.err, QByteArray());
        QCOMPARE(plain.out, before.out);
        const auto given = run_process(jetdb, {"tables", path, "--code-page", "936"});
        QCOMPARE(given.out, before.out);
        const auto wrong = run_process(jetdb, {"tables", path, "--code-page", "437"});
        QCOMPARE(wrong.exit_code, 1);
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestJetdbCodePages)
#include "test_jetdb_code_pages.moc"
