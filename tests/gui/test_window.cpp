/*
 * Drives the main window and its data module with mouse and key events and checks what the user
 * would meet: layout, Tab order, grid contents, error texts and accessible names. The database is
 * named by a relative path, so init() moves into a new temporary directory, writes test.mdb there
 * and diverts error messages into boxes_. start() then creates the window before the module and
 * shows it, and cleanup() destroys both and puts hook and directory back. A test that needs
 * another starting state, such as a missing file, sets it up before it calls start().
 */
#include "TestMain.h"
#include "Components.h"
#include "Exception.h"
#include "fixtures.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>
#include <stdexcept>

namespace {

// The connection string the first command leaves behind. The module starts with the same string
// plus a final semicolon, so a match also shows that the command has run.
const QString test_target = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False");

// Reads the cell's display text through the model, so numbers are compared as strings and nothing
// depends on painting or scrolling.
QString cell(const TDBGrid* grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

QStringList titles(const TDBGrid* grid)
{
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each test slot and again around each data row, so
// layout() alone builds and destroys the window seven times.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void starts_window_then_module();
    void layout_data();
    void layout();
    void no_smaller_than_its_controls();
    void description_lines();
    void font_and_grid_options();
    void window_icon();
    void first_command_fills_the_grid();
    void tab_moves_through_the_grid();
    void tab_leaves_the_grid_data();
    void tab_leaves_the_grid();
    void enter_presses_the_focused_button_data();
    void enter_presses_the_focused_button();
    void accessible_names_data();
    void accessible_names();
    void first_command_without_the_file();
    void throwing_handler_shows_box_and_runs_on_data();
    void throwing_handler_shows_box_and_runs_on();

private:
    // Not a slot, so Qt Test does not run it as a test of its own.
    void start();

    // Held by pointer so that each test gets a new directory and cleanup() can delete it at the
    // right moment.
    std::unique_ptr<QTemporaryDir> dir_;
    // The working directory belongs to the whole process, so the one found by init() is kept here
    // and restored.
    QString old_dir_;
    // Messages the error box hook has received since init(), oldest first. An empty list means
    // that no command reported an error.
    QStringList boxes_;
};

void TestWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    old_dir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    // The name is relative, so this has to come after the change of directory.
    test_support::write_msg_table("test.mdb", test_support::sample_rows());
    boxes_.clear();
    // The lambda holds this, which is why cleanup() takes the hook off again.
    Application->SetErrorBoxHook([this](const QString& m) { boxes_ << m; });
}

void TestWindow::cleanup()
{
    // The window and the module go first, while the directory with their database still exists.
    Application->DestroyComponents();
    // The globals must be null again, or the next test would begin with pointers to destroyed
    // objects.
    QVERIFY(!FrmVorlank && !DMMain);
    Application->SetErrorBoxHook(nullptr);
    // The process leaves the temporary directory before the next line deletes it.
    QDir::setCurrent(old_dir_);
    dir_.reset();
}

void TestWindow::start()
{
    // The window comes first because the first form created becomes the main form;
    // starts_window_then_module() checks this order step by step.
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    FrmVorlank->show();
    // Later clicks, focus changes and visibility checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(FrmVorlank));
}

void TestWindow::starts_window_then_module()
{
    // Creates the forms by hand instead of through start(), to look at the state between the two
    // steps.
    Application->CreateForm(FrmVorlank);
    QVERIFY(FrmVorlank);
    QVERIFY(!DMMain);
    QCOMPARE(Application->MainForm(), FrmVorlank);
    // The window names the module's data source before the module exists.
    QCOMPARE(FrmVorlank->DBGrid1->DataSourceName(), QStringLiteral("DMMain.dsMSG"));
    QVERIFY(!FrmVorlank->DBGrid1->DataSource.get());
    // The grid's DataSource is the one reference still waiting for its target. Creating DMMain
    // resolves it, and the count falls to 0 below.
    QCOMPARE(platform::pending_references(), 1);

    Application->CreateForm(DMMain);
    QVERIFY(DMMain);
    QCOMPARE(FrmVorlank->DBGrid1->DataSource.get(), DMMain->dsMSG);
    QCOMPARE(platform::pending_references(), 0);
    // Creating the module must not take the main form's place from the window.
    QCOMPARE(Application->MainForm(), FrmVorlank);

    // Nothing is open yet: the grid shows its three titles and no row.
    QVERIFY(!DMMain->ADOConn->Connected());
    QVERIFY(!DMMain->qrMSG->Active());
    // The query is closed here, so the titles cannot depend on an open result.
    QCOMPARE(titles(FrmVorlank->DBGrid1), (QStringList{"id", "num", "msg"}));
    QCOMPARE(FrmVorlank->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(FrmVorlank->memMsg->toPlainText(), QStringLiteral("memMsg"));

    // The module as described.
    QCOMPARE(DMMain->ADOConn->ConnectionString.get(),
             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False;"));
    QCOMPARE(DMMain->ADOConn->LoginPrompt, false);
    QCOMPARE(DMMain->ADOConn->Mode, cmShareDenyNone);
    QCOMPARE(DMMain->ADOConn->Provider, QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    QCOMPARE(DMMain->dsMSG->DataSet.get(), DMMain->qrMSG);
    QCOMPARE(DMMain->qrMSG->Connection.get(), DMMain->ADOConn);
    QCOMPARE(DMMain->qrMSG->CursorType, ctStatic);
    QCOMPARE(DMMain->qrMSG->SQL, QStringList{"select * from T_MSG"});
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(platform::find_component("DMMain.qrMSG"), static_cast<QObject*>(DMMain->qrMSG));
}

// Geometry is relative to the window, and tab is the control's place in the focus order. An empty
// text means that layout() compares no text for that row.
void TestWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("text");

    QTest::newRow("DBGrid1") << "DBGrid1" << QRect(8, 16, 265, 185) << 0 << "";
    QTest::newRow("memMsg") << "memMsg" << QRect(8, 248, 265, 209) << 1 << "memMsg";
    QTest::newRow("Button1") << "Button1" << QRect(320, 16, 129, 25) << 2 << "普通（正常）连接演示";
    QTest::newRow("Button2") << "Button2" << QRect(320, 64, 129, 25) << 3 << "普通（错误）连接演示";
    QTest::newRow("Button3") << "Button3" << QRect(320, 120, 129, 25) << 4 << "线程（正常）连接演示";
    QTest::newRow("Button4") << "Button4" << QRect(320, 168, 129, 25) << 5 << "线程（错误）连接演示";
    QTest::newRow("memInfo") << "memInfo" << QRect(312, 248, 233, 233) << 6 << "";
}

void TestWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, tab);
    QFETCH(QString, text);
    start();

    QCOMPARE(FrmVorlank->objectName(), QStringLiteral("FrmVorlank"));
    QCOMPARE(FrmVorlank->windowTitle(), QStringLiteral("FrmVorlank"));
    // The controls reach to x = 312 + 233 = 545 and y = 248 + 233 = 481, so this size leaves a
    // margin of 20 by 14 pixels.
    QCOMPARE(FrmVorlank->size(), QSize(565, 495));

    auto* w = FrmVorlank->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), static_cast<QWidget*>(FrmVorlank));
    QCOMPARE(w->geometry(), geometry);
    QVERIFY(w->isVisible());
    // A bit test, because policies such as StrongFocus contain TabFocus together with other flags.
    QVERIFY(w->focusPolicy() & Qt::TabFocus);

    // Position in the Tab chain among the seven controls.
    const QStringList controls{"DBGrid1", "memMsg", "Button1", "Button2", "Button3", "Button4", "memInfo"};
    QStringList chain;
    // The focus chain is a ring that also holds inner widgets such as viewports and headers, so
    // only the seven names are collected. The loop tests its end after the step, because it starts
    // on the widget that ends it.
    QWidget* at = FrmVorlank->DBGrid1;
    do {
        if (controls.contains(at->objectName()) && !chain.contains(at->objectName()))
            chain << at->objectName();
        at = at->nextInFocusChain();
    } while (at != FrmVorlank->DBGrid1);
    QCOMPARE(chain, controls);
    QCOMPARE(chain.indexOf(name), tab);

    // The grid matches neither cast, and memInfo has an empty text in its row; description_lines()
    // checks that one's content.
    if (auto* b = qobject_cast<QPushButton*>(w))
        QCOMPARE(b->text(), text);
    if (auto* m = qobject_cast<QPlainTextEdit*>(w); m && !text.isEmpty())
        QCOMPARE(m->toPlainText(), text);

    // The fields are the components of those names.
    const QList<QWidget*> fields{FrmVorlank->DBGrid1, FrmVorlank->memMsg, FrmVorlank->Button1, FrmVorlank->Button2,
                                 FrmVorlank->Button3, FrmVorlank->Button4, FrmVorlank->memInfo};
    // The list is in Tab order, so the row's tab value also picks the field that must point to the
    // widget found by name.
    QCOMPARE(fields[tab], w);
}

