/*
 * Drives the application object and the platform helpers around it: the wording of caught
 * exceptions, the error box, work handed from a worker thread to the UI thread, and the creation,
 * linking and release of forms. init() hooks the error box so that its messages collect in boxes_,
 * and cleanup() destroys what a test created before unhooking. The form and module classes record
 * their names in a shared log as they die, which lets a test read the release order after the
 * objects are gone. Tests of exceptions pick what to throw by a number that comes from their data
 * rows.
 */
#include "TestMain.h"
#include "boxes.h"
#include "Components.h"
#include "Exception.h"
#include "TDataSource.h"
#include "UiThread.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::vector<QString>& destruction_log()
{
    static std::vector<QString> d;
    return d;
}

class TFormA : public TForm {
public:
    TFormA() { setObjectName("FormA"); }
    // The body runs before the QObject base is torn down, so the name can still be read here.
    ~TFormA() override { destruction_log().push_back(objectName()); }
};

class TFormB : public TForm {
public:
    TFormB() { setObjectName("FormB"); }
    ~TFormB() override { destruction_log().push_back(objectName()); }
};

// A window whose control names a data source of a module made after it.
class TFormLinked : public TForm {
public:
    TFormLinked()
    {
        setObjectName("FormLinked");
        // The callback captures this, so it must not be called once the form is gone. Naming the
        // form as the requester ties the request to its lifetime.
        platform::request_component(this, "ModuleX.dsX", [this](QObject* c) {
            // A component of another type gives null here, so comparing bound with m->ds later
            // checks the type as well as the identity.
            bound = dynamic_cast<TDataSource*>(c);
            ++binds;
        });
    }
    TDataSource* bound = nullptr;
    int binds = 0;
};

class TModuleX : public TDataModule {
public:
    // Both names are set during construction, because the path "ModuleX.dsX" can match only when
    // the module and its data source carry them.
    TModuleX()
        : ds(new TDataSource(this))
    {
        setObjectName("ModuleX");
        ds->setObjectName("dsX");
    }
    ~TModuleX() override { destruction_log().push_back(objectName()); }
    TDataSource* ds;
};

// Has no std::exception base and no what(), so there is no text to take from it.
struct not_a_std_exception {};

// Throws from its mouse handler: the event loop's own guard must catch it.
class throwing_widget : public QWidget {
public:
    // Selects the exception thrown on a press. The numbering is not that of throw_kind(): 3 gives
    // a std::logic_error here but a std::runtime_error there.
    int kind = 0;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        switch (kind) {
        case 0: throw Exception(QStringLiteral("鼠标 failed"));
        case 1: throw std::bad_alloc();
        case 2: throw 7;
        default: throw std::logic_error("logic");
        }
    }
};

// The numbers must stay in step with the rows of messages_of_exceptions_data(). Its last row uses
// 5, which reaches the default and throws a std::string.
void throw_kind(int kind)
{
    switch (kind) {
    case 0: throw Exception(QStringLiteral("数据库 could not be opened"));
    case 1: throw std::bad_alloc();
    case 2: throw 42;
    case 3: throw std::runtime_error("runtime trouble");
    case 4: throw not_a_std_exception{};
    default: throw std::string("a string");
    }
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void version_and_style();
    void messages_of_exceptions_data();
    void messages_of_exceptions();
    void exception_message_follows_its_field();
    void handled_runs_on_data();
    void handled_runs_on();
    void event_loop_catches_what_escapes_data();
    void event_loop_catches_what_escapes();
    void errors_of_posted_work_reach_the_box();
    void box_is_modal_with_the_message();
    void forms_owned_and_released_last_first();
    void cross_module_reference_bound_when_module_created();
    void reference_of_a_destroyed_requester_is_dropped();
    // Ends the UI hand-over for good, so it runs last.
    void run_shows_main_form_and_returns_when_closed();

private:
    QStringList boxes_;
};

void TestApplication::init()
{
    boxes_.clear();
    // The previous test's cleanup() may have destroyed forms that added their names, so the log is
    // emptied before each test.
    destruction_log().clear();
    Application->SetErrorBoxHook([this](const QString& m) { boxes_ << m; });
}

void TestApplication::cleanup()
{
    // Destroyed while the hook is still set, so an error reported during the release would be
    // recorded in boxes_ instead of opening a box that waits for an answer.
    Application->DestroyComponents();
    Application->SetErrorBoxHook(nullptr);
}

