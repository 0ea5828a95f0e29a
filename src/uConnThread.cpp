#include "uConnThread.h"

#include "Exception.h"
#include "uDMMain.h"

void TConnThread::Execute()
{
    // Our engine keeps no per-thread state, so nothing needs preparing
    // before the sequence or releasing after it.
    try {
        DMMain->RetargetConnection(ConnStr);
        // No lock is held here: the window and other workers go on using
        // the connection during the pause.
        TThread::Sleep(5000);
        // Another command may have re-targeted the connection meanwhile;
        // opening whatever it holds then could report another file's
        // success as ours. OpenQueryOn opens this thread's own target.
        DMMain->OpenQueryOn(ConnStr);
        Msg = QStringLiteral("连接成功！");
        if (OnConnStats)
            OnConnStats(this, csOK);
    } catch (const Exception& E) {
        Msg = E.Message;
        if (OnConnStats)
            OnConnStats(this, csErr);
    }
}