void TestWindow::no_smaller_than_its_controls()
{
    start();
    // The user drags the corner in as far as it goes: every control stays
    // whole in the window.
    FrmVorlank->resize(300, 250);
    // The request for 300 by 250 is held at the minimum size in both directions.
    QCOMPARE(FrmVorlank->size(), QSize(565, 495));
    QCOMPARE(FrmVorlank->minimumSize(), QSize(565, 495));
    QVERIFY(FrmVorlank->rect().contains(FrmVorlank->childrenRect()));
    // A larger size is accepted, so the limit is a minimum and not a fixed size.
    FrmVorlank->resize(800, 600);
    QCOMPARE(FrmVorlank->size(), QSize(800, 600));
}

void TestWindow::description_lines()
{
    start();
    // split() keeps empty parts, so the blank lines count among the eight.
    const QStringList lines = FrmVorlank->memInfo->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 8);
    // The first line is checked by three fragments only; the other seven must match exactly.
    QVERIFY2(lines[0].contains(QStringLiteral("演示")) && lines[0].contains(QStringLiteral("#1"))
                 && lines[0].contains(QStringLiteral("vorlank 项目")),
             qPrintable(lines[0]));
    QCOMPARE(lines.mid(1), (QStringList{"", "在线程中连接数据库(access 2003) 示例", "", "当数据库连接失败时，会让界面假死。",
                                        "本标例展示如何用线程来解决这个问题。", "", "需要请私M"}));

    auto* log = FrmVorlank->memMsg;
    // One block means one line of text, so the scroll bars below are visible by policy and not
    // because the text overflows.
    QCOMPARE(log->blockCount(), 1);
    QCOMPARE(log->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(log->horizontalScrollBar()->isVisible());
    QVERIFY(log->verticalScrollBar()->isVisible());
    QVERIFY(!log->isReadOnly() && !FrmVorlank->memInfo->isReadOnly());
}

