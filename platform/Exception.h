#pragma once

#include "EngineMessage.h"

#include <QString>

#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <utility>

// The base class of the program's own exceptions. Message is what a person
// reads in the error box or in a worker's report, and may be changed; what()
// is its UTF-8 copy for code that only knows std::exception, and follows it.
//
// One exception may be read from several threads at once (a worker's fatal
// exception is), so what() makes its copy under a lock and only when Message
// has changed since the last one; the pointer it returns stays valid until
// Message changes.
class Exception : public std::exception {
public:
    explicit Exception(QString AMessage);
    Exception(const Exception& AOther);
    Exception& operator=(const Exception& AOther);

    const char* what() const noexcept override;

    QString Message;

private:
    mutable std::mutex mutex_;
    mutable QString copied_;  // the Message that utf8_ was made from
    mutable std::string utf8_;
};

namespace platform {

// Runs work that calls the database engine, so that the engine's failures
// arrive as Exception, worded for the user (see engine_message). Exception
// passes as it is, and so does running out of memory, which is no database
// error.
template <class F>
decltype(auto) engine_call(F&& work)
{
    try {
        return std::forward<F>(work)();
    } catch (const Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const jet::error& e) {
        throw Exception(engine_message(e));
    } catch (const std::exception& e) {
        throw Exception(QString::fromUtf8(e.what()));
    }
}

} // namespace platform
