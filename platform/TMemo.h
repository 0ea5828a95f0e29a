#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <vector>

class QMenu;

// A memo: plain text that a person may edit, and to which the program adds
// lines. Undo and redo take back what a person typed, pasted or deleted,
// never a line the program added, so a log only grows. The lines added come
// at the end, after every edit, so the edits can still be undone around
// them. UI thread only.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* AParent = nullptr);

    // Adds ALine as the new last line; not an edit.
    void AddLine(const QString& ALine);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo();
    void Redo();

    // The context menu that a right click shows, with Undo and Redo bound
    // to the memo's own history. The caller owns it.
    QMenu* CreateContextMenu(const QPoint& APos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct edit {
        int at;
        QString removed;
        QString added;
    };
    void changed(int position, int removed, int added);
    void apply(const edit& e, bool undo);
    template <class F>
    void as_person(F&& f);

    std::vector<edit> undo_;
    std::vector<edit> redo_;
    QString text_;           // the text as last seen
    int person_ = 0;         // > 0 while an input of a person is handled
    bool own_change_ = false;  // while undo or redo changes the text
};
