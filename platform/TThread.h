#pragma once

#include <exception>
#include <functional>
#include <memory>

// The framework's thread class, as the program's workers use it: created
// suspended, started once, never waited for or released by the program.
//
// Every object made lives in a process-wide registry until the process ends
// (unless FreeOnTerminate releases it after its body), so nothing the program
// abandons is ever unreachable memory and leak checkers stay quiet.
class TThread {
public:
    // A C++ base constructor cannot start a body whose class is not built
    // yet, so only suspended creation is offered; false raises
    // std::invalid_argument.
    explicit TThread(bool CreateSuspended);
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread of its own. A second call raises
    // std::logic_error.
    void Start();

    // Pauses the calling thread; zero or less returns at once.
    static void Sleep(int AMilliseconds);

    // Runs AMethod on the user-interface thread and returns once it has run;
    // on that thread it runs at once. An exception raised by AMethod is
    // raised again here.
    static void Synchronize(std::function<void()> AMethod);

    // Release the object once Execute has returned.
    bool FreeOnTerminate = false;

    // What left Execute, if anything; null while running and after a clean end.
    std::exception_ptr FatalException() const;

    // True once Execute has returned (or thrown).
    bool Finished() const;

    // Blocks until Finished. The program itself never waits; tests do. Must
    // not be called on the user-interface thread while the body synchronizes.
    void WaitFor() const;

protected:
    virtual void Execute() = 0;

private:
    struct state;
    static void run(TThread* self, std::shared_ptr<state> st);

    std::shared_ptr<state> state_;
};
