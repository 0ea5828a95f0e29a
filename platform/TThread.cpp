#include "TThread.h"

#include "ThreadCount.h"
#include "UiThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>

struct TThread::state {
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    bool started = false;
    bool finished = false;
    std::exception_ptr fatal;
};

namespace {

// The program drops its thread objects right after Start; this keeps them
// reachable. Allocated once and never destroyed, because workers may still
// run while the process's static objects go away.
struct registry {
    std::mutex mutex;
    std::unordered_set<TThread*> threads;

    static registry& get()
    {
        static registry* r = new registry;
        return *r;
    }
};

} // namespace

TThread::TThread(bool CreateSuspended) : state_(std::make_shared<state>())
{
    if (!CreateSuspended)
        throw std::invalid_argument("TThread: a thread must be created suspended and started with Start");
    auto& r = registry::get();
    std::lock_guard lock(r.mutex);
    r.threads.insert(this);
}

TThread::~TThread()
{
    {
        auto& r = registry::get();
        std::lock_guard lock(r.mutex);
        r.threads.erase(this);
    }
    // Released by FreeOnTerminate on its own thread, the body has ended; any
    // other owner that releases a running thread waits for it first.
    std::unique_lock lock(state_->mutex);
    if (state_->started && !state_->finished)
        state_->cv.wait(lock, [&] { return state_->finished; });
}

void TThread::Start()
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started)
            throw std::logic_error("TThread: Start called on a thread that was already started");
        state_->started = true;
    }
    // Counted before the thread exists, so that no moment passes in which
    // the program could think no worker runs while this one is about to.
    platform::worker_started();
    try {
        std::thread(&TThread::run, this, state_).detach();
    } catch (...) {
        platform::worker_finished();
        std::lock_guard lock(state_->mutex);
        state_->started = false;
        throw;
    }
}

void TThread::run(TThread* self, std::shared_ptr<state> st)
{
    std::exception_ptr fatal;
    try {
        self->Execute();
    } catch (...) {
        // Whatever leaves the body is kept, never shown and never fatal to
        // the process.
        fatal = std::current_exception();
    }
    bool release = false;
    {
        std::lock_guard lock(st->mutex);
        st->fatal = fatal;
        st->finished = true;
        release = self->FreeOnTerminate;
    }
    st->cv.notify_all();
    if (release)
        delete self;
    // Last, so that once no worker is counted none touches anything shared.
    platform::worker_finished();
}

void TThread::Sleep(int AMilliseconds)
{
    if (AMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

void TThread::Synchronize(std::function<void()> AMethod)
{
    platform::run_on_ui(std::move(AMethod));
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard lock(state_->mutex);
    return state_->fatal;
}

bool TThread::Finished() const
{
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

void TThread::WaitFor() const
{
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return !state_->started || state_->finished; });
}
