// Commands that cross each other on the shared connection: the direct second
// command while workers pause and open, and many workers at once. Every
// outcome must be that of the command's own target.

#include "Exception.h"
#include "TestMain.h"
#include "ThreadCount.h"
#include "log_support.h"
#include "thread_support.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <jet/demo.h>

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace test_support;

namespace {

const QString test2_mdb = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test2.mdb;Persist Security Info=False");
const QString intro = QStringLiteral("在线程中连接数据库..");

QPushButton* button(TFrmVorlank* w, QChar which)
{
    switch (which.toLatin1()) {
    case '1': return w->Button1;
    case '2': return w->Button2;
    case '3': return w->Button3;
    default: return w->Button4;
    }
}

} // namespace

class TestCommandRace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void cleanupTestCase();

private:
    QTemporaryDir dir_;
    QString old_dir_;
    QString engine_error_;
    QStringList boxes_;
};

void TestCommandRace::initTestCase()
{
    QVERIFY(dir_.isValid());
    old_dir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    jet::write_demo_database("test.mdb", 0, 5);
    Application->SetErrorBoxHook([this](const QString& m) { boxes_ << m; });
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    try {
        DMMain->OpenQueryOn(test2_mdb);
        QFAIL("test2.mdb opened");
    } catch (const Exception& e) {
        engine_error_ = e.Message;
    }
    QVERIFY(engine_error_.contains("test2.mdb"));
    DMMain->RetargetConnection(QString());
}

void TestCommandRace::commands_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<int>("spacingMs");
    // Button2 sleeps on the UI thread without the lock while the worker
    // wakes, re-targets to test.mdb and opens it: Button2 must still fail.
    QTest::newRow("Button2 during a Button3 worker's pause") << "32" << 100;
    // Fifty clicks 20 ms apart; the closing Button2 freezes the window while
    // all the workers wake and open.
    QTest::newRow("50 mixed clicks") << "43443143341344334331341313343344134441434343443332" << 20;
}

void TestCommandRace::commands()
{
    QFETCH(QString, clicks);
    QFETCH(int, spacingMs);
    TFrmVorlank window;
    // Should a check fail, the window still outlives the workers reporting to it.
    const auto outlive_workers = qScopeGuard([] { spin_until([] { return platform::workers_running() == 0; }, 60000); });
    window.show();
    QElapsedTimer clock;
    clock.start();
    log_recorder log(window.memMsg, clock);
    boxes_.clear();

    int next = 0;
    QTimer clicker;
    clicker.setInterval(spacingMs);
    connect(&clicker, &QTimer::timeout, this, [&] {
        if (next < clicks.size())
            QTest::mouseClick(button(&window, clicks[next++]), Qt::LeftButton);
        if (next == clicks.size())
            clicker.stop();
    });
    clicker.start();

    // Each worker adds its report: a success line, or a failure line and
    // the error line after it.
    QList<QStringList> reports;
    int workers = 0, failures = 0;
    for (QChar c : clicks) {
        if (c == '3')
            reports << QStringList{"Msg:连接成功！"};
        if (c == '4') {
            reports << QStringList{"Msg:" + engine_error_, "连接错误!"};
            ++failures;
        }
        workers += c == '3' || c == '4';
    }
    const int expected_lines = 1 + workers + workers + failures;
    QVERIFY(spin_until([&] {
        return next == clicks.size() && platform::workers_running() == 0 && log.count() >= expected_lines;
    }, 60000));
    QTest::qWait(50);

    const QStringList lines = log.lines();
    QCOMPARE(int(lines.size()), expected_lines);
    QCOMPARE(lines.first(), QStringLiteral("memMsg"));
    for (int i = 1; i <= workers; ++i)
        QCOMPARE(lines[i], intro);
    const QStringList tail = lines.mid(1 + workers);
    const int bad = unmatched_line(tail, reports);
    if (bad >= 0)
        QFAIL(qPrintable(QStringLiteral("report line %1 fits no worker: %2").arg(bad).arg(tail.join(" / "))));

    // Every Button2 failed on its own target, every Button1 succeeded.
    QCOMPARE(boxes_, QStringList(QList<QString>(clicks.count('2'), engine_error_)));
}

void TestCommandRace::cleanupTestCase()
{
    // The windows go only once no worker can report to them.
    QVERIFY(spin_until([] { return platform::workers_running() == 0; }, 60000));
    Application->DestroyComponents();
    Application->SetErrorBoxHook(nullptr);
    QDir::setCurrent(old_dir_);
}

VORLANK_TEST_MAIN(TestCommandRace)
#include "test_command_race.moc"
