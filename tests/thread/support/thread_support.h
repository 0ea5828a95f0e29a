#pragma once

#include "TThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace test_support {

// A thread whose body is given as a function, for the tests of TThread
// itself. Released on the UI thread, it lets a body that still synchronizes
// finish first, so that a failed check ends the test instead of hanging it.
class body_thread : public TThread {
public:
    explicit body_thread(std::function<void()> body) : TThread(true), body_(std::move(body)) {}
    ~body_thread() override;

    void Start()
    {
        // Set before the body can run: a FreeOnTerminate body releases the
        // object on its own thread and reads it there.
        const bool was_started = started_;
        started_ = true;
        try {
            TThread::Start();
        } catch (...) {
            started_ = was_started;
            throw;
        }
    }

protected:
    void Execute() override { body_(); }

private:
    std::function<void()> body_;
    bool started_ = false;
};

// Something of every kind a body or a handed-over procedure might throw.
struct odd_payload {
    int code;
};

inline void throw_kind(const QString& kind, const std::string& text)
{
    if (kind == "runtime_error")
        throw std::runtime_error(text);
    if (kind == "logic_error")
        throw std::logic_error(text);
    if (kind == "bad_alloc")
        throw std::bad_alloc();
    if (kind == "int")
        throw static_cast<int>(text.size());
    if (kind == "odd_payload")
        throw odd_payload{static_cast<int>(text.size())};
    throw std::invalid_argument("unknown kind " + kind.toStdString());
}

// "kind:what" for what the tests throw, so that a rethrown exception can be
// compared with the one thrown.
inline QString describe(std::exception_ptr e)
{
    if (!e)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("bad_alloc");
    } catch (const std::runtime_error& x) {
        return QStringLiteral("runtime_error:") + QString::fromUtf8(x.what());
    } catch (const std::logic_error& x) {
        return QStringLiteral("logic_error:") + QString::fromUtf8(x.what());
    } catch (int x) {
        return QStringLiteral("int:%1").arg(x);
    } catch (const odd_payload& x) {
        return QStringLiteral("odd_payload:%1").arg(x.code);
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Runs the event loop until pred holds or the time is up; true if it held.
inline bool spin_until(const std::function<bool()>& pred, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

inline body_thread::~body_thread()
{
    if (started_)
        spin_until([this] { return Finished(); }, 60000);
}

} // namespace test_support
