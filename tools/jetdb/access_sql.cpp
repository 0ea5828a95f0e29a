/*
 * Turns Access default values and validation rules into SQL text for SQLite, PostgreSQL or MySQL,
 * or into nothing when a part has no translation. Both entry points cut the expression into tokens
 * first. default_sql then matches the short token list by its length, while check_sql hands it to
 * rule_parser, a recursive-descent parser that builds the SQL as it reads. Each operand carries a
 * kind along with its SQL, and operands are compared only when their kinds agree. Failure travels
 * upward as an empty optional, so no half-translated condition gets out.
 */
#include "access_sql.h"

#include "jet/column_kinds.h"
#include "jet/names.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace jetdb {

namespace {

// The coarse classes that decide which values may be compared. A column of kind other takes part
// in no comparison, not even with another of its kind (see rule_parser::agree).
enum class kind { number, text, date, boolean, other };

kind rule_kind(jet::column_type t)
{
    using jet::column_type;
    // The switch has no default label, so that a compiler which warns about unhandled enumerators
    // can point at a new column type. The return after it serves a value that matches no case.
    switch (t) {
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    case column_type::big_int:
    case column_type::currency:
    case column_type::decimal:
    case column_type::single_float:
    case column_type::double_float: return kind::number;
    case column_type::text:
    case column_type::memo: return kind::text;
    case column_type::date_time: return kind::date;
    case column_type::boolean: return kind::boolean;
    case column_type::binary:
    case column_type::ole:
    case column_type::replication_id:
    case column_type::complex:
    case column_type::date_time_ext:
    case column_type::unknown: return kind::other;
    }
    return kind::other;
}

// The type defaults to end, and its text is empty for punctuation, end and bad.
struct token {
    enum type { string, number, date, name, word, op, open, close, comma, end, bad } type = end;
    std::string text;  // a string's or a name's content, a number's digits, a word, an operator
};

// Gives either a list that closes with an end token or a single bad token, so callers find a
// failure by looking at the first token alone. An empty or blank expression gives just end. For
// example, ">= .5" becomes the operator ">=", the number "0.5" and end.
std::vector<token> tokenize(std::string_view s)
{
    std::vector<token> out;
    std::size_t i = 0;
    // Tests the bounds itself, so the look-ahead to i + 1 below needs no check of its own. The
    // cast is needed because std::isdigit is undefined for a negative char, which a UTF-8 byte can
    // be.
    const auto is_digit = [&](std::size_t k) { return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        token t;
        // Either quote opens a string and only the same one closes it; the other is plain content.
        // A doubled quote stands for one, so 'it''s' yields it's. A string still open at the end
        // spoils the whole expression.
        if (c == '"' || c == '\'') {
            t.type = token::string;
            ++i;
            for (;;) {
                if (i >= s.size())
                    return {{token::bad, {}}};
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        t.text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (c == '#' || c == '[') {
            // Dates and bracketed names have no escape: the first closing character ends them, and
            // the content between is kept as it stands.
            const char close = c == '#' ? '#' : ']';
            const std::size_t e = s.find(close, i + 1);
            if (e == std::string_view::npos)
                return {{token::bad, {}}};
            t.type = c == '#' ? token::date : token::name;
            t.text = std::string(s.substr(i + 1, e - i - 1));
            i = e + 1;
        } else if (is_digit(i) || (c == '.' && is_digit(i + 1))) {
            t.type = token::number;
            while (is_digit(i))
                t.text += s[i++];
            if (i < s.size() && s[i] == '.') {
                t.text += s[i++];
                while (is_digit(i))
                    t.text += s[i++];
            }
            // An exponent needs at least one digit after its optional sign, or the whole
            // expression is refused. The letter is written as a capital E and the sign copied, so
            // "1e+5" becomes "1E+5".
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t k = i + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (!is_digit(k))
                    return {{token::bad, {}}};
                t.text += 'E';
                t.text += s.substr(i + 1, k - i - 1);
                i = k;
                while (is_digit(i))
                    t.text += s[i++];
            }
            // The SQL gets a digit on both sides of the point: ".5" becomes "0.5" and "5." becomes
            // "5.0".
            if (t.text.front() == '.')
                t.text.insert(0, "0");
            if (t.text.back() == '.')
                t.text += '0';
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t.type = token::word;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
                t.text += s[i++];
        } else if (c == '(' || c == ')' || c == ',') {
            t.type = c == '(' ? token::open : c == ')' ? token::close : token::comma;
            ++i;
        } else if (c == '<' || c == '>' || c == '=') {
            // Two-character operators are joined here only when nothing stands between their
            // characters; "> =" gives two operators, which the parser then refuses.
            t.type = token::op;
            t.text = c;
            ++i;
            if (i < s.size() && ((c == '<' && (s[i] == '>' || s[i] == '=')) || (c == '>' && s[i] == '=')))
                t.text += s[i++];
        } else if (c == '-' || c == '+') {
            t.type = token::op;
            t.text = c;
            ++i;
        } else {
            // A character that starts no token, such as & or *, refuses the whole expression
            // instead of being skipped, since skipping it would change the meaning.
            return {{token::bad, {}}};
        }
        out.push_back(std::move(t));
    }
    // rule_parser::peek relies on this last token: looking past the end keeps returning it.
    out.push_back({token::end, {}});
    return out;
}

bool leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// An Access date literal (#m/d/yyyy#, #yyyy-mm-dd#, a time after either or
// alone, with AM or PM) as "YYYY-MM-DD HH:MM:SS".
std::optional<std::string> parse_date(std::string_view s)
{
    // The starting values are Access's day zero, 1899-12-30, at midnight. A time alone keeps that
    // date, so "10:30" gives "1899-12-30 10:30:00", and a date alone keeps midnight.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0;
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < s.size() && s[i] == ' ')
            ++i;
    };
    // Reads up to max_digits digits and reports whether there was one. The limit of at most four
    // digits at each call also keeps v from overflowing. v is reset even when no digit follows.
    const auto num = [&](int& v, std::size_t max_digits) {
        std::size_t n = 0;
        v = 0;
        while (i < s.size() && n < max_digits && std::isdigit(static_cast<unsigned char>(s[i]))) {
            v = v * 10 + (s[i++] - '0');
            ++n;
        }
        return n > 0;
    };
    skip();
    int a = 0, b = 0, c = 0;
    // The first number may be a month, a year or an hour, which shows only at the character after
    // it. Without a date separator the position returns here and the number is read again as the
    // hour.
    const std::size_t start = i;
    bool has_date = false;
    if (num(a, 4) && i < s.size() && (s[i] == '/' || s[i] == '-')) {
        const char sep = s[i++];
        if (!num(b, 2) || i >= s.size() || s[i++] != sep || !num(c, 4))
            return std::nullopt;
        // The separator alone decides the order of the parts: "3/4/2020" is month 3, day 4, and
        // "2020-3-4" is the same day. Both separators must be alike.
        if (sep == '-') {
            y = a, mo = b, d = c;
        } else {
            mo = a, d = b, y = c;
        }
        has_date = true;
    } else {
        i = start;
    }
    skip();
    if (i < s.size()) {
        // Anything after the date must be a time with at least hours and minutes; the seconds stay
        // 0 when left out.
        if (!num(h, 2) || i >= s.size() || s[i++] != ':' || !num(mi, 2))
            return std::nullopt;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!num(se, 2))
                return std::nullopt;
        }
        skip();
        if (i + 2 <= s.size() && (jet::names_equal(s.substr(i, 2), "AM") || jet::names_equal(s.substr(i, 2), "PM"))) {
            if (h < 1 || h > 12)
                return std::nullopt;
            // The remainder brings 12 to 0 before the afternoon's 12 hours are added: 12 AM is 0,
            // 12 PM is 12 and 1 PM is 13.
            h = h % 12 + (jet::names_equal(s.substr(i, 2), "PM") ? 12 : 0);
            i += 2;
        }
        skip();
        if (i != s.size())
            return std::nullopt;
    } else if (!has_date) {
        return std::nullopt;
    }
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes days, which the short circuit guarantees. February
    // gets one day more in a leap year, as the bool adds 1. A two-digit year such as 20 falls
    // below 100 and is refused, so no century is guessed.
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] + (mo == 2 && leap(y)) || h > 23
        || mi > 59 || se > 59)
        return std::nullopt;
    // Room for any int, so that the compiler sees no truncation; the checks
    // above keep the text to 19 characters.
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
    return std::string(buf);
}

