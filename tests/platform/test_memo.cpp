/*
 * Drives a TMemo with key events and program-added lines, and checks that its undo history holds
 * only the keyed edits. The table-driven test runs each row's steps through play() on a fresh memo
 * that starts as memMsg, then compares the text and CanUndo(). The other test asks the context
 * menu the same question, building a new menu for each look because the enabled states are read
 * from the menu just made.
 */
#include "TestMain.h"
#include "TMemo.h"

#include <QMenu>

#include <memory>

// A memo's undo takes back what a person did and never a line that the
// program added.
class TestMemo : public QObject {
    Q_OBJECT

private slots:
    void undo_data();
    void undo();
    void context_menu_follows_the_history();
};

namespace {

// Plays the steps on the memo: "t:text" types, "a:line" adds a line as the
// program does, "b" is Backspace, "x" Delete, "h" Home, "e" Ctrl+End,
// "u" Ctrl+Z, "r" Ctrl+Y.
void play(TMemo& memo, const QStringList& steps)
{
    for (const QString& s : steps) {
        // Only the two-character prefix is cut off, so "a:Msg:x" adds the line "Msg:x" with its
        // own colon kept.
        if (s.startsWith("t:"))
            QTest::keyClicks(&memo, s.mid(2));
        else if (s.startsWith("a:"))
            memo.AddLine(s.mid(2));
        else if (s == "b")
            QTest::keyClick(&memo, Qt::Key_Backspace);
        else if (s == "x")
            QTest::keyClick(&memo, Qt::Key_Delete);
        else if (s == "h")
            QTest::keyClick(&memo, Qt::Key_Home);
        else if (s == "e")
            QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        else if (s == "u")
            QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        else if (s == "r")
            QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier);
        else
            QFAIL(qPrintable("unknown step " + s));
    }
}

} // namespace

void TestMemo::undo_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("can_undo");

    // Three undos with nothing typed: each has to be a no-op, not take a line away.
    QTest::newRow("added lines stay") << QStringList{"a:one", "a:two", "u", "u", "u"} << "memMsg\none\ntwo" << false;
    QTest::newRow("typing is undone") << QStringList{"e", "t:abc", "u"} << "memMsg" << false;
    // memMsg becomes memMsgabc, then a second line follows; the undo must cut abc out of the first
    // line and leave the second alone. One Ctrl+Z takes all three letters, since typing in a row
    // is one step.
    QTest::newRow("typing, then a line, then undo") << QStringList{"e", "t:abc", "a:Msg:x", "u"} << "memMsg\nMsg:x" << false;
    QTest::newRow("and redo") << QStringList{"e", "t:abc", "a:Msg:x", "u", "r"} << "memMsgabc\nMsg:x" << true;
    QTest::newRow("typing at the start, lines after") << QStringList{"t:>", "a:1", "a:2", "u"} << "memMsg\n1\n2" << false;
    QTest::newRow("backspace is undone") << QStringList{"e", "b", "b", "a:z", "u"} << "memMsg\nz" << false;
    QTest::newRow("delete is undone") << QStringList{"h", "x", "x", "a:z", "u"} << "memMsg\nz" << false;
    // Moving the cursor with Home parts the typing into two steps. The undo takes back "<" only,
    // so ab stays and can still be undone.
    QTest::newRow("two steps, one undone") << QStringList{"e", "t:ab", "h", "t:<", "a:z", "u"} << "memMsgab\nz" << true;
    QTest::newRow("a new edit drops redo") << QStringList{"e", "t:ab", "u", "t:c", "r"} << "memMsgc" << true;
}

void TestMemo::undo()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(bool, can_undo);
    TMemo memo;
    memo.setPlainText(QStringLiteral("memMsg"));
    // Setting the starting text must leave no history, or the expected can_undo values would mean
    // nothing.
    QVERIFY(!memo.CanUndo());
    play(memo, steps);
    QCOMPARE(memo.toPlainText(), text);
    QCOMPARE(memo.CanUndo(), can_undo);
}

void TestMemo::context_menu_follows_the_history()
{
    TMemo memo;
    memo.setPlainText(QStringLiteral("memMsg"));
    auto undo_offered = [&memo](const char* which) {
        const std::unique_ptr<QMenu> menu(memo.CreateContextMenu(QPoint(1, 1)));
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(which))
                return a->isEnabled();
        // qFail records the failure without leaving the lambda, which still has to return a bool.
        QTest::qFail("no such action in the menu", __FILE__, __LINE__);
        return false;
    };
    memo.AddLine(QStringLiteral("line"));
    QCOMPARE(undo_offered("edit-undo"), false);
    // The cursor goes to the end of the added line, so the text becomes "memMsg\nline!" and the
    // menu's undo has just the "!" to remove.
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&memo, QStringLiteral("!"));
    QCOMPARE(undo_offered("edit-undo"), true);
    QCOMPARE(undo_offered("edit-redo"), false);

    // The menu's Undo is the memo's.
    const std::unique_ptr<QMenu> menu(memo.CreateContextMenu(QPoint(1, 1)));
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-undo"))
            a->trigger();
    QCOMPARE(memo.toPlainText(), QStringLiteral("memMsg\nline"));
    QCOMPARE(undo_offered("edit-redo"), true);
}

VORLANK_TEST_MAIN(TestMemo)
#include "test_memo.moc"
