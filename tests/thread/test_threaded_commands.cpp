// The third and fourth commands through the window. Each case has a window
// of its own, all sharing the one data module, and every case's clicks
// happen at once in initTestCase, so that the table costs one 5000 ms pause.

#include "Exception.h"
#include "TestMain.h"
#include "ThreadCount.h"
#include "log_support.h"
#include "thread_support.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <jet/database.h>
#include <jet/demo.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

using namespace test_support;

namespace {

const QString test2_mdb = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test2.mdb;Persist Security Info=False");
const QString intro = QStringLiteral("在线程中连接数据库..");
constexpr qint64 pause_ms = 5000;
constexpr int late_click_ms = 2500;
// Clicked once every worker of the first clicks has reported, so that its
// worker is alone on the shared query.
constexpr int alone_click_ms = 5600;
// The most the event loop may be kept busy while workers run: well under what
// a person notices as a stall, and far from the pause a frozen window shows.
// A busy machine (many tests at once) delays a 10 ms timer by tens of ms.
constexpr qint64 longest_gap_ms = 100;

struct scenario {
    const char* name;
    QString clicks;       // buttons clicked at the start, in this order
    QString late_clicks;  // clicked during the workers' pause
    bool alone;           // the clicks happen at alone_click_ms instead
    int intros;           // lines added by the clicks themselves
    // What the workers add later, one list per worker, "<err>" standing for
    // the engine's message about the missing test2.mdb.
    QList<QStringList> reports;
};

const std::vector<scenario>& scenarios()
{
    static const std::vector<scenario> all = {
        {"Button1: nothing logged", "1", "", false, 0, {}},
        {"Button3: test.mdb", "3", "", false, 1, {{"Msg:连接成功！"}}},
        {"Button4: test2.mdb missing", "4", "", false, 1, {{"Msg:<err>", "连接错误!"}}},
        {"Button4 twice, quickly", "44", "", false, 2, {{"Msg:<err>", "连接错误!"}, {"Msg:<err>", "连接错误!"}}},
        {"Button3 then Button4", "34", "", false, 2, {{"Msg:连接成功！"}, {"Msg:<err>", "连接错误!"}}},
        {"Button1 opens test.mdb while a Button4 worker pauses", "4", "1", false, 1, {{"Msg:<err>", "连接错误!"}}},
        {"Button1 opens test.mdb while a Button3 worker pauses", "3", "1", false, 1, {{"Msg:连接成功！"}}},
        {"Button3 alone: the grid has the rows before the report", "3", "", true, 1, {{"Msg:连接成功！"}}},
    };
    return all;
}

QPushButton* button(TFrmVorlank* w, QChar which)
{
    switch (which.toLatin1()) {
    case '1': return w->Button1;
    case '2': return w->Button2;
    case '3': return w->Button3;
    default: return w->Button4;
    }
}

// Whether the log's context menu, opened as a right click opens it, offers
// Undo; the menu is closed again.
bool context_menu_undo(QPlainTextEdit* log)
{
    std::optional<bool> offered;
    auto look = [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (a->objectName() == QStringLiteral("edit-undo"))
                    offered = a->isEnabled();
            menu->close();
        }
    };
    // The menu may run a loop of its own or return at once.
    QTimer::singleShot(0, log, look);
    const QPoint at = log->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, log->viewport()->mapToGlobal(at));
    QApplication::sendEvent(log->viewport(), &event);
    if (!offered)
        look();
    QCoreApplication::processEvents();
    if (!offered)
        QTest::qFail("the log's context menu has no Undo", __FILE__, __LINE__);
    return offered.value_or(true);
}

// A click with the mouse where the window is shown, else the button's own
// click; both go through the same connection to the handler.
void press(TFrmVorlank* w, QChar which)
{
    if (w->isVisible())
        QTest::mouseClick(button(w, which), Qt::LeftButton);
    else
        button(w, which)->click();
}

struct run {
    TFrmVorlank* window = nullptr;
    std::unique_ptr<log_recorder> log;
    qint64 first_click_ms = -1;
    qint64 clicks_done_ms = -1;
    qint64 longest_click_ms = 0;
    QStringList after_clicks;  // the log right after the clicks returned
};

} // namespace

class TestThreadedCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void command_log_data();
    void command_log();
    void click_returns_at_once_data();
    void click_returns_at_once();
    void window_stays_responsive();
    void log_keeps_its_lines_data();
    void log_keeps_its_lines();
    void cleanupTestCase();

