/*
 * Drives the real window through a successful load, a blocked and failing one, and a second load.
 * A timer on the UI thread measures the freeze, and a hook collects the error texts. The steps
 * build on one another: the grid must hold rows before the failure for its emptying to show.
 */
#include "TestMain.h"
#include "fixtures.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

// The second command really blocks for five seconds; it has this executable
// to itself so that the suite runs it beside the others.
class TestButton2 : public QObject {
    Q_OBJECT

private slots:
    void freezes_then_fails_then_first_command_loads_again();
};

void TestButton2::freezes_then_fails_then_first_command_loads_again()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old_dir = QDir::currentPath();
    // The connection strings name their files without a directory, so the current one decides
    // which test.mdb is opened.
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto rows = test_support::sample_rows();
    test_support::write_msg_table("test.mdb", rows);
    QStringList boxes;
    // The hook refers to the local boxes, so it is taken out again before this function returns.
    Application->SetErrorBoxHook([&](const QString& m) { boxes << m; });

    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    FrmVorlank->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmVorlank));
    auto* grid = FrmVorlank->DBGrid1;

    QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), int(rows.size()));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The timer must be seen running first; otherwise an unchanged count after the click would
    // prove nothing.
    QTRY_VERIFY(ticks >= 3);

    const int ticks_before = ticks;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(FrmVorlank->Button2, Qt::LeftButton);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(ticks, ticks_before);  // no event was handled during the click
    QVERIFY2(elapsed >= 5000, qPrintable(QString::number(elapsed)));

    QCOMPARE(boxes.size(), 1);
    const QString missing = QDir::current().absoluteFilePath("test2.mdb");
    QVERIFY2(boxes[0].contains(missing), qPrintable(boxes[0]));
    QVERIFY2(boxes[0].contains(QStringLiteral("could not be found")), qPrintable(boxes[0]));
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(!DMMain->ADOConn->Connected());
    QVERIFY(!DMMain->qrMSG->Active());
    QCOMPARE(DMMain->ADOConn->ConnectionString.get(),
             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test2.mdb;Persist Security Info=False"));
    // The direct commands write nothing to the log, so it still holds its initial text.
    QCOMPARE(FrmVorlank->memMsg->toPlainText(), QStringLiteral("memMsg"));
    QTRY_VERIFY(ticks > ticks_before);  // and the window runs on

    QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(grid->model()->rowCount(), int(rows.size()));
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QString::fromStdString(rows[0].msg));

    Application->DestroyComponents();
    Application->SetErrorBoxHook(nullptr);
    // Leaves the temporary directory before its object goes out of scope and removes it.
    QDir::setCurrent(old_dir);
}

VORLANK_TEST_MAIN(TestButton2)
#include "test_button2.moc"
