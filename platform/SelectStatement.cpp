/*
 * Reads a SELECT statement in two passes: tokenize() splits the whole text, then parse() walks the
 * tokens from left to right with a single index. Text that cannot be split becomes a bad token
 * instead of an exception, and parse() refuses it on reaching it, so the error reported is the
 * first in reading order. The list closes with an end token that parse() does not step past, which
 * keeps its index in range.
 */
#include "SelectStatement.h"

#include "Exception.h"

#include <vector>

namespace platform {
namespace {

struct token {
    enum kind_t { word, bracketed, star, comma, semicolon, bad, end } kind;
    // For a bracketed name, the name without its brackets; for a bad token, a description of what
    // is wrong; empty at the end.
    QString text;
    qsizetype at;
};

// Positions are counted from 0 inside and from 1 in the message. "SELECT FROM t" fails at index 7
// and is reported at character 8, where a column name was expected and "FROM" found.
[[noreturn]] void fail(const QString& sql, qsizetype at, const QString& what)
{
    throw Exception(QStringLiteral("Syntax error in the SQL statement \"%1\" at character %2: %3. "
                                   "Only SELECT * or SELECT column, ... FROM table is supported.")
                        .arg(sql)
                        .arg(at + 1)
                        .arg(what));
}

bool is_name_char(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

std::vector<token> tokenize(const QString& sql)
{
    std::vector<token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'*') {
            out.push_back({token::star, QStringLiteral("*"), i++});
        } else if (c == u',') {
            out.push_back({token::comma, QStringLiteral(","), i++});
        } else if (c == u';') {
            out.push_back({token::semicolon, QStringLiteral(";"), i++});
        } else if (c == u'[') {
            const qsizetype close = sql.indexOf(u']', i + 1);
            if (close < 0) {
                out.push_back({token::bad, QStringLiteral("a name in brackets that is not closed"), i});
                // Without the closing bracket there is no telling where the name stops, so the
                // rest is not split; the end token is still added below.
                break;
            }
            // Whatever stands before the next ] belongs to the name, commas and outer spaces
            // included. Trimming serves only to detect a blank name.
            const QString name = sql.mid(i + 1, close - i - 1);
            if (name.trimmed().isEmpty())
                out.push_back({token::bad, QStringLiteral("an empty name in brackets"), i});
            else
                out.push_back({token::bracketed, name, i});
            i = close + 1;
        } else if (is_name_char(c)) {
            const qsizetype from = i;
            while (i < n && is_name_char(sql[i]))
                ++i;
            out.push_back({token::word, sql.mid(from, i - from), from});
        } else {
            out.push_back({token::bad, QStringLiteral("the unexpected character '%1'").arg(c), i++});
        }
    }
    out.push_back({token::end, QString(), n});
    return out;
}

// Only a bare word can be a keyword, so a column called from can still be selected by writing
// [from].
bool is_keyword(const token& t, const char* keyword)
{
    return t.kind == token::word && t.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

bool is_name(const token& t)
{
    return t.kind == token::bracketed
           || (t.kind == token::word && !is_keyword(t, "select") && !is_keyword(t, "from"));
}

QString describe(const token& t)
{
    if (t.kind == token::end)
        return QStringLiteral("the end of the statement");
    // The text of a bad token is already a description, so it goes in without quotes.
    if (t.kind == token::bad)
        return t.text;
    return QStringLiteral("\"%1\"").arg(t.text);
}

} // namespace

select_statement select_statement::parse(const QString& sql)
{
    const auto tokens = tokenize(sql);
    std::size_t k = 0;
    // Takes the name at the current position and moves past it, or throws and names what was
    // expected there.
    auto expect_name = [&](const char* what) {
        const token& t = tokens[k];
        if (!is_name(t))
            fail(sql, t.at, QStringLiteral("expected %1, found %2").arg(QLatin1String(what), describe(t)));
        ++k;
        return t.text;
    };

    select_statement s;
    if (!is_keyword(tokens[k], "select"))
        fail(sql, tokens[k].at, QStringLiteral("expected SELECT, found %1").arg(describe(tokens[k])));
    ++k;
    // A star stands alone: in "SELECT *, a FROM t" the comma is met where FROM is expected and is
    // refused.
    if (tokens[k].kind == token::star) {
        s.all_columns = true;
        ++k;
    } else {
        s.columns.push_back(expect_name("* or a column name"));
        while (tokens[k].kind == token::comma) {
            ++k;
            s.columns.push_back(expect_name("a column name"));
        }
    }
    if (!is_keyword(tokens[k], "from"))
        fail(sql, tokens[k].at, QStringLiteral("expected FROM, found %1").arg(describe(tokens[k])));
    ++k;
    s.table = expect_name("a table name");
    if (tokens[k].kind == token::semicolon)
        ++k;
    // A WHERE clause, a second table or a second semicolon ends up here.
    if (tokens[k].kind != token::end)
        fail(sql, tokens[k].at, QStringLiteral("unexpected %1 after the table name").arg(describe(tokens[k])));
    return s;
}

} // namespace platform
