#pragma once

#include "EngineMessage.h"

#include <QString>

#include <exception>
#include <new>
#include <string>
#include <utility>

// The base class of the program's own exceptions. Message is what a person
// reads in the error box or in a worker's report; what() is its UTF-8 copy
// for code that only knows std::exception.
class Exception : public std::exception {
public:
    explicit Exception(QString AMessage);

    const char* what() const noexcept override;

    QString Message;

private:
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
