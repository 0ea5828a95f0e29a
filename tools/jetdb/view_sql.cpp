/*
 * Turns saved Access queries into CREATE VIEW statements for SQLite, PostgreSQL or MySQL. A
 * query's text is cut into tokens, which one recursive-descent pass turns straight into target
 * SQL, with the wording that differs between servers taken from a view_dialect's templates. What
 * has no equivalent throws untranslatable; plan_views catches that and keeps the query with a
 * reason and no statement. plan_views also orders the entries so that a query follows those it
 * reads from, and keep_as_comment and guarded_views depend on that order. guarded_views writes the
 * plan out as script parts for the two servers.
 */
#include "view_sql.h"

#include "schema_sql.h"

#include "jet/names.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace jetdb {

namespace {

// The functions that every dialect writes alike.
constexpr function_template common_functions[] = {
    {"Left", 2, "left({1}, {2})"},
    {"Right", 2, "right({1}, {2})"},
    {"Mid", 2, "substr({1}, {2})"},
    {"Mid", 3, "substr({1}, {2}, {3})"},
    {"Len", 1, "length({1})"},
    {"UCase", 1, "upper({1})"},
    {"LCase", 1, "lower({1})"},
    {"Trim", 1, "trim({1})"},
    {"LTrim", 1, "ltrim({1})"},
    {"RTrim", 1, "rtrim({1})"},
    {"Round", 1, "round({1})"},
    {"Abs", 1, "abs({1})"},
    {"Nz", 1, "COALESCE({1}, '')"},
    {"Nz", 2, "COALESCE({1}, {2})"},
    {"IIf", 3, "CASE WHEN {1} THEN {2} ELSE {3} END"},
    {"IsNull", 1, "(({1}) IS NULL)"},
    {"Sum", 1, "sum({1})"},
    {"Count", 1, "count({1})"},
    {"Avg", 1, "avg({1})"},
    {"Min", 1, "min({1})"},
    {"Max", 1, "max({1})"},
};

// ---- the dialects: what differs -------------------------------------------

constexpr function_template sqlite_functions[] = {
    {"Left", 2, "substr({1}, 1, {2})"},
    {"Right", 2, "CASE WHEN ({2}) > 0 THEN substr({1}, -({2})) ELSE '' END"},
    {"InStr", 2, "instr({1}, {2})"},
    {"Year", 1, "CAST(strftime('%Y', {1}) AS INTEGER)"},
    {"Month", 1, "CAST(strftime('%m', {1}) AS INTEGER)"},
    {"Day", 1, "CAST(strftime('%d', {1}) AS INTEGER)"},
    {"Hour", 1, "CAST(strftime('%H', {1}) AS INTEGER)"},
    {"Minute", 1, "CAST(strftime('%M', {1}) AS INTEGER)"},
    {"Second", 1, "CAST(strftime('%S', {1}) AS INTEGER)"},
    {"Date", 0, "strftime('%Y-%m-%d 00:00:00', 'now', 'localtime')"},
    {"Now", 0, "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')"},
    {"Int", 1, "(CAST({1} AS INTEGER) - (({1}) < CAST({1} AS INTEGER)))"},
    {"Fix", 1, "CAST({1} AS INTEGER)"},
    {"Round", 2, "round({1}, {2})"},
    {"CStr", 1, "CAST({1} AS TEXT)"},
    {"CLng", 1, "CAST(round({1}) AS INTEGER)"},
    {"CInt", 1, "CAST(round({1}) AS INTEGER)"},
    {"CDbl", 1, "CAST({1} AS REAL)"},
};

// EXTRACT does not give an integer here, hence the casts. Int rounds down and Fix towards zero:
// -2.5 gives -3 and -2. The two-argument round exists for numeric, not for double precision, so
// Round casts first. CInt goes to smallint, where a value outside -32768 to 32767 is an error of
// the query and does not wrap.
constexpr function_template postgres_functions[] = {
    {"InStr", 2, "strpos({1}, {2})"},
    {"Year", 1, "CAST(EXTRACT(YEAR FROM {1}) AS integer)"},
    {"Month", 1, "CAST(EXTRACT(MONTH FROM {1}) AS integer)"},
    {"Day", 1, "CAST(EXTRACT(DAY FROM {1}) AS integer)"},
    {"Hour", 1, "CAST(EXTRACT(HOUR FROM {1}) AS integer)"},
    {"Minute", 1, "CAST(EXTRACT(MINUTE FROM {1}) AS integer)"},
    {"Second", 1, "CAST(EXTRACT(SECOND FROM {1}) AS integer)"},
    {"Date", 0, "CAST(CURRENT_DATE AS timestamp)"},
    {"Now", 0, "LOCALTIMESTAMP(0)"},
    {"Int", 1, "floor({1})"},
    {"Fix", 1, "trunc({1})"},
    {"Round", 2, "round(CAST({1} AS numeric), {2})"},
    {"CStr", 1, "CAST({1} AS text)"},
    {"CLng", 1, "CAST(round({1}) AS integer)"},
    {"CInt", 1, "CAST(round({1}) AS smallint)"},
    {"CDbl", 1, "CAST({1} AS double precision)"},
};

// Len stands here as well as in the common table because find_function looks in the dialect's
// table first. LOCATE takes the text to look for first, so InStr's arguments change places:
// InStr("abc", "b") becomes LOCATE('b', 'abc'), which is 2.
constexpr function_template mysql_functions[] = {
    {"Len", 1, "CHAR_LENGTH({1})"},  // LENGTH counts bytes
    {"InStr", 2, "LOCATE({2}, {1})"},
    {"Year", 1, "YEAR({1})"},
    {"Month", 1, "MONTH({1})"},
    {"Day", 1, "DAY({1})"},
    {"Hour", 1, "HOUR({1})"},
    {"Minute", 1, "MINUTE({1})"},
    {"Second", 1, "SECOND({1})"},
    {"Date", 0, "CAST(CURDATE() AS DATETIME)"},
    {"Now", 0, "NOW()"},
    {"Int", 1, "FLOOR({1})"},
    {"Fix", 1, "TRUNCATE({1}, 0)"},
    {"Round", 2, "ROUND({1}, {2})"},
    {"CStr", 1, "CAST({1} AS CHAR)"},
    {"CLng", 1, "CAST(ROUND({1}) AS SIGNED)"},
    {"CInt", 1, "CAST(ROUND({1}) AS SIGNED)"},
    {"CDbl", 1, "CAST({1} AS DOUBLE)"},
};

// Names go in double quotes and strings in single ones, inner quotes
// doubled, in every dialect: MySQL in the ANSI_QUOTES and
// NO_BACKSLASH_ESCAPES modes that jetdb's scripts set. Dates are text in
// SQLite, as jetdb writes them: YYYY-MM-DD HH:MM:SS.
const view_dialect sqlite_dialect{
    "SQLite", "(COALESCE({1}, '') || COALESCE({2}, ''))", "1", "0", "LIKE", "'{1}'",
    "(CAST({1} AS REAL) / {2})", "(CAST({1} AS INTEGER) / CAST({2} AS INTEGER))", "({1} % {2})", "pow({1}, {2})", sqlite_functions,
    "strftime('{f}', {1})", "%Y", "%y", "%m", "%d", "%H", "%M", "%S", "printf('%.{d}f', {1})"};

// The values go to view_dialect's fields by position, so a field added or moved there must be
// added or moved in each dialect here. concat treats NULL as empty text, as Access's & does, where
// || would make the whole result NULL. ILIKE is used because LIKE minds case in PostgreSQL. The
// cast in the division keeps 1 / 2 from being cut to 0.
const view_dialect postgres_dialect{
    "PostgreSQL", "concat({1}, {2})", "TRUE", "FALSE", "ILIKE", "TIMESTAMP '{1}'",
    "(CAST({1} AS double precision) / {2})", "(trunc({1}) / trunc({2}))", "mod({1}, {2})", "power({1}, {2})", postgres_functions,
    "to_char({1}, '{f}')", "YYYY", "YY", "MM", "DD", "HH24", "MI", "SS",
    "CAST(round(CAST({1} AS numeric), {d}) AS text)"};

// CONCAT_WS skips NULL arguments, where CONCAT would return NULL for the whole. A plain / already
// gives a fraction in MySQL, so no cast is needed. Minutes are %i, since %M is the month's name.
// The cast to DECIMAL rounds to the decimals asked for and keeps trailing zeros; 65 is the most
// digits that type can have.
const view_dialect mysql_dialect{
    "MySQL", "CONCAT_WS('', {1}, {2})", "TRUE", "FALSE", "LIKE", "TIMESTAMP '{1}'",
    "({1} / {2})", "({1} DIV {2})", "MOD({1}, {2})", "POWER({1}, {2})", mysql_functions,
    "DATE_FORMAT({1}, '{f}')", "%Y", "%y", "%m", "%d", "%H", "%i", "%s",
    "CAST(CAST({1} AS DECIMAL(65, {d})) AS CHAR)"};

// ---- Access SQL as tokens -------------------------------------------------

enum class tok { end, word, name, string, number, date, symbol };

// A word and a bracketed name are kept apart because only words are tested against keywords:
// [Order] is always a name, while Order may begin a clause.
struct token {
    tok kind = tok::end;
    // For a date, the text between the # signs, not yet checked; for a number, its digits as
    // written.
    std::string text;  // a word or name without brackets, a string without quotes, a symbol
};

// Bytes from 0x80 up count as letters, so a name in UTF-8 stays in one piece, whatever the locale.
// The parameter is unsigned for that test: a negative char would fail it. Digits are included, yet
// no word starts with one, since tokenize tries a number first.
bool word_char(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Cuts the text into tokens and closes the list with one of kind end. peek and take depend on that
// last token, so the list is never empty. Throws untranslatable when a quote, bracket or date is
// left open or a character belongs to no token.
std::vector<token> tokenize(std::string_view s)
{
    std::vector<token> out;
    std::size_t i = 0;
    const auto fail = [](const std::string& why) -> void { throw untranslatable(why); };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
            ++i;
        } else if (c == '[') {
            // The name runs to the first closing bracket, with spaces, quotes and keywords inside
            // it taken as they are.
            const auto close = s.find(']', i + 1);
            if (close == std::string_view::npos)
                fail("a name in brackets does not end");
            out.push_back({tok::name, std::string(s.substr(i + 1, close - i - 1))});
            i = close + 1;
        } else if (c == '"' || c == '\'') {
            std::string text;
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= s.size())
                    fail("a string does not end");
                // A doubled quote stands for one quote in the text, and a single one ends the
                // string: "a""b" gives a"b. The j++ here and the loop's own ++j together step over
                // both quotes. The other kind of quote is ordinary text.
                if (s[j] == static_cast<char>(c)) {
                    if (j + 1 < s.size() && s[j + 1] == static_cast<char>(c)) {
                        text += s[j++];
                        continue;
                    }
                    break;
                }
                text += s[j];
            }
            out.push_back({tok::string, std::move(text)});
            i = j + 1;
        } else if (c == '#') {
            // The content is taken whole and read later by date_literal, so a malformed date is
            // reported there. A # inside a string never gets here, as the string's branch has
            // already consumed it.
            const auto close = s.find('#', i + 1);
            if (close == std::string_view::npos)
                fail("a date does not end");
            out.push_back({tok::date, std::string(s.substr(i + 1, close - i - 1))});
            i = close + 1;
        } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            std::size_t j = i;
            // A dot reaches this branch only with a digit behind it, as in .5; the dot of t.x
            // stays a symbol.
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.'))
                ++j;
            // The exponent is taken only if a digit follows it, after an optional sign. 1.5E-3 is
            // one number, but 2e is the number 2 and then the word e.
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
                    j = k;
                    while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                        ++j;
                }
            }
            out.push_back({tok::number, std::string(s.substr(i, j - i))});
            i = j;
        } else if (word_char(c)) {
            std::size_t j = i;
            while (j < s.size() && word_char(static_cast<unsigned char>(s[j])))
                ++j;
            if (j < s.size() && s[j] == '$')  // Left$, Mid$: the text-only forms
                ++j;
            out.push_back({tok::word, std::string(s.substr(i, j - i))});
            i = j;
        } else {
            // The two-character operators are tried against the text before the single character
            // is accepted; otherwise <= would arrive as < and =, and the parser would look for an
            // operand between them.
            static constexpr std::array<std::string_view, 3> pairs{"<>", "<=", ">="};
            std::string sym(1, static_cast<char>(c));
            for (const auto p : pairs)
                if (s.substr(i, 2) == p)
                    sym = p;
            // The first character alone is tested, which is enough because each pair starts with
            // one from this list. Some symbols, such as !, are let through so that the parser can
            // refuse them with a message that says what they mean.
            if (std::string_view("(),.;*+-/\\^&=<>!").find(static_cast<char>(c)) == std::string_view::npos)
                fail("the character '" + sym + "' is not Access SQL");
            out.push_back({tok::symbol, sym});
            i += sym.size();
        }
    }
    // A default token has kind end.
    out.push_back({});
    return out;
}

