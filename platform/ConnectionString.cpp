/*
 * A connection string is split into pairs in one pass from left to right. parse keeps the original
 * text and, with each pair, the range it came from; value searches the pairs, and text_without
 * uses the ranges to cut some out. Malformed input ends in fail, which throws, so no partial
 * result is returned.
 */
#include "ConnectionString.h"

#include "Exception.h"

namespace platform {
namespace {

// at counts from 0, the message from 1.
[[noreturn]] void fail(const QString& text, qsizetype at, const QString& what)
{
    throw Exception(QStringLiteral("The connection string \"%1\" cannot be read at character %2: %3.")
                        .arg(text)
                        .arg(at + 1)
                        .arg(what));
}

bool is_space(QChar c) { return c.isSpace(); }

} // namespace

connection_string connection_string::parse(const QString& text)
{
    connection_string result;
    result.text_ = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && is_space(text[i]))
            ++i;
        if (i == n)
            break;
        if (text[i] == u';') {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < n && text[i] != u'=' && text[i] != u';')
            ++i;
        const QString name = text.mid(begin, i - begin).trimmed();
        if (i == n || text[i] == u';')
            fail(text, begin, QStringLiteral("\"%1\" has no value (expected name=value)").arg(name));
        if (name.isEmpty())
            fail(text, begin, QStringLiteral("a value without a name"));
        ++i;  // '='
        while (i < n && is_space(text[i]) && text[i] != u';')
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i];
            const qsizetype opened = i++;
            bool closed = false;
            while (i < n) {
                // In 'a''b' the second quote is followed by another, so one is added and both are
                // skipped, giving a'b. A quote followed by anything else closes the value.
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                fail(text, opened, QStringLiteral("the quoted value of \"%1\" is not closed").arg(name));
            while (i < n && is_space(text[i]))
                ++i;
            if (i < n && text[i] != u';')
                fail(text, i, QStringLiteral("unexpected text after the quoted value of \"%1\"").arg(name));
        } else {
            // An unquoted value runs to the next ';', so it may contain '=' and may be empty: "A="
            // is accepted.
            const qsizetype from = i;
            while (i < n && text[i] != u';')
                ++i;
            value = text.mid(from, i - from).trimmed();
        }
        if (i < n)
            ++i;  // ';'
        // The range includes the ';'. In "A=1;B=2" the first pair has 0 to 4 and the second 4 to
        // 7.
        result.pairs_.push_back({name, value, begin, i});
    }
    return result;
}

std::optional<QString> connection_string::value(const QString& name) const
{
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
        if (it->name.compare(name, Qt::CaseInsensitive) == 0)
            return it->value;
    return std::nullopt;
}

QString connection_string::text_without(const QString& name) const
{
    QString out;
    qsizetype copied = 0;
    for (const auto& p : pairs_) {
        if (p.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Pairs are in text order and do not overlap, so copied only moves forward. Taking B out
        // of "A=1;B=2;C=3" copies 0 to 4, then everything from 8, which gives "A=1;C=3".
        out += QStringView(text_).mid(copied, p.begin - copied);
        copied = p.end;
    }
    out += QStringView(text_).mid(copied);
    return out;
}

} // namespace platform
