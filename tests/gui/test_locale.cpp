#include "TestMain.h"
#include "ThreadCount.h"
#include "Translations.h"
#include "boxes.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <QAbstractButton>
#include <QDir>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <map>
#include <memory>

// The window in the user's language: the toolkit's buttons and the engine's
// messages follow the locale; the program's own Chinese texts do not change.
// Each language runs in a process of its own, all at once, so that their
// 5000 ms pauses overlap: a translation is the whole program's.
class TestLocale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void missing_file_in_the_users_language_data();
    void missing_file_in_the_users_language();
    void cleanupTestCase();

private:
    void run_case(const QString& locale, const QString& button, const QString& missing);

    std::map<QString, std::unique_ptr<QProcess>> children_;
};

namespace {

const char* const child_variable = "VORLANK_TEST_LOCALE_CHILD";

bool in_child()
{
    return qEnvironmentVariableIsSet(child_variable);
}

} // namespace

void TestLocale::missing_file_in_the_users_language_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("missing");  // %1: the file

    QTest::newRow("zh_CN") << "zh_CN" << "确定" << "找不到该文件：%1";
    QTest::newRow("zh_TW") << "zh_TW" << "確定" << "找不到該檔案：%1";
    QTest::newRow("zh_HK") << "zh_HK" << "確定" << "找不到該檔案：%1";
    QTest::newRow("zh_SG") << "zh_SG" << "确定" << "找不到该文件：%1";
    // The locale as the program takes it, from the environment.
    QTest::newRow("LANG=zh_SG.UTF-8") << "" << "确定" << "找不到该文件：%1";
    QTest::newRow("en_US") << "en_US" << "OK" << "The file could not be found: %1";
    QTest::newRow("C") << "C" << "OK" << "The file could not be found: %1";
}

void TestLocale::initTestCase()
{
    if (in_child())
        return;
    for (const char* tag : {"zh_CN", "zh_TW", "zh_HK", "zh_SG", "LANG=zh_SG.UTF-8", "en_US", "C"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(child_variable), QStringLiteral("1"));
        if (const QString setting = QString::fromLatin1(tag); setting.startsWith(u"LANG=")) {
            for (const char* over : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
                env.remove(QString::fromLatin1(over));
            env.insert(QStringLiteral("LANG"), setting.mid(5));
        }
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("missing_file_in_the_users_language:%1").arg(QLatin1String(tag))});
        children_[QString::fromLatin1(tag)] = std::move(p);
    }
    for (auto& [tag, p] : children_)
        QVERIFY2(p->waitForStarted(10000), qPrintable(p->errorString()));
}

void TestLocale::missing_file_in_the_users_language()
{
    QFETCH(QString, locale);
    QFETCH(QString, button);
    QFETCH(QString, missing);
    if (in_child()) {
        run_case(locale, button, missing);
        return;
    }
    QProcess& p = *children_.at(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(p.waitForFinished(60000), "the case did not end");
    const QString out = QString::fromUtf8(p.readAll());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("PASS   : TestLocale::missing_file_in_the_users_language(%1)").arg(QTest::currentDataTag())),
             qPrintable(out));
}

void TestLocale::run_case(const QString& locale, const QString& button, const QString& missing)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    platform::install_translations(locale.isEmpty() ? QLocale() : QLocale(locale));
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
    QCOMPARE(title, QStringLiteral("Vorlank"));
    QCOMPARE(text, missing.arg(QDir::current().absoluteFilePath("test.mdb")));

    // The worker's report in the log: the system's own texts around the
    // engine's message in the user's language.
    QTest::mouseClick(FrmVorlank->Button4, Qt::LeftButton);
    const QString start = QStringLiteral("在线程中连接数据库..");
    const QString path = QDir::current().absoluteFilePath("test2.mdb");
    const QString report = QStringLiteral("Msg:") + missing.arg(path);
    const QStringList expected{QStringLiteral("memMsg"), start, report, QStringLiteral("连接错误!")};
    QTRY_COMPARE_WITH_TIMEOUT(FrmVorlank->memMsg->toPlainText().split(u'\n'), expected, 10000);
    QTRY_COMPARE(platform::workers_running(), 0);

    // The log does not wrap; the reason, ahead of the path, is in view.
    QCOMPARE(FrmVorlank->memMsg->lineWrapMode(), QPlainTextEdit::NoWrap);
    const QString reason = report.left(report.indexOf(path));
    const int reason_px = FrmVorlank->memMsg->fontMetrics().horizontalAdvance(reason);
    QVERIFY2(reason_px < FrmVorlank->memMsg->viewport()->width(),
             qPrintable(QStringLiteral("\"%1\" takes %2 px of %3").arg(reason).arg(reason_px).arg(FrmVorlank->memMsg->viewport()->width())));
    QCOMPARE(FrmVorlank->memMsg->horizontalScrollBar()->value(), 0);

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