// Names in brackets and strings never match, whatever their text, so [Union] or "AND" cannot be
// mistaken for syntax.
bool is_word(const token& t, std::string_view w)
{
    return t.kind == tok::word && jet::names_equal(t.text, w);
}

bool is_symbol(const token& t, std::string_view s)
{
    return t.kind == tok::symbol && t.text == s;
}

// Puts args into the places {1} to {9}: "instr({1}, {2})" with a and b gives instr(a, b). The
// pattern is read once and what is put in is not searched again, so a {2} inside an argument stays
// as it is. A place without an argument becomes empty. {d} and {f} are copied unchanged, for
// format to fill afterwards.
std::string fill(std::string_view pattern, const std::vector<std::string>& args)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '1'
            && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            out += n < args.size() ? args[n] : std::string();
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The search goes on behind the text just put in, so the loop ends even if with contains what.
// what must not be empty.
std::string replace_all(std::string s, std::string_view what, std::string_view with)
{
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// ---- Access SQL to the dialect --------------------------------------------

// Access's precedence, lowest first.
enum prec { p_none, p_imp, p_eqv, p_xor, p_or, p_and, p_not, p_compare, p_concat, p_add, p_mod, p_intdiv, p_mul,
            p_unary, p_power };

// Reads the tokens with one cursor, at_, and builds no tree: each method consumes its part of the
// grammar and returns the finished target text. Methods must therefore be called in the order of
// the source text, and a piece that belongs elsewhere in the output, such as LIMIT, is held as a
// string until its turn. An object is good for one run.
class translator {
public:
    // Tokenizing may already throw untranslatable. The tokens own their text, so sql need not
    // outlive the call, but d is kept by reference and must.
    translator(std::string_view sql, const view_dialect& d) : t_(tokenize(sql)), d_(d) {}

    translated_select run()
    {
        translated_select out;
        out.sql = statement();
        while (is_symbol(peek(), ";"))
            ++at_;
        // Whatever the grammar did not consume is an error. Without this check, a clause that no
        // method knows would be dropped silently and the view would give other rows than the
        // query.
        if (peek().kind != tok::end)
            fail("unexpected " + describe(peek()));
        out.sources = std::move(sources_);
        return out;
    }

private:
    // Being noreturn, it can end a switch case or a function that returns a value without a return
    // after it.
    [[noreturn]] static void fail(const std::string& why) { throw untranslatable(why); }

    const token& peek(std::size_t ahead = 0) const
    {
        // Beyond the end this gives the end token again, so callers may look ahead without
        // checking the length.
        return t_[std::min(at_ + ahead, t_.size() - 1)];
    }
    // The cursor may run past the end, which the clamp makes harmless. The reference stays valid
    // while parsing goes on, because t_ does not change after construction; primary and
    // word_operator rely on this.
    const token& take() { return t_[std::min(at_++, t_.size() - 1)]; }
    bool accept_word(std::string_view w)
    {
        if (!is_word(peek(), w))
            return false;
        ++at_;
        return true;
    }
    bool accept_symbol(std::string_view s)
    {
        if (!is_symbol(peek(), s))
            return false;
        ++at_;
        return true;
    }
    void expect_symbol(std::string_view s)
    {
        if (!accept_symbol(s))
            fail("expected '" + std::string(s) + "' instead of " + describe(peek()));
    }
    static std::string describe(const token& t)
    {
        switch (t.kind) {
        case tok::end: return "the end";
        case tok::name: return "[" + t.text + "]";
        case tok::string: return "\"" + t.text + "\"";
        case tok::date: return "#" + t.text + "#";
        default: return "'" + t.text + "'";
        }
    }

    static std::string quoted(std::string_view name) { return quote_name(name); }

    // format compares an argument's translation with this function's result, so string tokens
    // outside LIKE patterns must keep going through it.
    static std::string string_literal(std::string_view text) { return quote_literal(text, sql_dialect::sqlite); }

    // A LIKE pattern: Access's * and ? become % and _; its own % and _
    // are escaped. Character lists and # (a digit) have no equivalent.
    std::string like_pattern(std::string_view text)
    {
        std::string out;
        for (const char c : text) {
            switch (c) {
            case '*': out += '%'; break;
            case '?': out += '_'; break;
            case '%':
            case '_':
            case '\\':
                // The flag makes word_operator add an ESCAPE clause, which SQLite needs because
                // its LIKE has no escape character by default. The pattern "50%*" becomes 50\%%: a
                // literal percent sign, then anything.
                out += '\\';
                out += c;
                like_escaped_ = true;
                break;
            case '#': fail("a LIKE pattern with # (any digit)");
            case '[': fail("a LIKE pattern with a character list [...]");
            default: out += c;
            }
        }
        return string_literal(out);
    }

    std::string date_literal(const std::string& text) const
    {
        int a = 0, b = 0, c = 0, h = 0, m = 0, s = 0;
        char sep1 = 0, sep2 = 0;
        int used = 0;
        int year = 0, month = 0, day = 0;
        // All five parts must be read and both separators be the same, so a time without a date is
        // refused. %n stores how many characters were used, which is where the time, if there is
        // one, begins.
        if (std::sscanf(text.c_str(), "%d%c%d%c%d%n", &a, &sep1, &b, &sep2, &c, &used) == 5 && sep1 == sep2
            && (sep1 == '/' || sep1 == '-')) {
            // No month or day exceeds 31, so a larger first number can only be a year: 2024-3-5 is
            // 5 March, and so is 3/5/2024.
            if (a > 31) {  // ISO: year first
                year = a, month = b, day = c;
            } else {  // Access's own: month/day/year
                month = a, day = b, year = c;
            }
        } else {
            fail("the date #" + text + "# is not in a form this translation reads");
        }
        std::string rest = text.substr(static_cast<std::size_t>(used));
        const auto first = rest.find_first_not_of(' ');
        rest = first == std::string::npos ? std::string() : rest.substr(first);
        if (!rest.empty()) {
            int n = 0;
            char ampm[3] = {};
            // Seconds are optional. For "3:15 PM" this call reads two numbers and stops before
            // reaching %n, so n is still 0; the second call reads the shorter form again to learn
            // where the time ends.
            const int got = std::sscanf(rest.c_str(), "%d:%d:%d%n", &h, &m, &s, &n);
            if (got < 2)
                fail("the date #" + text + "# is not in a form this translation reads");
            if (got == 2) {
                s = 0;
                std::sscanf(rest.c_str(), "%d:%d%n", &h, &m, &n);
            }
            // Twelve o'clock counts as hour 0 before PM adds twelve: 12:30 AM is 00:30, 12:30 PM
            // is 12:30 and 3:15 PM is 15:15. 13:00 PM comes to 25 and is refused by the range
            // check below.
            if (std::sscanf(rest.c_str() + n, " %2[APMapm]", ampm) == 1) {
                const bool pm = ampm[0] == 'P' || ampm[0] == 'p';
                if (h == 12)
                    h = 0;
                if (pm)
                    h += 12;
            }
        }
        // Years of two digits fall between 1930 and 2029: 29 becomes 2029 and 30 becomes 1930.
        if (year < 100)
            year += year < 30 ? 2000 : 1900;
        if (month < 1 || month > 12 || day < 1 || day > 31 || h > 23 || m > 59 || s > 59)
            fail("the date #" + text + "# is not a date");
        char buf[96];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, h, m, s);
        return fill(d_.date_literal, {buf});
    }

    // ---- statements

    std::string statement()
    {
        // One level for each statement, so subqueries count towards the depth limit along with
        // expressions.
        const nesting level(*this);
        std::string out = select();
        while (is_word(peek(), "UNION")) {
            ++at_;
            out += accept_word("ALL") ? " UNION ALL " : " UNION ";
            if (is_symbol(peek(), "(")) {
                ++at_;
                out += "SELECT * FROM (" + statement() + ")";
                expect_symbol(")");
            } else {
                out += select();
            }
        }
        // An ORDER BY still unread here comes after the last SELECT of a union and so orders the
        // whole result.
        if (is_word(peek(), "ORDER"))
            out += order_by();
        return out;
    }

    std::string select()
    {
        if (is_word(peek(), "TABLE"))
            fail("TABLE in a union");
        if (!accept_word("SELECT"))
            fail("expected SELECT instead of " + describe(peek()));
        std::string out = "SELECT ";
        if (accept_word("DISTINCT"))
            out += "DISTINCT ";
        // DISTINCTROW leaves out rows whose source rows are the same: a
        // table's rows are distinct already.
        accept_word("DISTINCTROW");
        accept_word("ALL");
        std::string limit;
        if (accept_word("TOP")) {
            const token& n = take();
            if (n.kind != tok::number)
                fail("TOP without a number");
            if (is_word(peek(), "PERCENT"))
                fail("TOP n PERCENT");
            // Access writes the row count in front of the columns and the three dialects at the
            // end, so the clause is kept until the rest has been read.
            limit = " LIMIT " + n.text;
        }
        out += list([&] { return select_item(); });
        if (is_word(peek(), "INTO"))
            fail("SELECT ... INTO makes a table");
        if (accept_word("FROM"))
            out += " FROM " + list([&] { return from_item(); });
        if (accept_word("WHERE"))
            out += " WHERE " + expression(p_none);
        if (accept_word("GROUP")) {
            if (!accept_word("BY"))
                fail("GROUP without BY");
            out += " GROUP BY " + list([&] { return expression(p_none); });
        }
        if (accept_word("HAVING"))
            out += " HAVING " + expression(p_none);
        // With TOP, the ordering decides which rows remain, so it is read here to stand before
        // LIMIT: SELECT TOP 5 a FROM t ORDER BY a gives SELECT "a" FROM "t" ORDER BY "a" LIMIT 5.
        // Without TOP it is left for statement, which puts it after the last part of a union.
        if (is_word(peek(), "ORDER") && !limit.empty())
            out += order_by();
        if (accept_word("WITH")) {
            if (!accept_word("OWNERACCESS") || !accept_word("OPTION"))
                fail("WITH that is not WITH OWNERACCESS OPTION");
        }
        return out + limit;
    }

    std::string order_by()
    {
        // The callers have already seen ORDER under the cursor, so it is skipped without a test.
        ++at_;
        if (!accept_word("BY"))
            fail("ORDER without BY");
        return " ORDER BY " + list([&] {
                   std::string item = expression(p_none);
                   if (accept_word("DESC"))
                       item += " DESC";
                   else if (accept_word("ASC"))
                       item += " ASC";
                   return item;
               });
    }

    template <typename Item>
    std::string list(Item item)
    {
        // At least one item is required; an empty list fails inside item, which finds no operand
        // or name.
        std::string out = item();
        while (accept_symbol(","))
            out += ", " + item();
        return out;
    }

    std::string alias_name()
    {
        const token& t = take();
        if (t.kind != tok::name && t.kind != tok::word)
            fail("expected a name instead of " + describe(t));
        return quoted(t.text);
    }

    std::string select_item()
    {
        // A lone star is caught here because expression would refuse it as an operator without a
        // left side. The form t.* is read by primary.
        if (accept_symbol("*"))
            return "*";
        std::string out = expression(p_none);
        if (accept_word("AS"))
            out += " AS " + alias_name();
        return out;
    }

    std::string from_item()
    {
        const nesting level(*this);
        // Joins are written from left to right as they are read, and parentheses in the source are
        // kept by table_primary, so the nesting that Access writes around several joins survives.
        std::string out = table_primary();
        for (;;) {
            std::string kind;
            if (accept_word("INNER"))
                kind = "INNER JOIN";
            else if (accept_word("LEFT"))
                kind = "LEFT JOIN";
            else if (accept_word("RIGHT"))
                kind = "RIGHT JOIN";
            else
                break;
            accept_word("OUTER");
            if (!accept_word("JOIN"))
                fail("expected JOIN instead of " + describe(peek()));
            out += " " + kind + " " + table_primary();
            if (!accept_word("ON"))
                fail("a join without ON");
            // The condition ends by itself before the next join: INNER, LEFT and RIGHT are no
            // binary operators, so expression stops there and the loop goes on with them.
            out += " ON " + expression(p_none);
        }
        return out;
    }

    std::string table_primary()
    {
        std::string out;
        if (accept_symbol("(")) {
            if (is_word(peek(), "SELECT"))
                out = "(" + statement() + ")";
            else
                out = "(" + from_item() + ")";
            expect_symbol(")");
        } else {
            const token& t = take();
            if (t.kind != tok::name && t.kind != tok::word)
                fail("expected a table instead of " + describe(t));
            std::string name = t.text;
            if (accept_symbol(".")) {
                const token& u = take();
                if (u.kind != tok::name && u.kind != tok::word)
                    fail("expected a table instead of " + describe(u));
                // A dotted table name is refused in every case; the second part is read just to
                // name it in the message.
                fail("the table " + name + "." + u.text + " of another database");
            }
            // Kept as written, without quotes, because plan_views compares it with the names of
            // queries. Subqueries add theirs here as well, and a table used twice is listed twice.
            sources_.push_back(name);
            out = quoted(name);
            if (is_word(peek(), "IN"))
                fail("a table of another database (IN)");
        }
        if (accept_word("AS"))
            out += " AS " + alias_name();
        else if (peek().kind == tok::name || (peek().kind == tok::word && !keyword(peek())))
            out += " AS " + alias_name();
        return out;
    }

    // The words that cannot be a bare alias or column. FULL and CROSS are here although from_item
    // knows no such joins: they then remain unread and are reported, where otherwise they would
    // pass as aliases. The array's size has to change with the list.
    static bool keyword(const token& t)
    {
        static constexpr std::array<std::string_view, 18> words{
            "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INNER", "LEFT", "RIGHT", "JOIN",
            "ON",    "AS",    "WITH",   "FROM",  "INTO",  "OUTER", "SELECT", "FULL", "CROSS"};
        for (const auto w : words)
            if (is_word(t, w))
                return true;
        return false;
    }

    // ---- expressions

    // The binary operator at the cursor, and its precedence; p_none if none.
    prec binary_prec() const
    {
        const token& t = peek();
        if (t.kind == tok::symbol) {
            const std::string& s = t.text;
            if (s == "=" || s == "<>" || s == "<" || s == ">" || s == "<=" || s == ">=")
                return p_compare;
            if (s == "&")
                return p_concat;
            if (s == "+" || s == "-")
                return p_add;
            if (s == "\\")
                return p_intdiv;
            if (s == "*" || s == "/")
                return p_mul;
            if (s == "^")
                return p_power;
            // A comma, a closing parenthesis or a semicolon lands here and so ends the expression.
            return p_none;
        }
        if (t.kind != tok::word)
            return p_none;
        if (is_word(t, "OR"))
            return p_or;
        if (is_word(t, "AND"))
            return p_and;
        if (is_word(t, "XOR"))
            return p_xor;
        if (is_word(t, "EQV"))
            return p_eqv;
        if (is_word(t, "IMP"))
            return p_imp;
        if (is_word(t, "MOD"))
            return p_mod;
        if (is_word(t, "LIKE") || is_word(t, "IS") || is_word(t, "IN") || is_word(t, "BETWEEN"))
            return p_compare;
        // After an operand, NOT belongs to the operator behind it, as in a NOT LIKE b. The look
        // ahead leaves the cursor alone; word_operator takes both words.
        if (is_word(t, "NOT")
            && (is_word(peek(1), "LIKE") || is_word(peek(1), "IN") || is_word(peek(1), "BETWEEN")))
            return p_compare;
        return p_none;
    }

    // Each nesting (parentheses, subqueries, operands) goes one level
    // deeper; the text is the file's, so the depth is bounded.
    struct nesting {
        explicit nesting(translator& t) : t_(t)
        {
            // If this throws, the destructor does not run and depth_ stays raised, which does not
            // matter because the exception ends the whole translation.
            if (++t_.depth_ > max_depth)
                fail("the SQL is nested too deeply");
        }
        ~nesting() { --t_.depth_; }
        nesting(const nesting&) = delete;
        nesting& operator=(const nesting&) = delete;
        translator& t_;
    };
    // A parenthesis costs two levels, one in expression and one in unary. Around a value in the
    // outermost select list, which is itself at level 3, 98 nested parentheses reach 199 and pass,
    // while 99 would need 201 and are refused. Long chains such as a + b + c cost nothing extra,
    // since each operand returns before the next is read.
    static constexpr int max_depth = 200;

    // Precedence climbing: reads an operand, then takes operators for as long as they bind more
    // tightly than min. In 1 + 2 * 3 the right side of + is read with min p_add, so it takes the *
    // with it. In a - b - c the right side stops at the second minus, and the loop then subtracts
    // c from a - b. Pass p_none to read a whole expression.
    std::string expression(prec min)
    {
        const nesting level(*this);
        std::string left = unary();
        for (;;) {
            const prec p = binary_prec();
            if (p == p_none || p <= min)
                return left;
            const token op = take();
            if (op.kind == tok::word) {
                left = word_operator(op, left, p);
                continue;
            }
            // ^ binds to the right; the rest to the left.
            const std::string right = expression(p == p_power ? static_cast<prec>(p - 1) : p);
            // Operators that the dialects write differently go through a template; comparisons, +,
            // - and * are spelled alike and are copied.
            const std::string& s = op.text;
            if (s == "&")
                left = fill(d_.concat, {left, right});
            else if (s == "\\")
                left = fill(d_.integer_divide, {left, right});
            else if (s == "/")
                left = fill(d_.divide, {left, right});
            else if (s == "^")
                left = fill(d_.power, {left, right});
            else
                left += " " + s + " " + right;
        }
    }

    // Called with op already consumed; left is the finished text before it. op is the caller's
    // copy, while what may point into t_.
    std::string word_operator(const token& op, const std::string& left, prec p)
    {
        // These have a precedence so that they are recognised as operators and refused by name,
        // not reported as stray words.
        if (is_word(op, "XOR") || is_word(op, "EQV") || is_word(op, "IMP"))
            fail("the operator " + op.text);
        if (is_word(op, "OR") || is_word(op, "AND"))
            return left + " " + (is_word(op, "OR") ? "OR" : "AND") + " " + expression(p);
        if (is_word(op, "MOD"))
            return fill(d_.modulo, {left, expression(p)});
        if (is_word(op, "IS")) {
            const bool negated = accept_word("NOT");
            if (!accept_word("NULL"))
                fail("IS without NULL");
            return left + (negated ? " IS NOT NULL" : " IS NULL");
        }
        bool negated = false;
        const token* what = &op;
        if (is_word(op, "NOT")) {
            negated = true;
            what = &take();
        }
        const std::string not_ = negated ? " NOT" : "";
        if (is_word(*what, "LIKE")) {
            // While in_like_ is above zero, primary turns string literals into patterns, so the
            // pieces of "*" & [x] & "*" are converted as well as a single literal. The flag is
            // cleared first so that ESCAPE is added for this pattern's own escapes and not for
            // those of an earlier one.
            like_escaped_ = false;
            ++in_like_;
            const std::string pattern = expression(p);
            --in_like_;
            std::string out = left + not_ + " " + std::string(d_.like) + " " + pattern;
            if (like_escaped_)
                out += " ESCAPE " + string_literal("\\");
            return out;
        }
        if (is_word(*what, "BETWEEN")) {
            // AND binds less tightly than p_compare, so the lower bound stops in front of it and
            // the word is left for the check below. The upper bound stops the same way: in x
            // BETWEEN 1 AND 5 AND y, the second AND is a logical one again.
            const std::string low = expression(p_compare);
            if (!accept_word("AND"))
                fail("BETWEEN without AND");
            return left + not_ + " BETWEEN " + low + " AND " + expression(p_compare);
        }
        // IN (list) or IN (SELECT ...)
        expect_symbol("(");
        // An empty list is refused, since the first item finds a closing parenthesis where an
        // operand should be.
        std::string inner = is_word(peek(), "SELECT") ? statement() : list([&] { return expression(p_none); });
        expect_symbol(")");
        return left + not_ + " IN (" + inner + ")";
    }

    std::string unary()
    {
        const nesting level(*this);
        // p_not lies between AND and the comparisons, so NOT a = b AND c negates the comparison a
        // = b and leaves AND c to the caller.
        if (accept_word("NOT"))
            return "NOT " + expression(p_not);
        if (accept_symbol("-"))
            return "-" + expression(p_unary);
        if (accept_symbol("+"))
            return expression(p_unary);
        return primary();
    }

    std::string primary()
    {
        const token& t = take();
        switch (t.kind) {
        case tok::number: return t.text;
        case tok::string: return in_like_ ? like_pattern(t.text) : string_literal(t.text);
        case tok::date: return date_literal(t.text);
        case tok::end: fail("the expression ends early");
        case tok::symbol:
            if (t.text == "(") {
                // The parentheses are written out again, because the output is plain text and has
                // nothing else to hold the grouping.
                std::string inner = is_word(peek(), "SELECT") ? statement() : expression(p_none);
                expect_symbol(")");
                return "(" + inner + ")";
            }
            fail("unexpected " + describe(t));
        case tok::word:
            // These tests apply to bare words alone; a column written [True] or [Null] has kind
            // name and goes on to be quoted.
            if (jet::names_equal(t.text, "True"))
                return std::string(d_.true_value);
            if (jet::names_equal(t.text, "False"))
                return std::string(d_.false_value);
            if (jet::names_equal(t.text, "Null"))
                return "NULL";
            // Must come before the test for a function call, which would otherwise look for a
            // function named EXISTS.
            if (jet::names_equal(t.text, "EXISTS")) {
                expect_symbol("(");
                std::string inner = statement();
                expect_symbol(")");
                return "EXISTS (" + inner + ")";
            }
            // Must come before the keyword test: LEFT and RIGHT are join words, but Left(x, 2) is
            // a function. A name in brackets is never taken as a call.
            if (is_symbol(peek(), "("))
                return call(t.text);
            if (keyword(t))
                fail("unexpected " + describe(t));
            break;
        case tok::name: break;
        }
        // Bare words and bracketed names meet here as columns, with the parts quoted one by one:
        // t.[a b] becomes "t"."a b". A star after a dot ends the name.
        std::string out = quoted(t.text);
        while (is_symbol(peek(), ".") || is_symbol(peek(), "!")) {
            if (is_symbol(peek(), "!"))
                fail("a reference to a form, a report or a field of another object (!)");
            ++at_;
            if (accept_symbol("*"))
                return out + ".*";
            const token& part = take();
            if (part.kind != tok::name && part.kind != tok::word)
                fail("expected a name after '.' instead of " + describe(part));
            out += "." + quoted(part.text);
        }
        return out;
    }

    std::string call(std::string name)
    {
        expect_symbol("(");
        if (!name.empty() && name.back() == '$')
            name.pop_back();
        std::vector<std::string> args;
        std::vector<token> raw;  // each argument's first token, for Format
        // The star of Count(*) is no expression, so it is handled before the arguments are read
        // and put into the template as it stands.
        if (jet::names_equal(name, "Count") && is_symbol(peek(), "*") && is_symbol(peek(1), ")")) {
            at_ += 2;
            return fill(find_function("Count", 1), {"*"});
        }
        if (!accept_symbol(")")) {
            do {
                raw.push_back(peek());
                // Inside a function's arguments a string is ordinary text even when the call is
                // part of a LIKE pattern, so the counter is set to zero for the argument and then
                // restored.
                const int in_like = in_like_;
                in_like_ = 0;
                args.push_back(expression(p_none));
                in_like_ = in_like;
            } while (accept_symbol(","));
            expect_symbol(")");
        }
        if (jet::names_equal(name, "Format"))
            return format(args, raw);
        return fill(find_function(name, static_cast<int>(args.size())), args);
    }

    // The dialect's own form, else the common one.
    std::string_view find_function(std::string_view name, int arguments) const
    {
        // Tells a known function with the wrong number of arguments from an unknown one, for the
        // message.
        bool known = false;
        // The number of arguments must match too, so a function may be split between the tables:
        // in SQLite, Round with two arguments comes from the dialect's table and Round with one
        // from the common table.
        for (const std::span<const function_template> table :
             {d_.functions, std::span<const function_template>(common_functions)})
            for (const function_template& f : table) {
                if (!jet::names_equal(f.access, name))
                    continue;
                known = true;
                if (f.arguments == arguments)
                    return f.sql;
            }
        if (known)
            fail("the function " + std::string(name) + " with " + std::to_string(arguments) + " arguments");
        fail("the function " + std::string(name) + " has no " + std::string(d_.name) + " equivalent here");
    }

    // Format(x, "pattern") for a literal pattern of a date's parts or of a
    // number's decimals.
    std::string format(const std::vector<std::string>& args, const std::vector<token>& raw)
    {
        // raw[1] is just the first token of the second argument. Comparing the translation with
        // that token's literal makes sure that nothing follows it: "yyyy" & x also starts with a
        // string, but its translation is longer.
        if (args.size() != 2 || raw[1].kind != tok::string || args[1] != string_literal(raw[1].text))
            fail("Format other than Format(value, \"literal pattern\")");
        const std::string& pattern = raw[1].text;
        if (jet::names_equal(pattern, "Fixed"))
            return replace_all(fill(d_.number_format, {args[0]}), "{d}", "2");
        // The value is multiplied by a hundred before rounding, so 0.256 is shown as 25.60%.
        if (jet::names_equal(pattern, "Percent"))
            return fill(d_.concat, {replace_all(fill(d_.number_format, {"(" + args[0] + ") * 100"}), "{d}", "2"),
                                    "'%'"});
        if (!pattern.empty() && pattern[0] == '0') {
            std::size_t decimals = 0;
            // Accepts 0 alone, or 0. with at least one zero after it. "0" gives no decimals and
            // "0.000" gives three, counted from index 2; "0." and "00" are refused.
            bool ok = pattern == "0" || (pattern.size() > 2 && pattern[1] == '.');
            for (std::size_t i = 2; ok && i < pattern.size(); ++i, ++decimals)
                ok = pattern[i] == '0';
            if (!ok)
                fail("the number format \"" + pattern + "\"");
            return replace_all(fill(d_.number_format, {args[0]}), "{d}", std::to_string(decimals));
        }
        std::string f;
        bool after_hour = false;
        for (std::size_t i = 0; i < pattern.size();) {
            // Length of the run of one letter in either case, starting at i; c must be lower case,
            // and c - 32 is its capital in ASCII.
            const auto run = [&](char c) {
                std::size_t n = 0;
                while (i + n < pattern.size() && (pattern[i + n] == c || pattern[i + n] == c - 32))
                    ++n;
                return n;
            };
            const char c = pattern[i];
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            // n stays 0 for anything but a date letter, which sends separators to their own
            // branch. Letter runs of a length not listed below, such as mmm, are refused.
            std::size_t n = std::string_view("ymdhns").find(lower) != std::string_view::npos ? run(lower) : 0;
            if (lower == 'y' && (n == 4 || n == 2))
                f += n == 4 ? d_.year4 : d_.year2;
            else if (lower == 'm' && n == 2)
                f += after_hour ? d_.minute : d_.month;
            else if (lower == 'd' && n == 2)
                f += d_.day;
            else if (lower == 'h' && n == 2)
                f += d_.hour;
            else if (lower == 'n' && n == 2)
                f += d_.minute;
            else if (lower == 's' && n == 2)
                f += d_.second;
            else if (n == 0 && std::string_view("-/:. ").find(c) != std::string_view::npos)
                f += c, n = 1;
            else
                fail("the format \"" + pattern + "\"");
            // The hour is remembered across separators, the only accepted pieces with a length of
            // 1, and forgotten at the next letters. In "hh:mm dd/mm" the first mm is therefore
            // minutes and the second the month.
            after_hour = lower == 'h' || (after_hour && n == 1 && lower != 'd' && lower != 'y');
            i += n;
        }
        return replace_all(fill(d_.date_format, {args[0]}), "{f}", f);
    }

    std::vector<token> t_;
    // Next token to read; may exceed the size of t_, which peek and take allow for.
    std::size_t at_ = 0;
    const view_dialect& d_;
    // Tables and queries named in any FROM, in the order read and with repeats; run moves them
    // out.
    std::vector<std::string> sources_;
    // Above zero while a LIKE pattern is being read; see word_operator and call.
    int in_like_ = 0;
    bool like_escaped_ = false;
    int depth_ = 0;
};

