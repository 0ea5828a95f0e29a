#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace platform {

// One name=value pair as it appears in an OLE DB connection string.
struct connection_pair {
    QString name;   // trimmed, as written
    QString value;  // trimmed, quotes removed
    qsizetype begin = 0;  // where the pair starts in the text
    qsizetype end = 0;    // one past the pair and its ';', if any
};

// An OLE DB connection string: name=value pairs separated by ';'. Names are
// case-insensitive; spaces around names and values do not count; a value may
// be quoted with ' or " (then it may hold ';', and a doubled quote stands for
// one); empty pairs are allowed; of two pairs with the same name the later
// one wins.
class connection_string {
public:
    // Throws Exception saying what is wrong and where.
    static connection_string parse(const QString& text);

    const QString& text() const { return text_; }
    const std::vector<connection_pair>& pairs() const { return pairs_; }

    // The value of the last pair of that name.
    std::optional<QString> value(const QString& name) const;

    // The text with every pair of that name taken out, the rest as written.
    QString text_without(const QString& name) const;

private:
    QString text_;
    std::vector<connection_pair> pairs_;
};

} // namespace platform