// SQL text ready to be put into a condition, already quoted or cast where needed, with the kind it
// compares as.
struct operand {
    std::string sql;
    kind k = kind::other;
};

std::string date_sql(const std::string& text, sql_dialect d)
{
    // SQLite has no timestamp type, so there the date is a plain text literal, compared as text;
    // the fixed-width form from parse_date makes that order the order of time.
    return d == sql_dialect::sqlite ? quote_literal(text, d) : "TIMESTAMP " + quote_literal(text, d);
}

std::string bool_sql(bool v, sql_dialect d)
{
    // PostgreSQL does not compare a boolean with an integer, so it needs the keyword; the other
    // two take 1 and 0.
    if (d == sql_dialect::postgres)
        return v ? "TRUE" : "FALSE";
    return v ? "1" : "0";
}

bool is_true_word(std::string_view w)
{
    return jet::names_equal(w, "True") || jet::names_equal(w, "Yes") || jet::names_equal(w, "On");
}
bool is_false_word(std::string_view w)
{
    return jet::names_equal(w, "False") || jet::names_equal(w, "No") || jet::names_equal(w, "Off");
}

// The grammar has one function a level, from the loosest binding to the tightest: Or, And, Not,
// then a single comparison. Each one reads from pos_ and leaves it after what it used. There is no
// going back: a failure abandons the whole parse, so an object serves for one call of parse(). The
// columns and self are not copied and must outlive it.
class rule_parser {
public:
    rule_parser(std::vector<token> tokens, const std::vector<rule_column>& columns, const rule_column* self,
                sql_dialect d)
        : t_(std::move(tokens)), columns_(columns), self_(self), d_(d)
    {
    }