// Says why a query's kind rules out a view; an empty string means that a translation may be tried.
// There is no default case, so compilers that check enum switches can point out a new kind. The
// return at the end covers values that are no enumerator.
std::string not_a_view(const jet::saved_query& q)
{
    switch (q.kind) {
    case jet::query_kind::select:
    case jet::query_kind::union_select: return q.has_parameters() ? "it takes parameters" : "";
    case jet::query_kind::crosstab: return "a crosstab query (TRANSFORM ... PIVOT) has no view";
    case jet::query_kind::append:
    case jet::query_kind::update:
    case jet::query_kind::delete_rows:
    case jet::query_kind::make_table: return "an action query changes data; it is no view";
    case jet::query_kind::data_definition: return "a data-definition query is no view";
    case jet::query_kind::pass_through: return "a pass-through query runs on another server";
    case jet::query_kind::unknown: return "a query of a kind this reader does not know";
    }
    return "a query of a kind this reader does not know";
}

} // namespace

const view_dialect& sqlite_views() { return sqlite_dialect; }
const view_dialect& postgres_views() { return postgres_dialect; }
const view_dialect& mysql_views() { return mysql_dialect; }

// Throws untranslatable, with the reason as its message, when any part of the query has no
// equivalent; there is never a partial result.
translated_select translate_select(std::string_view access_sql, const view_dialect& d)
{
    return translator(access_sql, d).run();
}

