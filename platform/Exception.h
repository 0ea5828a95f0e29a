#pragma once

#include <QString>

#include <exception>
#include <string>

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