private:
    void click_all(run& r, const QString& buttons);

    QTemporaryDir dir_;
    QString old_dir_;
    QElapsedTimer clock_;
    std::vector<std::unique_ptr<TFrmVorlank>> extra_windows_;
    std::vector<run> runs_;
    QString engine_error_;
    int fixture_rows_ = 0;
    QStringList boxes_;
    qint64 largest_gap_ms_ = 0;
    qint64 largest_gap_at_ms_ = 0;
    qint64 clicks_at_ms_ = 0;
    int ticks_ = 0;
};

void TestThreadedCommands::click_all(run& r, const QString& buttons)
{
    for (QChar b : buttons) {
        const qint64 before = clock_.elapsed();
        if (r.first_click_ms < 0 && (b == '3' || b == '4'))
            r.first_click_ms = before;
        press(r.window, b);
        r.longest_click_ms = std::max(r.longest_click_ms, clock_.elapsed() - before);
    }
    r.clicks_done_ms = clock_.elapsed();
}

void TestThreadedCommands::initTestCase()
{
    QVERIFY(dir_.isValid());
    old_dir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    jet::write_demo_database("test.mdb", 0, 3);
    fixture_rows_ = int(jet::database::open("test.mdb").read_table("T_MSG").row_count());
    QVERIFY(fixture_rows_ > 0);
    Application->SetErrorBoxHook([this](const QString& m) { boxes_ << m; });
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);

    // What the engine says about the missing file, asked directly.
    try {
        DMMain->OpenQueryOn(test2_mdb);
        QFAIL("test2.mdb opened");
    } catch (const Exception& e) {
        engine_error_ = e.Message;
    }
    QVERIFY(engine_error_.contains("test2.mdb"));
    QVERIFY(!engine_error_.contains(u'\n'));
    DMMain->RetargetConnection(QString());

    clock_.start();
    for (std::size_t i = 0; i < scenarios().size(); ++i) {
        run r;
        if (i == 0) {
            r.window = FrmVorlank;
        } else {
            extra_windows_.push_back(std::make_unique<TFrmVorlank>());
            r.window = extra_windows_.back().get();
        }
        r.log = std::make_unique<log_recorder>(r.window->memMsg, clock_, r.window->DBGrid1);
        runs_.push_back(std::move(r));
    }
    // Only the main window is shown: every window's grid shows the one
    // shared query, and repainting them all would be this test's own load.
    FrmVorlank->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmVorlank));
    QTest::qWait(100);

    // A 10 ms timer measures how long the event loop is ever kept busy.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    qint64 last_tick = -1;
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 now = clock_.elapsed();
        if (last_tick >= 0 && now - last_tick > largest_gap_ms_) {
            largest_gap_ms_ = now - last_tick;
            largest_gap_at_ms_ = now;
        }
        last_tick = now;
        ++ticks_;
    });

    const qint64 start = clock_.elapsed();
    clicks_at_ms_ = start;
    auto click_scenarios = [&](bool alone) {
        for (std::size_t i = 0; i < scenarios().size(); ++i)
            if (scenarios()[i].alone == alone) {
                click_all(runs_[i], scenarios()[i].clicks);
                runs_[i].after_clicks = runs_[i].log->lines();
            }
    };
    click_scenarios(false);
    ticker.start();

    QTest::qWait(int(std::max<qint64>(0, start + late_click_ms - clock_.elapsed())));
    for (std::size_t i = 0; i < scenarios().size(); ++i)
        for (QChar b : scenarios()[i].late_clicks)
            press(runs_[i].window, b);
    // Those were direct opens on this thread, stalling it on purpose; the
    // gap across them is not the workers'.
    last_tick = -1;

    QTest::qWait(int(std::max<qint64>(0, start + alone_click_ms - clock_.elapsed())));
    QCOMPARE(platform::workers_running(), 0);
    click_scenarios(true);

    const bool all_reported = spin_until([&] {
        if (platform::workers_running() != 0)
            return false;
        for (std::size_t i = 0; i < scenarios().size(); ++i) {
            int expected = 1 + scenarios()[i].intros;
            for (const auto& r : scenarios()[i].reports)
                expected += int(r.size());
            if (runs_[i].log->count() < expected)
                return false;
        }
        return true;
    }, 60000);
    ticker.stop();
    QVERIFY(all_reported);
    QVERIFY(boxes_.isEmpty());
}

