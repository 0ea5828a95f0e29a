#pragma once

#include "Classes.h"

#include <QWidget>

// A top-level window. Closing the application's main form ends the event
// loop. Enter and Return press the focused button, as Space does.
class TForm : public QWidget {
public:
    explicit TForm(QWidget* AParent = nullptr);
    ~TForm() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