void TestWindow::font_and_grid_options()
{
    start();
    const QFont f = FrmVorlank->font();
    // pixelSize() is -1 for a font set in points, so this also checks that the size is given in
    // pixels.
    QCOMPARE(f.pixelSize(), 11);
    // value(0) gives an empty string for an empty list, so a missing family fails the comparison
    // instead of ending the program.
    QCOMPARE(f.families().value(0), QStringLiteral("Tahoma"));
    QVERIFY(f.families().contains(QStringLiteral("Noto Sans CJK SC")));
    // The button and the grid's header are checked as well, since a child widget can have a font
    // of its own.
    QCOMPARE(FrmVorlank->Button1->font().pixelSize(), 11);
    QCOMPARE(FrmVorlank->DBGrid1->horizontalHeader()->font().pixelSize(), 11);

    auto* g = FrmVorlank->DBGrid1;
    QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(g->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(g->showGrid());
    QVERIFY(g->tabKeyNavigation());
    QVERIFY(g->horizontalHeader()->isVisible());
    QVERIFY(g->horizontalHeader()->sectionsClickable());
    QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(g->verticalHeader()->isVisible());
    // The row header carries no text column's width, only a narrow strip; the range allows for
    // small differences between styles.
    QVERIFY(g->verticalHeader()->width() >= 10 && g->verticalHeader()->width() <= 12);
    QCOMPARE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void TestWindow::window_icon()
{
    start();
    // The program's own icon, drawn: the tile fills the middle, the rounded
    // corners stay clear.
    const QImage image = FrmVorlank->windowHandle()->icon().pixmap(QSize(32, 32)).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(qAlpha(image.pixel(16, 16)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // Drawn from its PNG sizes, so start-up loads no SVG renderer for it.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Linux lists the files mapped into the process here, loaded shared libraries among them.
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("libQt6Svg"));
}

void TestWindow::first_command_fills_the_grid()
{
    start();
    const auto rows = test_support::sample_rows();
    // The second click meets a query that is already open and must give the same rows, neither
    // doubled nor missing.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
        QCOMPARE(boxes_, QStringList{});
        auto* g = FrmVorlank->DBGrid1;
        QCOMPARE(g->model()->rowCount(), int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            QCOMPARE(cell(g, r, 0), QString::number(rows[r].id));
            QCOMPARE(cell(g, r, 1), QString::number(rows[r].num));
            QCOMPARE(cell(g, r, 2), QString::fromStdString(rows[r].msg));
        }
        // After each click the grid stands on the first record.
        QCOMPARE(g->currentIndex().row(), 0);
        QCOMPARE(FrmVorlank->memMsg->toPlainText(), QStringLiteral("memMsg"));
        QCOMPARE(DMMain->ADOConn->ConnectionString.get(), test_target);
        QVERIFY(DMMain->qrMSG->Active());
    }
}

void TestWindow::tab_moves_through_the_grid()
{
    start();
    auto* g = FrmVorlank->DBGrid1;
    FrmVorlank->activateWindow();

    // An empty grid passes Tab on to the next control at once.
    g->setFocus();
    // Focus may arrive only after the window system has answered, so the test polls for it.
    QTRY_VERIFY(g->hasFocus());
    QTest::keyClick(g, Qt::Key_Tab);
    QTRY_VERIFY(FrmVorlank->memMsg->hasFocus());

    // A filled one moves from cell to cell first.
    QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
    g->setFocus();
    QTRY_VERIFY(g->hasFocus());
    // The start cell is set explicitly, so the steps below do not depend on where the click left
    // the grid.
    g->setCurrentIndex(g->model()->index(0, 0));
    QTest::keyClick(g, Qt::Key_Tab);
    QVERIFY(g->hasFocus());
    QCOMPARE(g->currentIndex(), g->model()->index(0, 1));
    QTest::keyClick(g, Qt::Key_Backtab);
    QCOMPARE(g->currentIndex(), g->model()->index(0, 0));
}

// Each row gives a start cell, a key and the expected effect. The grid has three columns, so
// column 2 is the last one.
void TestWindow::tab_leaves_the_grid_data()
{
    QTest::addColumn<int>("row");  // -1: the last
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focus");  // where the focus goes; empty: it stays on that cell's next

    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("Tab past the last cell") << -1 << 2 << int(Qt::Key_Tab) << none << "memMsg";
    // The Tab chain is a ring that begins with the grid, so going back from its first cell leads
    // to memInfo, the last control.
    QTest::newRow("Shift+Tab before the first") << 0 << 0 << int(Qt::Key_Backtab) << shift << "memInfo";
    QTest::newRow("Tab inside") << -1 << 1 << int(Qt::Key_Tab) << none << "";
    // Cell (1, 1) lies inside the grid, where plain Tab would only move to the next cell; leaving
    // from here is the work of Ctrl.
    QTest::newRow("Ctrl+Tab from inside") << 1 << 1 << int(Qt::Key_Tab) << ctrl << "memMsg";
    QTest::newRow("Ctrl+Shift+Tab from inside") << 1 << 1 << int(Qt::Key_Backtab) << (ctrl | shift) << "memInfo";
    // The same chord may come as Key_Tab with Shift instead of Key_Backtab, and both forms must
    // lead to the same control.
    QTest::newRow("Ctrl+Shift+Tab as Shift+Tab") << 1 << 1 << int(Qt::Key_Tab) << (ctrl | shift) << "memInfo";
}

void TestWindow::tab_leaves_the_grid()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focus);
    start();
    auto* g = FrmVorlank->DBGrid1;
    FrmVorlank->activateWindow();
    QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
    const int rows = g->model()->rowCount();
    // With at least three rows, row 1 is neither the first nor the last, as the "from inside"
    // cases need.
    QVERIFY(rows > 2);
    g->setFocus();
    QTRY_VERIFY(g->hasFocus());
    // A row of -1 becomes the last one: with three rows it is index 2.
    const QModelIndex from = g->model()->index(row < 0 ? rows - 1 : row, column);
    g->setCurrentIndex(from);
    QTest::keyClick(g, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (focus.isEmpty()) {
        QVERIFY(g->hasFocus());
        // The focus stays in the grid and the current cell moves one to the right, for example
        // from column 1 to column 2 of the last row.
        QCOMPARE(g->currentIndex(), g->model()->index(from.row(), from.column() + 1));
    } else {
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
    }
}

// Return on the main keyboard and Enter on the keypad have separate key codes in Qt, so each has
// its own row.
void TestWindow::enter_presses_the_focused_button_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestWindow::enter_presses_the_focused_button()
{
    QFETCH(int, key);
    start();
    FrmVorlank->activateWindow();
    FrmVorlank->Button1->setFocus();
    QTRY_VERIFY(FrmVorlank->Button1->hasFocus());
    QTest::keyClick(FrmVorlank->Button1, Qt::Key(key));
    // The command runs within the key event, so the grid is filled when keyClick() returns and no
    // waiting is needed.
    QCOMPARE(FrmVorlank->DBGrid1->model()->rowCount(), int(test_support::sample_rows().size()));
    QCOMPARE(boxes_, QStringList{});
    // Only once, and no other button was pressed.
    QCOMPARE(DMMain->ADOConn->ConnectionString.get(), test_target);
    QCOMPARE(FrmVorlank->memMsg->toPlainText(), QStringLiteral("memMsg"));
}

void TestWindow::accessible_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("spoken");  // empty: memInfo's first line

    QTest::newRow("DBGrid1") << "DBGrid1" << int(QAccessible::Table) << "T_MSG";
    QTest::newRow("memMsg") << "memMsg" << int(QAccessible::EditableText) << "memMsg";
    QTest::newRow("memInfo") << "memInfo" << int(QAccessible::EditableText) << "";
}

