#include "TestMain.h"
#include "boxes.h"
#include "fixtures.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <QCloseEvent>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>

#include <chrono>
#include <thread>

// A close asked for while the second command freezes the window is carried
// out once its error box is dismissed, not lost to the box.
class TestCloseRequest : public QObject {
    Q_OBJECT

private slots:
    void close_during_the_freeze_ends_after_the_box();
};

void TestCloseRequest::close_during_the_freeze_ends_after_the_box()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    test_support::write_msg_table("test.mdb", test_support::sample_rows());
    Application->SetErrorBoxHook(nullptr);
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    FrmVorlank->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmVorlank));
    QWindow* window = FrmVorlank->windowHandle();
    QVERIFY(window);

    // The window system's close request, queued while the UI thread sleeps.
    std::thread asker([window] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        QCoreApplication::postEvent(window, new QCloseEvent);
    });
    bool open_while_box = false;
    QString message;
    test_support::when_box_shows([&](QMessageBox* box) {
        open_while_box = FrmVorlank && FrmVorlank->isVisible();
        message = box->text();
        box->accept();
    });
    QTest::mouseClick(FrmVorlank->Button2, Qt::LeftButton);
    asker.join();

    QVERIFY2(message.contains(QDir::current().absoluteFilePath("test2.mdb")), qPrintable(message));
    QVERIFY(open_while_box);
    QVERIFY(!FrmVorlank->isVisible());

    Application->DestroyComponents();
    QDir::setCurrent(old_dir);
}

VORLANK_TEST_MAIN(TestCloseRequest)
#include "test_close_request.moc"