    std::optional<std::string> parse()
    {
        // The test for an empty list comes first because peek() subtracts 1 from the size, which
        // would wrap at 0.
        if (t_.empty() || t_[0].type == token::bad)
            return std::nullopt;
        std::optional<std::string> e = disjunction();
        // Tokens left over, as in "> 0 5", mean that the rule was not understood as a whole, so
        // nothing is returned for it.
        if (!e || peek().type != token::end)
            return std::nullopt;
        return e;
    }

private:
    const token& peek(std::size_t ahead = 0) const
    {
        return t_[std::min(pos_ + ahead, t_.size() - 1)];
    }
    bool word(std::string_view w, std::size_t ahead = 0) const
    {
        return peek(ahead).type == token::word && jet::names_equal(peek(ahead).text, w);
    }

    std::optional<std::string> disjunction()
    {
        auto left = conjunction();
        while (left && word("Or")) {
            ++pos_;
            auto right = conjunction();
            if (!right)
                return std::nullopt;
            // Each join is put in parentheses and grows to the left, so "a Or b Or c" becomes ((a
            // OR b) OR c). The precedence found here then does not depend on the server's.
            left = "(" + *left + " OR " + *right + ")";
        }
        return left;
    }

    std::optional<std::string> conjunction()
    {
        auto left = negation();
        // The And inside a Between never gets here, because predicate() uses it up along with the
        // upper bound.
        while (left && word("And")) {
            ++pos_;
            auto right = negation();
            if (!right)
                return std::nullopt;
            left = "(" + *left + " AND " + *right + ")";
        }
        return left;
    }

    std::optional<std::string> negation()
    {
        // Not binds tighter than And. In a column's own rule, a Not right before Like, In or
        // Between is left for predicate(), which has the column to put in front and writes NOT
        // LIKE and so on.
        if (word("Not") && !(self_ && (word("Like", 1) || word("In", 1) || word("Between", 1)))) {
            ++pos_;
            auto e = negation();
            if (!e)
                return std::nullopt;
            return "(NOT " + *e + ")";
        }
        if (peek().type == token::open) {
            // A group, unless it is an operand's: no rule here does arithmetic.
            ++pos_;
            auto e = disjunction();
            if (!e || peek().type != token::close)
                return std::nullopt;
            ++pos_;
            // No parentheses are added, since each condition built below already comes in its own.
            return e;
        }
        return predicate();
    }

