#pragma once

#include "TThread.h"

#include <QString>

#include <functional>

enum TConnStatus { csOK, csErr };

class TConnThread;

// A method bound to an object; assigned when it holds one.
using TOnConnStatus = std::function<void(TConnThread* Sender, TConnStatus AStatus)>;

// Re-targets the shared connection, pauses, opens the shared query and
// reports the outcome, all on a thread of its own. The report runs on that
// thread too; a handler that touches the window hands its work over itself.
class TConnThread : public TThread {
public:
    using TThread::TThread;

    QString ConnStr;
    TOnConnStatus OnConnStats;
    QString Msg;

protected:
    void Execute() override;
};