// Works in two steps: first each query that is not a system one gets either a statement or a
// reason, then the entries are put in order. A query without a statement stays in the plan, so
// that it can still be written out as a comment.
std::vector<view_entry> plan_views(const std::vector<jet::saved_query>& queries, const view_dialect& d)
{
    struct pending {
        view_entry entry;
        std::vector<std::string> sources;
    };
    std::vector<pending> all;
    for (const jet::saved_query& q : queries) {
        if (q.system)
            continue;
        pending p;
        p.entry.name = q.name;
        p.entry.kind = q.kind;
        try {
            // Done before the kind is checked, so that the SQL is also there for queries that
            // cannot be views. If rebuilding fails, that reason is kept and the later steps are
            // skipped.
            p.entry.access_sql = jet::access_sql(q);
        } catch (const std::exception& e) {
            p.entry.reason = std::string("its SQL cannot be rebuilt: ") + e.what();
        }
        if (p.entry.reason.empty())
            p.entry.reason = not_a_view(q);
        if (p.entry.reason.empty()) {
            try {
                translated_select t = translate_select(p.entry.access_sql, d);
                p.entry.create = "CREATE VIEW " + quote_name(q.name) + " AS " + t.sql;
                // Sources are set only after a successful translation. An entry with a reason has
                // none, waits for nothing and is placed in the first pass.
                p.sources = std::move(t.sources);
            } catch (const untranslatable& e) {
                p.entry.reason = std::string("no translation to ") + std::string(d.name) + ": " + e.what();
            }
        }
        all.push_back(std::move(p));
    }

    // Each after the queries it reads from, in catalog order otherwise.
    const auto find = [&](const std::string& name) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (jet::names_equal(all[i].entry.name, name))
                return static_cast<std::ptrdiff_t>(i);
        // A source that is no query, such as a table, gives -1 and does not hold up its reader.
        return -1;
    };
    std::vector<view_entry> out;
    std::vector<bool> placed(all.size(), false);
    // Passes repeat until one places nothing. If A reads B, B reads C and C reads a table, in that
    // catalog order, the first pass places C, the second B and the third A. Each pass but the last
    // places at least one entry, so the loop ends.
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (placed[i])
                continue;
            bool ready = true;
            for (const std::string& s : all[i].sources) {
                const std::ptrdiff_t j = find(s);
                // A query named among its own sources does not wait for itself; if it did, it
                // could never be placed.
                if (j >= 0 && static_cast<std::size_t>(j) != i && !placed[static_cast<std::size_t>(j)])
                    ready = false;
            }
            if (!ready)
                continue;
            view_entry e = std::move(all[i].entry);
            // Copied into the entry because keep_as_comment looks for readers through these names.
            e.sources = all[i].sources;
            for (const std::string& s : all[i].sources) {
                const std::ptrdiff_t j = find(s);
                if (static_cast<std::size_t>(j) == i && e.reason.empty()) {
                    e.reason = "it reads from itself";
                    e.create.clear();
                }
                if (j < 0 || static_cast<std::size_t>(j) == i || !e.reason.empty())
                    continue;
                for (const view_entry& before : out)
                    if (jet::names_equal(before.name, s) && before.create.empty()) {
                        e.reason = "it reads from the query " + before.name + ", which is not a view";
                        e.create.clear();
                    }
            }
            out.push_back(std::move(e));
            placed[i] = true;
            progress = true;
        }
    }
    // What is still unplaced is part of a circle or waits for one, so no order exists in which its
    // view could be created.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!placed[i]) {
            view_entry e = std::move(all[i].entry);
            e.create.clear();
            e.reason = "it reads from queries that read from it";
            out.push_back(std::move(e));
        }
    return out;
}