    // Tells whether a comparison begins without its left operand, as in "> 0" or "Not In (1, 2)".
    // Plus and minus do not count, as they can be a number's sign: "-1 < [a]" has its left
    // operand.
    bool starts_tail() const
    {
        return peek().type == token::op && peek().text != "-" && peek().text != "+"
            ? true
            : word("Between") || word("In") || word("Is") || word("Like")
                || (word("Not") && (word("Between", 1) || word("In", 1) || word("Like", 1)));
    }

    std::optional<std::string> predicate()
    {
        operand left;
        // A left operand may be missing only when there is a self column to stand in for it.
        if (starts_tail()) {
            if (!self_)
                return std::nullopt;
            left = column(*self_);
        } else {
            auto o = value();
            if (!o)
                return std::nullopt;
            left = *o;
        }
        // Checked here and not just in agree(), because the Is Null branch compares no second
        // operand.
        if (left.k == kind::other)
            return std::nullopt;
        // The reference stays good while pos_ moves on, since the token list does not change
        // during the parse; t.text is still read after the right operand has been taken.
        const token& t = peek();
        if (t.type == token::op) {
            ++pos_;
            auto right = value();
            if (!right || !agree(left, *right))
                return std::nullopt;
            return "(" + left.sql + " " + t.text + " " + right->sql + ")";
        }
        if (word("Is")) {
            ++pos_;
            bool negated = false;
            if (word("Not")) {
                negated = true;
                ++pos_;
            }
            if (!word("Null"))
                return std::nullopt;
            ++pos_;
            return "(" + left.sql + (negated ? " IS NOT NULL)" : " IS NULL)");
        }
        // This Not must be followed by Between, In or Like; otherwise none of the branches below
        // matches and the rule is refused.
        bool negated = false;
        if (word("Not")) {
            negated = true;
            ++pos_;
        }
        const std::string no = negated ? " NOT" : "";
        if (word("Between")) {
            ++pos_;
            auto low = value();
            // The bounds are read with value(), which stops before And, so the word is still here
            // to be checked. In "Between 1 And 5 And [b] = 2" this takes the first And and
            // conjunction() the second.
            if (!low || !word("And"))
                return std::nullopt;
            ++pos_;
            auto high = value();
            if (!high || !agree(left, *low) || !agree(left, *high))
                return std::nullopt;
            return "(" + left.sql + no + " BETWEEN " + low->sql + " AND " + high->sql + ")";
        }
        if (word("In")) {
            ++pos_;
            if (peek().type != token::open)
                return std::nullopt;
            ++pos_;
            std::string list;
            for (;;) {
                // A list must have an item: in "In ()" the closing parenthesis is no value, so the
                // rule is refused. Every item must be of the left operand's kind.
                auto v = value();
                if (!v || !agree(left, *v))
                    return std::nullopt;
                list += list.empty() ? v->sql : ", " + v->sql;
                if (peek().type == token::comma) {
                    ++pos_;
                    continue;
                }
                if (peek().type != token::close)
                    return std::nullopt;
                ++pos_;
                break;
            }
            return "(" + left.sql + no + " IN (" + list + "))";
        }
        if (word("Like")) {
            ++pos_;
            // Only a text operand and a pattern written as a literal will do, because the
            // wildcards have to be rewritten here: "a*b?" becomes "a%b_".
            if (left.k != kind::text || peek().type != token::string)
                return std::nullopt;
            std::string pattern;
            for (char c : peek().text) {
                // #, [ and ] have meanings SQL's LIKE has no way to say; %, _
                // and \ (LIKE's own escape in PostgreSQL and MySQL) would
                // need an escape that the dialects write apart.
                if (c == '#' || c == '[' || c == ']' || c == '%' || c == '_' || c == '\\')
                    return std::nullopt;
                pattern += c == '*' ? '%' : c == '?' ? '_' : c;
            }
            ++pos_;
            // Access compares without regard to case, as MySQL's and SQLite's
            // LIKE do; PostgreSQL's needs ILIKE.
            const std::string like = d_ == sql_dialect::postgres ? " ILIKE " : " LIKE ";
            return "(" + left.sql + no + like + quote_literal(pattern, d_) + ")";
        }
        // A value with no comparison after it, such as a Boolean column by itself, is not
        // translated.
        return std::nullopt;
    }

