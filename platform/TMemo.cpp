/*
 * Keeps an undo history of a person's edits by comparing the text before and after each change.
 * Input passed to the base class runs inside as_person; the document's signal then reaches
 * changed, which records the edit while person_ is above zero and otherwise takes it as the
 * program's. Undo and Redo move edits between two stacks and replay them through apply, with
 * own_change_ set so that they are not recorded again.
 */
#include "TMemo.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

TMemo::TMemo(QWidget* AParent)
    : QPlainTextEdit(AParent)
{
    // The document's own history would hold the program's lines too.
    document()->setUndoRedoEnabled(false);
    text_ = toPlainText();
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::changed);
}

// A count lets calls nest, and the guard lowers it even if f throws.
template <class F>
void TMemo::as_person(F&& f)
{
    ++person_;
    struct leave {
        int& n;
        ~leave() { --n; }
    } done{person_};
    f();
}

void TMemo::AddLine(const QString& ALine)
{
    appendPlainText(ALine);
}

void TMemo::changed(int position, int removed, int added)
{
    const QString before = text_;
    text_ = toPlainText();
    if (own_change_)
        return;
    // The document counts a last paragraph mark that the text lacks.
    const int n_removed = std::min<int>(removed, int(before.size()) - position);
    // Taken from the lengths, not from the signal: 5 characters becoming 7 with 1 removed means 7
    // - 5 + 1 = 3 added.
    const int n_added = int(text_.size()) - int(before.size()) + n_removed;
    // The text behind the change must be the same before and after; if not, stored positions
    // cannot be relied on and the history is dropped.
    const bool sane = position >= 0 && n_removed >= 0 && n_added >= 0 && n_added <= added + 1
                      && QStringView(before).mid(position + n_removed) == QStringView(text_).mid(position + n_added);
    if (!sane) {
        undo_.clear();
        redo_.clear();
        return;
    }
    edit e{position, before.mid(position, n_removed), text_.mid(position, n_added)};
    if (e.removed == e.added)
        return;  // a change of format only
    if (person_ == 0) {
        // The program's own lines go after every edit, which stay valid;
        // anything else the program changes ends the history.
        if (position < int(before.size()) || !e.removed.isEmpty()) {
            undo_.clear();
            redo_.clear();
        }
        return;
    }
    redo_.clear();
    // Typing and deleting run on as one step, as in other editors.
    if (!undo_.empty()) {
        edit& last = undo_.back();
        // A letter typed at 5 joins one added at 4, since 4 + 1 = 5. A line break starts a new
        // step, which the typing after it joins.
        const bool typing = last.removed.isEmpty() && e.removed.isEmpty() && !e.added.contains(u'\n')
                            && last.at + last.added.size() == e.at;
        // Each backspace ends where the last one began, so its text goes in front; a forward
        // delete stays in place and appends.
        const bool backspace = last.added.isEmpty() && e.added.isEmpty() && e.at + e.removed.size() == last.at;
        const bool forward_delete = last.added.isEmpty() && e.added.isEmpty() && e.at == last.at;
        if (typing) {
            last.added += e.added;
            return;
        }
        if (backspace) {
            last.at = e.at;
            last.removed.prepend(e.removed);
            return;
        }
        if (forward_delete) {
            last.removed += e.removed;
            return;
        }
    }
    undo_.push_back(std::move(e));
}

void TMemo::apply(const edit& e, bool undo)
{
    // Undo swaps the sides: the added text is selected and replaced by the removed text.
    const QString& out = undo ? e.added : e.removed;
    const QString& in = undo ? e.removed : e.added;
    QTextCursor c(document());
    c.setPosition(e.at);
    c.setPosition(e.at + int(out.size()), QTextCursor::KeepAnchor);
    own_change_ = true;
    c.insertText(in);
    own_change_ = false;
    text_ = toPlainText();
    setTextCursor(c);
}

void TMemo::Undo()
{
    if (undo_.empty() || isReadOnly())
        return;
    // Only the newest edit's position is sure to fit the current text, so steps go back last
    // first.
    edit e = std::move(undo_.back());
    undo_.pop_back();
    apply(e, true);
    redo_.push_back(std::move(e));
}

void TMemo::Redo()
{
    if (redo_.empty() || isReadOnly())
        return;
    edit e = std::move(redo_.back());
    redo_.pop_back();
    apply(e, false);
    undo_.push_back(std::move(e));
}

QMenu* TMemo::CreateContextMenu(const QPoint& APos)
{
    QMenu* menu = createStandardContextMenu(APos - contentOffset().toPoint());
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QStringLiteral("edit-undo")) {
            // Cuts the tie to the document's own undo, which is switched off.
            a->disconnect();
            a->setEnabled(CanUndo() && !isReadOnly());
            connect(a, &QAction::triggered, this, &TMemo::Undo);
        } else if (a->objectName() == QStringLiteral("edit-redo")) {
            a->disconnect();
            a->setEnabled(CanRedo() && !isReadOnly());
            connect(a, &QAction::triggered, this, &TMemo::Redo);
        }
    }
    return menu;
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Undo) {
        Undo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Redo) {
        Redo();
        event->accept();
        return;
    }
    as_person([&] { QPlainTextEdit::keyPressEvent(event); });
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    as_person([&] { QPlainTextEdit::inputMethodEvent(event); });
}

void TMemo::dropEvent(QDropEvent* event)
{
    as_person([&] { QPlainTextEdit::dropEvent(event); });
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    // A middle click pastes the selection.
    as_person([&] { QPlainTextEdit::mouseReleaseEvent(event); });
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(CreateContextMenu(event->pos()));
    // The chosen action runs before exec returns, so a paste from the menu is a person's edit.
    as_person([&] { menu->exec(event->globalPos()); });
}
