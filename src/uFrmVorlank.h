#pragma once

#include "Classes.h"
#include "TForm.h"
#include "TDBGrid.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

// The main window: the grid over T_MSG, the message log memMsg, the
// description memInfo and the four commands. Its components are made from
// the form description uFrmVorlank.ui.
class TFrmVorlank : public TForm {
public:
    explicit TFrmVorlank(QWidget* AParent = nullptr);

    TDBGrid* DBGrid1;
    QPlainTextEdit* memMsg;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPlainTextEdit* memInfo;

    // The direct connections, on the UI thread: test.mdb, and test2.mdb
    // after a pause that freezes the window.
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);

private:
    // Appends a line to the message log. UI thread only.
    void DispMsg(const QString& AMsg);
};

extern TFrmVorlank* FrmVorlank;
