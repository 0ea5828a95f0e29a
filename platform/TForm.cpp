#include "TForm.h"

#include "Components.h"
#include "TApplication.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

TForm::TForm(QWidget* AParent)
    : QWidget(AParent)
{
    platform::register_root(this);
}

TForm::~TForm()
{
    platform::unregister_root(this);
}

void TForm::closeEvent(QCloseEvent* event)
{
    // While the error box is up, a close is taken once it is dismissed.
    if (Application && Application->DeferClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (event->isAccepted() && Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // A button that is not a dialog's default passes these on to its window.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (enter && button && button->isEnabled() && !event->isAutoRepeat() && isAncestorOf(button)) {
        event->accept();
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