// Withdraws one view and, through recursion, each later view that reads from it: if C is
// withdrawn, B reads C and A reads B, all three end as comments. Searching behind index is enough
// because plan_views puts readers after their sources, so the plan must not be reordered before
// this call. The index grows with each recursion, which bounds its depth. index must lie within
// the plan.
void keep_as_comment(std::vector<view_entry>& plan, std::size_t index, const std::string& reason)
{
    plan[index].create.clear();
    plan[index].reason = reason;
    for (std::size_t i = index + 1; i < plan.size(); ++i) {
        // Skips entries that are comments already, including those an inner call has just turned,
        // so that they keep their first reason.
        if (plan[i].create.empty())
            continue;
        for (const std::string& s : plan[i].sources)
            if (jet::names_equal(s, plan[index].name)) {
                keep_as_comment(plan, i, "it reads from the query " + plan[index].name + ", which is not a view");
                break;
            }
    }
}

std::string view_comment(const view_entry& e)
{
    std::string out = "-- The query " + comment_text(e.name) + " (" + std::string(jet::query_kind_name(e.kind))
        + ") is not a view: " + comment_text(e.reason) + ".\n";
    // The SQL is cut at line ends because a -- comment reaches only to the end of its line: each
    // line needs its own prefix, or the rest would run as statements. The carriage return of a
    // CRLF pair is dropped. Without SQL, as when it could not be rebuilt, the heading stands
    // alone.
    std::string_view sql = e.access_sql;
    while (!sql.empty()) {
        const auto nl = sql.find('\n');
        std::string_view line = sql.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out += "--   ";
        out += comment_text(line);
        out += '\n';
        if (nl == std::string_view::npos)
            break;
        sql.remove_prefix(nl + 1);
    }
    return out;
}

