#include "UiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform {
namespace {

struct completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;

    void finish(std::exception_ptr e)
    {
        std::lock_guard lock(mutex);
        error = e;
        done = true;
        cv.notify_all();
    }
};

struct task {
    std::function<void()> proc;
    std::shared_ptr<completion> waiter;  // null for posted work
};

const std::runtime_error& stopped_error()
{
    static const std::runtime_error e("the program is ending; the user interface no longer runs");
    return e;
}

void report_posted_error(std::exception_ptr error);

class dispatcher : public QObject {
public:
    dispatcher()
    {
        auto* app = QCoreApplication::instance();
        if (app && thread() != app->thread())
            moveToThread(app->thread());
    }

    // False once stopped: the task is dropped.
    bool push(task t)
    {
        QEvent* wake = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return false;
            queue_.push_back(std::move(t));
            if (!wake_pending_) {
                wake_pending_ = true;
                // Made under the lock that event() takes before reading it:
                // Qt's own hand-over of the event is invisible to
                // ThreadSanitizer, this lock is not.
                wake = new QEvent(QEvent::User);
            }
        }
        if (wake)
            QCoreApplication::postEvent(this, wake);
        return true;
    }

    void stop()
    {
        std::deque<task> dropped;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            dropped.swap(queue_);
        }
        for (auto& t : dropped)
            if (t.waiter)
                t.waiter->finish(std::make_exception_ptr(stopped_error()));
    }

protected:
    bool event(QEvent* e) override
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            wake = e->type() == QEvent::User;
            if (wake)
                wake_pending_ = false;
        }
        if (!wake)
            return QObject::event(e);
        // Take one task at a time: a task may open a nested event loop (a
        // modal box), which must be able to run the tasks queued after it.
        for (;;) {
            task t;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty())
                    break;
                t = std::move(queue_.front());
                queue_.pop_front();
            }
            std::exception_ptr error;
            try {
                t.proc();
            } catch (...) {
                error = std::current_exception();
            }
            if (t.waiter)
                t.waiter->finish(error);
            else if (error)
                report_posted_error(error);
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<task> queue_;
    bool wake_pending_ = false;
    bool stopped_ = false;
};

std::mutex handler_mutex;
std::function<void(std::exception_ptr)> posted_error_handler;

void report_posted_error(std::exception_ptr error)
{
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(handler_mutex);
        handler = posted_error_handler;
    }
    if (handler)
        handler(error);
}

dispatcher& instance()
{
    // Made on the UI thread while the application object is built (see
    // the start-up function below); it is never destroyed, because workers
    // may still call in while the process ends.
    static dispatcher* d = new dispatcher;
    return *d;
}

void make_dispatcher() { instance(); }

} // namespace

bool on_ui_thread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool post_to_ui(std::function<void()> proc)
{
    return instance().push({std::move(proc), nullptr});
}

void run_on_ui(std::function<void()> proc)
{
    if (on_ui_thread()) {
        proc();
        return;
    }
    auto waiter = std::make_shared<completion>();
    if (!instance().push({std::move(proc), waiter}))
        throw stopped_error();
    std::unique_lock lock(waiter->mutex);
    waiter->cv.wait(lock, [&] { return waiter->done; });
    if (waiter->error)
        std::rethrow_exception(waiter->error);
}

void set_posted_error_handler(std::function<void(std::exception_ptr)> handler)
{
    std::lock_guard lock(handler_mutex);
    posted_error_handler = std::move(handler);
}

void stop_ui_dispatch()
{
    instance().stop();
}

} // namespace platform

// Before any worker can exist, so that the dispatcher is made by the thread
// that delivers its events, never by a worker racing the UI thread.
static void make_ui_dispatcher()
{
    platform::make_dispatcher();
}
Q_COREAPP_STARTUP_FUNCTION(make_ui_dispatcher)
