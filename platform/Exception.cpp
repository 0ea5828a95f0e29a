/*
 * Message is kept as a QString, with a UTF-8 copy for what(). copied_ records the Message that
 * utf8_ was made from, so what() converts again when the two differ.
 */
#include "Exception.h"

#include <utility>

Exception::Exception(QString AMessage)
    : Message(std::move(AMessage)), copied_(Message), utf8_(Message.toStdString())
{
}

Exception::Exception(const Exception& AOther)
    : std::exception(AOther), Message(AOther.Message), copied_(Message), utf8_(Message.toStdString())
{
}

Exception& Exception::operator=(const Exception& AOther)
{
    if (this != &AOther) {
        // The conversion can throw, so it is done before anything is assigned; a failure leaves
        // this object as it was.
        const QString message = AOther.Message;
        std::string utf8 = message.toStdString();
        std::lock_guard lock(mutex_);
        Message = message;
        copied_ = message;
        utf8_ = std::move(utf8);
    }
    return *this;
}

const char* Exception::what() const noexcept
{
    try {
        std::lock_guard lock(mutex_);
        // Unchanged, the common case: nothing is written, so readers on
        // other threads keep the same text.
        if (copied_.size() != Message.size() || copied_ != Message) {
            // This ends the life of pointers returned by earlier what() calls.
            utf8_ = Message.toStdString();
            copied_ = Message;
        }
        return utf8_.c_str();
    } catch (...) {
        // An exception leaving a noexcept function would end the program, so a fixed text is
        // returned.
        return "(the message could not be converted)";
    }
}