// PostgreSQL: a DO block, whose EXCEPTION handler undoes the failed
// CREATE alone (a subtransaction), so the dump's one transaction goes on.
// The statement is a literal inside the block, and the block a dollar
// quote whose tag is not in it: no name or text can end either early.
static std::string postgres_guard(const view_entry& e)
{
    // The name is an argument of RAISE, not part of its format string, so a percent sign in it is
    // not taken for a placeholder. The handler turns the error into a notice with the server's own
    // reason in SQLERRM.
    const std::string body = "\nBEGIN\n    EXECUTE " + quote_literal(e.create, sql_dialect::postgres)
        + ";\nEXCEPTION WHEN OTHERS THEN\n    RAISE NOTICE 'The query % is not a view: %', "
        + quote_literal(e.name, sql_dialect::postgres) + ", SQLERRM;\nEND\n";
    return "DO " + dollar_quote(body, "jetdb_view") + ";\n";
}

// MySQL has no anonymous block that MariaDB and MySQL both run, so a
// procedure of the script's own makes each view: an EXIT handler leaves
// it on the first error, with the reason as a row of output. Its text is
// fixed; the names and statements come as its arguments.
constexpr std::string_view mysql_procedure = "\"jetdb_make_view\"";

static std::string mysql_literal(std::string_view text)
{
    // The length is given because the second character is a NUL, at which a view made from the
    // bare literal would end.
    if (text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
        return mysql_hex_literal(text);
    return quote_literal(text, sql_dialect::mysql);
}

// Gives one part for each entry, in plan order, so that a view is created after those it reads
// from; for MySQL, parts that create and drop the procedure may stand around them. Any dialect
// other than MySQL gets PostgreSQL's form.
std::vector<std::string> guarded_views(const std::vector<view_entry>& plan, sql_dialect d)
{
    std::vector<std::string> out;
    const bool my = d == sql_dialect::mysql;
    // With nothing but comments in the plan, the procedure is neither created nor dropped.
    const bool any = std::any_of(plan.begin(), plan.end(), [](const view_entry& e) { return !e.create.empty(); });
    // The first DROP removes a procedure that an interrupted run may have left behind. DELIMITER
    // is a command of the mysql client, which would otherwise end the CREATE at the first
    // semicolon in the body. The statement is copied to a user variable because PREPARE takes a
    // literal or such a variable, but no parameter of a procedure.
    if (my && any)
        out.push_back("DROP PROCEDURE IF EXISTS " + std::string(mysql_procedure) + ";\nDELIMITER //\nCREATE PROCEDURE "
                      + std::string(mysql_procedure)
                      + "(IN query_name LONGTEXT CHARACTER SET utf8mb4, IN statement LONGTEXT CHARACTER SET utf8mb4)\n"
                        "BEGIN\n"
                        "    DECLARE EXIT HANDLER FOR SQLEXCEPTION\n"
                        "    BEGIN\n"
                        "        GET DIAGNOSTICS CONDITION 1 @jetdb_reason = MESSAGE_TEXT;\n"
                        "        SELECT CONCAT('The query ', query_name, ' is not a view: ', @jetdb_reason) AS \"jetdb\";\n"
                        "    END;\n"
                        "    SET @jetdb_statement = statement;\n"
                        "    PREPARE jetdb_view FROM @jetdb_statement;\n"
                        "    EXECUTE jetdb_view;\n"
                        "    DEALLOCATE PREPARE jetdb_view;\n"
                        "END//\n"
                        "DELIMITER ;\n");
    for (const view_entry& e : plan) {
        if (e.create.empty()) {
            out.push_back(view_comment(e));
            continue;
        }
        std::string part = "-- The query " + comment_text(e.name) + " (" + std::string(jet::query_kind_name(e.kind))
            + ") as a view, left out if the server refuses it.\n";
        if (my)
            part += "CALL " + std::string(mysql_procedure) + "(" + mysql_literal(e.name) + ", " + mysql_literal(e.create)
                + ");\n";
        else
            part += postgres_guard(e);
        out.push_back(std::move(part));
    }
    // Goes after the last CALL and under the same condition as the creation, so the database does
    // not keep the helper.
    if (my && any)
        out.push_back("DROP PROCEDURE " + std::string(mysql_procedure) + ";\n");
    return out;
}

} // namespace jetdb