void TestApplication::version_and_style()
{
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    QCOMPARE(Application, static_cast<TApplication*>(qApp));
}

void TestApplication::messages_of_exceptions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("Exception") << 0 << "数据库 could not be opened";
    QTest::newRow("std::bad_alloc") << 1 << "Out of memory.";
    QTest::newRow("int") << 2 << "An exception of an unknown type was raised.";
    QTest::newRow("std::runtime_error") << 3 << "runtime trouble";
    QTest::newRow("a class of its own") << 4 << "An exception of an unknown type was raised.";
    // A thrown string carries readable text, yet it gets the same fixed sentence as the int: text
    // is expected only from exception classes that are known.
    QTest::newRow("std::string") << 5 << "An exception of an unknown type was raised.";
}

void TestApplication::messages_of_exceptions()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    std::exception_ptr error;
    try {
        throw_kind(kind);
    } catch (...) {
        // The exception_ptr keeps the exception alive after the catch block ends, so it can be
        // examined below.
        error = std::current_exception();
    }
    QCOMPARE(platform::exception_message(error), message);
}

void TestApplication::exception_message_follows_its_field()
{
    Exception e(QStringLiteral("第一"));
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("第一"));
    // what() must follow a later assignment to Message, so a text cached at construction would
    // fail here. The call through the base reference checks that handlers for std::exception see
    // the new text too.
    e.Message = QStringLiteral("second 第二");
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("second 第二"));
    const std::exception& base = e;
    QCOMPARE(QString::fromUtf8(base.what()), QStringLiteral("second 第二"));
}

void TestApplication::handled_runs_on_data() { messages_of_exceptions_data(); }

void TestApplication::handled_runs_on()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    int after = 0;
    platform::handled([&] { throw_kind(kind); });
    // The second call shows that execution goes on after a failure. Since boxes_ must hold exactly
    // one message, it also shows that work which succeeds reports nothing.
    platform::handled([&] { ++after; });
    QCOMPARE(boxes_, QStringList{message});
    QCOMPARE(after, 1);
}

void TestApplication::event_loop_catches_what_escapes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("Exception") << 0 << "鼠标 failed";
    QTest::newRow("std::bad_alloc") << 1 << "Out of memory.";
    QTest::newRow("int") << 2 << "An exception of an unknown type was raised.";
    QTest::newRow("std::logic_error") << 3 << "logic";
}