    static bool agree(const operand& a, const operand& b) { return a.k == b.k && a.k != kind::other; }

    // The cast makes 9.5 sort before 10; as text it would come after.
    operand column(const rule_column& c) const
    {
        // SQLite holds Currency and Decimal as text, which compares as text.
        if (d_ == sql_dialect::sqlite && (c.type == jet::column_type::currency || c.type == jet::column_type::decimal))
            return {"CAST(" + quote_name(c.name) + " AS REAL)", kind::number};
        return {quote_name(c.name), rule_kind(c.type)};
    }

    // Takes one token, or a sign and its number, as an operand. pos_ moves even when nothing is
    // returned, which does no harm as the caller then gives up.
    std::optional<operand> value()
    {
        const token t = peek();
        ++pos_;
        switch (t.type) {
        case token::string: return operand{quote_literal(t.text, d_), kind::text};
        case token::number: return operand{t.text, kind::number};
        case token::date: {
            const auto date = parse_date(t.text);
            if (!date)
                return std::nullopt;
            return operand{date_sql(*date, d_), kind::date};
        }
        // The name must be one of the given columns, and the SQL gets that column's own spelling,
        // not the rule's.
        case token::name:
            for (const rule_column& c : columns_)
                if (jet::names_equal(c.name, t.text))
                    return column(c);
            return std::nullopt;
        case token::word:
            if (is_true_word(t.text))
                return operand{bool_sql(true, d_), kind::boolean};
            if (is_false_word(t.text))
                return operand{bool_sql(false, d_), kind::boolean};
            return std::nullopt;
        case token::op:
            // A sign counts only right before a number. A plus is dropped, and a doubled sign as
            // in "--5" is refused.
            if ((t.text == "-" || t.text == "+") && peek().type == token::number) {
                const std::string digits = peek().text;
                ++pos_;
                return operand{(t.text == "-" ? "-" : "") + digits, kind::number};
            }
            return std::nullopt;
        case token::open:
        case token::close:
        case token::comma:
        case token::end:
        case token::bad: return std::nullopt;
        }
        return std::nullopt;
    }

    std::vector<token> t_;
    std::size_t pos_ = 0;
    const std::vector<rule_column>& columns_;
    const rule_column* self_;
    sql_dialect d_;
};

// Whether a number's text is one that a column of the type holds: a whole
// number within its range for the integer types.
bool fits_integer(const std::string& text, jet::column_type type)
{
    // By how the column stores a value: Byte is unsigned.
    std::int64_t low = 0, high = 0;
    switch (jet::kind_of(type).cell) {
    case jet::cell_kind::int8: low = 0, high = 255; break;
    case jet::cell_kind::int16: low = INT16_MIN, high = INT16_MAX; break;
    case jet::cell_kind::int32: low = INT32_MIN, high = INT32_MAX; break;
    case jet::cell_kind::int64: low = INT64_MIN, high = INT64_MAX; break;
    case jet::cell_kind::boolean:
    case jet::cell_kind::real32:
    case jet::cell_kind::real64:
    case jet::cell_kind::bytes:
    case jet::cell_kind::text:
    case jet::cell_kind::decimal:
    case jet::cell_kind::date_ext:
    case jet::cell_kind::long_text:
    case jet::cell_kind::long_binary:
    case jet::cell_kind::calc_boolean:  // no row's own kind
    case jet::cell_kind::calc_decimal: return true;
    }
    // Currency (int64) takes a fraction too.
    if (type == jet::column_type::currency)
        return true;
    // from_chars must use the whole text, so "1.0" and "1E3" are refused for an integer column, as
    // is a number too large for 64 bits. The sign is part of the text: for a Byte, 255 passes
    // while 256 and -1 do not.
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && v >= low && v <= high;
}