void TestWindow::accessible_names()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, spoken);
    start();
    // The expected name is taken from the control itself, so the description's wording is not
    // repeated in the data.
    if (spoken.isEmpty())
        spoken = FrmVorlank->memInfo->toPlainText().section(u'\n', 0, 0);
    auto* w = FrmVorlank->findChild<QWidget*>(name);
    QVERIFY(w);
    // Qt owns the returned interface, so the test does not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    QVERIFY(a);
    QCOMPARE(int(a->role()), role);
    QCOMPARE(a->text(QAccessible::Name), spoken);
}

void TestWindow::first_command_without_the_file()
{
    // init() has already written the file, so it is removed before the window starts.
    QVERIFY(QFile::remove("test.mdb"));
    start();
    QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
    QCOMPARE(boxes_.size(), 1);
    // The connection string holds only a relative name, yet the message must give the full path.
    QVERIFY2(boxes_[0].contains(QDir::current().absoluteFilePath("test.mdb")), qPrintable(boxes_[0]));
    QVERIFY2(boxes_[0].contains(QStringLiteral("could not be found")), qPrintable(boxes_[0]));
    QCOMPARE(FrmVorlank->DBGrid1->model()->rowCount(), 0);
    QVERIFY(!DMMain->ADOConn->Connected());
    // The new string is in place although the connection failed, so the command sets it before it
    // tries to open.
    QCOMPARE(DMMain->ADOConn->ConnectionString.get(), test_target);
    QCOMPARE(FrmVorlank->memMsg->toPlainText(), QStringLiteral("memMsg"));
}