void TestApplication::event_loop_catches_what_escapes()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    // Owns both child widgets, which are deleted with it when the test ends.
    QWidget window;
    auto* bad = new throwing_widget;
    bad->kind = kind;
    bad->setParent(&window);
    bad->setGeometry(0, 0, 50, 30);
    auto* good = new QPushButton("ok", &window);
    good->setGeometry(60, 0, 50, 30);
    QSignalSpy clicks(good, &QPushButton::clicked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The press that threw counts as not handled.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not accepted by receiving widget"));
    QTest::mouseClick(bad, Qt::LeftButton);
    // A click is a press followed by a release, and only the press handler throws, so one message
    // is expected.
    QCOMPARE(boxes_, QStringList{message});
    QTest::mouseClick(good, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(boxes_.size(), 1);
}

void TestApplication::errors_of_posted_work_reach_the_box()
{
    std::thread worker([] {
        platform::post_to_ui([] { throw std::runtime_error("posted 失败"); });
        platform::post_to_ui([] { throw Exception(QStringLiteral("second")); });
    });
    // The UI thread is blocked here, so post_to_ui() must return without waiting for the work to
    // run. If it waited, neither thread could go on.
    worker.join();
    // Runs the event loop until both messages are in or the time is up. The first failure must not
    // keep the second piece of work from running, and the order of posting is kept.
    QTRY_COMPARE(boxes_, (QStringList{"posted 失败", "second"}));
}

void TestApplication::box_is_modal_with_the_message()
{
    // Without the hook the real message box opens, which is what this test looks at.
    Application->SetErrorBoxHook(nullptr);
    QString title, text;
    bool modal = false;
    // Has to be arranged before the exception is handled: the modal box holds up HandleException()
    // until accept() closes it.
    test_support::when_box_shows([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        modal = box->isModal();
        box->accept();
    });
    try {
        throw Exception(QStringLiteral("无法打开 test2.mdb"));
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    QVERIFY(modal);
    QCOMPARE(title, QGuiApplication::applicationDisplayName());
    QCOMPARE(text, QStringLiteral("无法打开 test2.mdb"));
}

void TestApplication::forms_owned_and_released_last_first()
{
    TFormA* a = nullptr;
    TModuleX* m = nullptr;
    TFormB* b = nullptr;
    Application->CreateForm(a);
    Application->CreateForm(m);
    Application->CreateForm(b);
    QVERIFY(a && m && b);
    // The first form created becomes the main form, and the module and the form created later do
    // not replace it.
    QCOMPARE(Application->MainForm(), static_cast<TForm*>(a));
    QCOMPARE(a->parent(), nullptr);

    Application->DestroyComponents();
    // Forms and modules share one sequence: created as FormA, ModuleX, FormB, they are released in
    // exactly the reverse order.
    QCOMPARE(destruction_log(), (std::vector<QString>{"FormB", "ModuleX", "FormA"}));
    // Nothing in this test resets the three variables, so the release itself must clear the
    // pointers that were passed to CreateForm().
    QVERIFY(!a && !m && !b);
    QVERIFY(!Application->MainForm());
}

void TestApplication::cross_module_reference_bound_when_module_created()
{
    TFormLinked* w = nullptr;
    TModuleX* m = nullptr;
    Application->CreateForm(w);
    QCOMPARE(w->binds, 0);
    QCOMPARE(platform::pending_references(), 1);
    QVERIFY(!platform::find_component("ModuleX.dsX"));

    Application->CreateForm(m);
    QCOMPARE(w->binds, 1);
    QCOMPARE(w->bound, m->ds);
    QCOMPARE(platform::pending_references(), 0);
    // The module's part of the path is matched without regard to case. The two lookups after it
    // show that an unknown component gives null, and so does a component named without its module.
    QCOMPARE(platform::find_component("modulex.dsX"), static_cast<QObject*>(m->ds));
    QVERIFY(!platform::find_component("ModuleX.none"));
    QVERIFY(!platform::find_component("dsX"));

    // Once bound, later modules leave it alone.
    TFormA* a = nullptr;
    Application->CreateForm(a);
    QCOMPARE(w->binds, 1);
}

void TestApplication::reference_of_a_destroyed_requester_is_dropped()
{
    int binds = 0;
    {
        QObject requester;
        platform::request_component(&requester, "ModuleX.dsX", [&](QObject*) { ++binds; });
        QCOMPARE(platform::pending_references(), 1);
    }
    QCOMPARE(platform::pending_references(), 0);
    TModuleX* m = nullptr;
    // Creating the module would run the callback if the request had survived its requester.
    Application->CreateForm(m);
    QCOMPARE(binds, 0);

    // A request for a component that already exists is bound at once.
    QObject later;
    // The right component adds 1 and a wrong one 100, so a total of 1 means a single call with the
    // right object. A second call would give 2.
    platform::request_component(&later, "ModuleX.dsX", [&](QObject* c) { binds += c == m->ds ? 1 : 100; });
    QCOMPARE(binds, 1);
}

void TestApplication::run_shows_main_form_and_returns_when_closed()
{
    TFormA* a = nullptr;
    TFormB* b = nullptr;
    Application->CreateForm(a);
    Application->CreateForm(b);
    // Both flags start at the opposite of what is expected, so the test fails if the timer never
    // fires.
    bool shown = false;
    bool second_shown = true;
    // Fires inside the loop that Run() starts. Closing the main form must end that loop even
    // though FormB still exists.
    QTimer::singleShot(50, [&] {
        shown = a->isVisible();
        second_shown = b->isVisible();
        a->close();
    });
    QElapsedTimer clock;
    clock.start();
    Application->Run();
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(shown);
    QVERIFY(!second_shown);

    // The loop is over: a worker's hand-over fails at once instead of waiting.
    bool refused = false;
    // The exception is caught inside the thread because one that leaves a thread function
    // terminates the process. The join comes before refused is read, so the two threads do not
    // touch it at the same time.
    std::thread worker([&] {
        try {
            platform::run_on_ui([] {});
        } catch (const std::exception&) {
            refused = true;
        }
    });
    worker.join();
    QVERIFY(refused);
}

VORLANK_TEST_MAIN(TestApplication)
#include "test_application.moc"
