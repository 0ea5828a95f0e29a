#include "TForm.h"

#include "Components.h"
#include "TApplication.h"

#include <QCloseEvent>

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
    QWidget::closeEvent(event);
    if (event->isAccepted() && Application && Application->MainForm() == this)
        Application->Terminate();
}
