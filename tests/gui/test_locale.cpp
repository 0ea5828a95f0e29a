#include "TestMain.h"
#include "ThreadCount.h"
#include "Translations.h"
#include "boxes.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <QAbstractButton>
#include <QDir>
#include <QTemporaryDir>

// The window in the user's language: the toolkit's buttons and the engine's
// messages follow the locale; the program's own Chinese texts do not change.
class TestLocale : public QObject {
    Q_OBJECT

private slots:
    void missing_file_in_the_users_language_data();
    void missing_file_in_the_users_language();
    void cleanupTestCase();
};

void TestLocale::missing_file_in_the_users_language_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("missing");  // %1: the file

    QTest::newRow("zh_CN") << "zh_CN" << "确定" << "%1：找不到该文件（文件不存在）";
    QTest::newRow("en_US") << "en_US" << "OK" << "%1: the file could not be found (no such file)";
    QTest::newRow("C") << "C" << "OK" << "%1: the file could not be found (no such file)";
}

void TestLocale::missing_file_in_the_users_language()
{
    QFETCH(QString, locale);
    QFETCH(QString, button);
    QFETCH(QString, missing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    platform::install_translations(QLocale(locale));
    Application->SetErrorBoxHook(nullptr);
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    FrmVorlank->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmVorlank));

    // test.mdb is missing here too: the first command fails at once.
    QString title, text, caption;
    test_support::when_box_shows([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        if (!box->buttons().isEmpty())
            caption = box->buttons().first()->text().remove(u'&');
        box->accept();
    });
    QTest::mouseClick(FrmVorlank->Button1, Qt::LeftButton);
    QCOMPARE(caption, button);
    QCOMPARE(title, QGuiApplication::applicationDisplayName());
    QCOMPARE(text, missing.arg(QDir::current().absoluteFilePath("test.mdb")));

    // The worker's report in the log: the system's own texts around the
    // engine's message in the user's language.
    QTest::mouseClick(FrmVorlank->Button4, Qt::LeftButton);
    const QString start = QStringLiteral("在线程中连接数据库..");
    const QStringList expected{QStringLiteral("memMsg"), start,
                               QStringLiteral("Msg:") + missing.arg(QDir::current().absoluteFilePath("test2.mdb")),
                               QStringLiteral("连接错误!")};
    QTRY_COMPARE_WITH_TIMEOUT(FrmVorlank->memMsg->toPlainText().split(u'\n'), expected, 10000);
    QTRY_COMPARE(platform::workers_running(), 0);
    // The captions stay as they are in every language.
    QCOMPARE(FrmVorlank->Button1->text(), QStringLiteral("普通（正常）连接演示"));

    Application->DestroyComponents();
    QDir::setCurrent(old_dir);
}

void TestLocale::cleanupTestCase()
{
    platform::install_translations(QLocale::c());
}

VORLANK_TEST_MAIN(TestLocale)
#include "test_locale.moc"
