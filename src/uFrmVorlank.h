#pragma once

#include "Classes.h"
#include "TForm.h"
#include "TDBGrid.h"
#include "TMemo.h"
#include "uConnThread.h"

#include <QPushButton>
#include <QString>

// The main window: the grid over T_MSG, the message log memMsg, the
// description memInfo and the four commands. Its components are made from
// the form description uFrmVorlank.ui.
class TFrmVorlank : public TForm {
public:
    explicit TFrmVorlank(QWidget* AParent = nullptr);

    TDBGrid* DBGrid1;
    TMemo* memMsg;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    TMemo* memInfo;

    // The direct connections, on the UI thread: test.mdb, and test2.mdb
    // after a pause that freezes the window.
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    // The same connections on a worker thread each; the window stays live
    // and the worker's report is added to the log.
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);

private:
    // Appends a line to the message log. UI thread only.
    void DispMsg(const QString& AMsg);
    // A worker's report; runs on that worker's thread.
    void DoConnStatus(TConnThread* Sender, TConnStatus AStatus);
    // Appends a line from any thread, returning once it is shown.
    void DispThreadMsg(const QString& AMsg);
};

extern TFrmVorlank* FrmVorlank;