// kind selects what the handler throws. An Exception and a std::runtime_error must show their own
// text, while std::bad_alloc and a thrown int get fixed sentences.
void TestWindow::throwing_handler_shows_box_and_runs_on_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("Exception") << 0 << "框架的异常";
    QTest::newRow("std::bad_alloc") << 1 << "Out of memory.";
    QTest::newRow("int") << 2 << "An exception of an unknown type was raised.";
    QTest::newRow("std::runtime_error") << 3 << "runtime 错误";
}

void TestWindow::throwing_handler_shows_box_and_runs_on()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    start();
    // A handler of the window's own kind, wired the way the window wires its
    // buttons.
    auto* b = new QPushButton(QStringLiteral("throws"), FrmVorlank);
    // Button1 ends at x = 449 and the window is 565 wide, so a button from 460 to 540 covers
    // nothing and can be clicked. The window is its parent and deletes it.
    b->setGeometry(460, 16, 80, 25);
    b->show();
    int runs = 0;
    QObject::connect(b, &QPushButton::clicked, FrmVorlank, [&] {
        // Qt does not support exceptions that leave a slot and pass through its event loop, so
        // platform::handled() has to stop them inside the lambda.
        platform::handled([&] {
            ++runs;
            switch (kind) {
            case 0: throw Exception(QStringLiteral("框架的异常"));
            case 1: throw std::bad_alloc();
            case 2: throw 42;
            default: throw std::runtime_error("runtime 错误");
            }
        });
    });
    QTest::mouseClick(b, Qt::LeftButton);
    // Shows that the handler was really entered, so the box comes from this throw.
    QCOMPARE(runs, 1);
    QCOMPARE(boxes_, QStringList{message});

    // A second click must run the handler again and add a second box, so the first exception has
    // disabled nothing.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(runs, 2);
    QCOMPARE(boxes_, (QStringList{message, message}));

    // The window's own commands still work.
    QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
    // Still the two boxes from before: the window's own command added none.
    QCOMPARE(boxes_.size(), 2);
    QCOMPARE(FrmVorlank->DBGrid1->model()->rowCount(), int(test_support::sample_rows().size()));
}

VORLANK_TEST_MAIN(TestWindow)
#include "test_window.moc"