void TestThreadedCommands::command_log_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < scenarios().size(); ++i)
        QTest::newRow(scenarios()[i].name) << int(i);
}

void TestThreadedCommands::command_log()
{
    QFETCH(int, index);
    const scenario& s = scenarios()[index];
    const run& r = runs_[index];
    const QStringList lines = r.log->lines();

    QVERIFY(lines.size() >= 1 + s.intros);
    QCOMPARE(lines.first(), QStringLiteral("memMsg"));
    for (int i = 1; i <= s.intros; ++i) {
        QCOMPARE(lines[i], intro);
        QVERIFY(r.log->at(i) <= r.clicks_done_ms);  // shown by the click itself
    }

    QList<QStringList> expected;
    int report_lines = 0;
    for (QStringList seq : s.reports) {
        for (auto& line : seq)
            line.replace("<err>", engine_error_);
        report_lines += int(seq.size());
        expected << seq;
    }
    QCOMPARE(int(lines.size()), 1 + s.intros + report_lines);
    const QStringList reports = lines.mid(1 + s.intros);
    const int bad = unmatched_line(reports, expected);
    if (bad >= 0)
        QFAIL(qPrintable(QStringLiteral("report line %1 fits no worker: %2").arg(bad).arg(reports.join(" / "))));
    if (s.alone)
        for (int i = 1 + s.intros; i < lines.size(); ++i)
            if (lines[i] == "Msg:连接成功！")
                QCOMPARE(r.log->grid_rows_at(i), fixture_rows_);
    for (int i = 1 + s.intros; i < lines.size(); ++i)
        QVERIFY2(r.log->at(i) >= r.first_click_ms + pause_ms,
                 qPrintable(QStringLiteral("line %1 came %2 ms after the click").arg(i).arg(r.log->at(i) - r.first_click_ms)));
}

void TestThreadedCommands::click_returns_at_once_data()
{
    command_log_data();
}

void TestThreadedCommands::click_returns_at_once()
{
    QFETCH(int, index);
    const scenario& s = scenarios()[index];
    const run& r = runs_[index];
    // Right after the clicks the log holds the intro lines and nothing else;
    // a click that waited for its worker would have taken the whole pause.
    QCOMPARE(int(r.after_clicks.size()), 1 + s.intros);
    QVERIFY2(r.longest_click_ms < pause_ms / 5, qPrintable(QString::number(r.longest_click_ms)));
}

void TestThreadedCommands::window_stays_responsive()
{
    qInfo("largest gap between 10 ms ticks: %lld ms, ending %lld ms after the clicks, over %d ticks", largest_gap_ms_,
          largest_gap_at_ms_ - clicks_at_ms_, ticks_);
    QVERIFY(ticks_ > 100);
    QVERIFY2(largest_gap_ms_ < longest_gap_ms, qPrintable(QStringLiteral("largest gap %1 ms").arg(largest_gap_ms_)));
}

void TestThreadedCommands::log_keeps_its_lines_data()
{
    command_log_data();
}

void TestThreadedCommands::log_keeps_its_lines()
{
    QFETCH(int, index);
    const run& r = runs_[index];
    QPlainTextEdit* log = r.window->memMsg;
    const QStringList lines = r.log->lines();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);

    // What the program wrote is not an edit that a person can take back.
    QCOMPARE(context_menu_undo(log), false);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(r.log->lines(), lines);

    // What a person types is.
    QTest::keyClicks(log, QStringLiteral(" typed"));
    QCOMPARE(r.log->lines().last(), lines.last() + QStringLiteral(" typed"));
    QCOMPARE(context_menu_undo(log), true);
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(r.log->lines(), lines);
    QCOMPARE(context_menu_undo(log), false);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(r.log->lines(), lines);
}

void TestThreadedCommands::cleanupTestCase()
{
    // The windows go only once no worker can report to them.
    QVERIFY(spin_until([] { return platform::workers_running() == 0; }, 60000));
    extra_windows_.clear();
    Application->DestroyComponents();
    Application->SetErrorBoxHook(nullptr);
    QDir::setCurrent(old_dir_);
}

VORLANK_TEST_MAIN(TestThreadedCommands)
#include "test_threaded_commands.moc"