std::size_t utf8_chars(std::string_view s)
{
    std::size_t n = 0;
    // Counts the bytes that do not continue a character (10xxxxxx), so a two-byte letter counts
    // once.
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

std::optional<std::string> default_sql(std::string_view access, jet::column_type type, std::size_t text_chars,
                                       sql_dialect d)
{
    const std::vector<token> t = tokenize(access);
    // The sizes tested here and below include the end token: a literal makes 2 tokens, a signed
    // number 3 and a call without arguments 4.
    if (t.size() < 2 || t[0].type == token::bad)
        return std::nullopt;
    const kind k = rule_kind(type);
    // Now() and Date(), Access's clock in local time, to the second.
    if (t.size() == 4 && t[0].type == token::word && t[1].type == token::open && t[2].type == token::close) {
        if (k != kind::date)
            return std::nullopt;
        if (jet::names_equal(t[0].text, "Now"))
            return d == sql_dialect::postgres ? "LOCALTIMESTAMP(0)"
                : d == sql_dialect::mysql    ? "CURRENT_TIMESTAMP"
                                             : "(datetime('now', 'localtime'))";
        // SQLite takes an expression as a default only in parentheses, as MySQL does CURRENT_DATE.
        // The midnight added for SQLite gives the text the same shape as a date literal's.
        if (jet::names_equal(t[0].text, "Date"))
            return d == sql_dialect::postgres ? "CURRENT_DATE"
                : d == sql_dialect::mysql    ? "(CURRENT_DATE)"
                                             : "(date('now', 'localtime') || ' 00:00:00')";
        return std::nullopt;
    }
    std::string sign;
    std::size_t at = 0;
    if (t[0].type == token::op && (t[0].text == "-" || t[0].text == "+") && t.size() == 3) {
        sign = t[0].text == "-" ? "-" : "";
        at = 1;
    } else if (t.size() != 2) {
        return std::nullopt;
    }
    const token& v = t[at];
    switch (k) {
    case kind::number:
        if (v.type == token::number)
            return fits_integer(sign + v.text, type) ? std::optional<std::string>(sign + v.text) : std::nullopt;
        if (v.type == token::word && sign.empty() && (is_true_word(v.text) || is_false_word(v.text)))
            return is_true_word(v.text) ? "-1" : "0";  // Access's True is -1
        return std::nullopt;
    case kind::text: {
        // A single NUL character marks that there is no usable text, because an empty string is a
        // valid default and cannot serve as the mark. A number becomes text with its sign, so -5
        // gives '-5'.
        const std::string text = v.type == token::string && sign.empty() ? v.text
            : v.type == token::number                                    ? sign + v.text
                                                                         : std::string("\0", 1);
        if (text == std::string("\0", 1) || (type == jet::column_type::text && utf8_chars(text) > text_chars))
            return std::nullopt;
        return quote_literal(text, d);
    }
    case kind::boolean:
        if (v.type == token::word && sign.empty() && (is_true_word(v.text) || is_false_word(v.text)))
            return bool_sql(is_true_word(v.text), d);
        // Any number but zero is true, whatever its sign: -1 and 0.5 give true, 0 and 0.00 false.
        if (v.type == token::number) {
            bool zero = true;
            for (char c : v.text)
                if (c >= '1' && c <= '9')
                    zero = false;
            return bool_sql(!zero, d);
        }
        return std::nullopt;
    case kind::date:
        if (v.type == token::date && sign.empty())
            if (const auto date = parse_date(v.text))
                return date_sql(*date, d);
        return std::nullopt;
    case kind::other: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> check_sql(std::string_view access, const std::vector<rule_column>& columns,
                                     const rule_column* self, sql_dialect d)
{
    // The parser lives only for this expression, so columns and self need last no longer than the
    // call. A text that could not be cut into tokens arrives as the bad token, which parse()
    // refuses.
    return rule_parser(tokenize(access), columns, self, d).parse();
}

} // namespace jetdb
