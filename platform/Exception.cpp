#include "Exception.h"

#include <utility>

Exception::Exception(QString AMessage)
    : Message(std::move(AMessage))
{
}

const char* Exception::what() const noexcept
{
    // Message is a public field and may have changed since construction, so
    // the copy is made on demand.
    try {
        utf8_ = Message.toStdString();
        return utf8_.c_str();
    } catch (...) {
        return "(the message could not be converted)";
    }
}
