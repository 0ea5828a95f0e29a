// A saved query's rows rebuilt into the SQL that Access's SQL view shows.

#include "catalog/queries.h"

#include "jet/column_kinds.h"
#include "jet/error.h"
#include "jet/names.h"

#include <memory>

namespace jet {

namespace detail {

// Does not return, so callers use it to end a path without a value. The query's name goes into
// both the message and the error's details.
void query_damaged(const saved_query& q, const std::string& what)
{
    throw error("query \"" + q.name + "\": " + what, {error_kind::damaged, {}, {}, {}, q.name + ": " + what});
}

} // namespace detail

namespace {

using detail::query_damaged;

constexpr std::int32_t join_inner = 1;
constexpr std::int32_t join_left = 2;
constexpr std::int32_t join_right = 3;
// A bit's meaning depends on the row it is read from: 0x02 is union_distinct in the flags row, but
// crosstab_group in column and group_by rows.
constexpr std::int32_t union_distinct = 0x02;
constexpr std::int32_t append_value = 0x8000;
constexpr std::int32_t crosstab_pivot = 0x01;
constexpr std::int32_t crosstab_group = 0x02;
// The one parameter type that is written with a length.
constexpr std::int32_t type_text = 10;
// The two halves of a union are input rows bearing these names in name2; they are compared
// exactly, case included.
const std::string_view union_first = "X7YZ_____1";
const std::string_view union_second = "X7YZ_____2";

bool bracketed(std::string_view s)
{
    return s.size() >= 2 && s.front() == '[' && s.back() == ']';
}

// Tells whether a name can stand without brackets. Bytes from 0x80 up count as word characters, so
// names with non-ASCII letters pass; the cast matters because char may be signed. An empty name is
// not plain.
bool plain_name(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c >= 0x80;
        if (!word)
            return false;
    }
    return true;
}

// A dotted name ("Table1.col1"), each part as access_name writes it; dots
// inside brackets belong to their part.
std::string qualified_name(std::string_view name)
{
    std::string out;
    std::size_t start = 0;
    int depth = 0;
    // Runs one step past the end so that the last part is written by the same code as the others.
    // "Table1.my col" gives Table1.[my col], while in "[a.b].c" the first dot has depth 1 and does
    // not split. An empty name gives [].
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            if (name[i] == '[')
                ++depth;
            else if (name[i] == ']' && depth > 0)
                --depth;
            if (name[i] != '.' || depth > 0)
                continue;
        }
        if (start > 0)
            out += '.';
        out += access_name(name.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

// A missing row or a null flag counts as all bits clear, so the result of unique_row can be passed
// straight in. If bits has several set, one of them is enough.
bool has_flag(const query_row* row, std::int32_t bits)
{
    return row && row->flag && (*row->flag & bits) != 0;
}

// Starts with a space so that it can be appended to a table or target. With an empty path and a
// type the quotes remain: IN '' [type].
std::string remote(const std::string& path, const std::string& type)
{
    if (path.empty() && type.empty())
        return {};
    std::string out = " IN '" + path + "'";
    if (!type.empty())
        out += " [" + type + "]";
    return out;
}

// Only the alias is bracketed where needed; the expression is SQL already and stays as stored.
std::string with_alias(const std::string& expression, const std::string& alias)
{
    return alias.empty() ? expression : expression + " AS " + access_name(alias);
}

// CR LF and a lone CR each become one LF; an LF already there is kept. Skipping the LF after a CR
// prevents doubled lines.
std::string lines_as_lf(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // Cannot fail here, as first has shown that there is at least one character to keep.
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// A table of FROM, or a join of two of them. Access nests joins in the
// order of the join rows: each joins the sources that hold its two tables,
// and a second condition between the same two sources goes before the first.
struct source {
    std::string text;               // a table
    std::vector<std::string> keys;  // the names (aliases) it answers to
    // Both are null for a table and both set for a join, so testing left is enough to tell them
    // apart.
    std::unique_ptr<source> left, right;
    std::int32_t type = 0;
    // A join is created with one condition, so front() is valid when it is rendered.
    std::vector<std::string> on;

    // A join carries the names of all tables beneath it, so a later join row finds it by any of
    // them.
    bool holds(std::string_view name) const
    {
        for (const std::string& k : keys)
            if (names_equal(k, name))
                return true;
        return false;
    }
};

// Recurses down the tree and puts brackets around each join but the outermost: joining A to B and
// the result to C gives (A INNER JOIN B ON x) LEFT JOIN C ON y.
std::string render(const saved_query& q, const source& s, bool top)
{
    if (!s.left)
        return s.text;
    std::string_view kind;
    switch (s.type) {
    case join_inner: kind = " INNER JOIN "; break;
    case join_left: kind = " LEFT JOIN "; break;
    case join_right: kind = " RIGHT JOIN "; break;
    default: query_damaged(q, "a join of unknown type " + std::to_string(s.type));
    }
    std::string out = top ? "" : "(";
    out += render(q, *s.left, false);
    out += kind;
    out += render(q, *s.right, false);
    out += " ON ";
    // A single condition stands bare; with two, each gets its own brackets, (x) AND (y), so that
    // an OR inside one does not spill into the other.
    out += s.on.size() > 1 ? "(" + joined(s.on, ") AND (") + ")" : s.on.front();
    if (!top)
        out += ')';
    return out;
}

// Access takes at most 32 tables in a query; far more joins than that are
// damage, and would nest the rendering as deep.
constexpr std::size_t max_joins = 1000;

// Starts with one source per input row. Each join row takes out the sources holding its two tables
// and appends their join at the end; what is left becomes the comma-separated items of FROM. With
// inputs A, B, C and a join of A and B the list ends as C, then A joined to B.
std::vector<std::string> from_sources(const saved_query& q)
{
    // Checked before the tree is built, since each join can add a level to the recursion in
    // render.
    if (q.rows_of(query_attribute::join).size() > max_joins)
        query_damaged(q, "has more than " + std::to_string(max_joins) + " joins");
    std::vector<std::unique_ptr<source>> list;
    for (const query_row* t : q.rows_of(query_attribute::input)) {
        auto s = std::make_unique<source>();
        // An expression goes in brackets before the dot. Without a name1 the text ends at that
        // dot, as in [SELECT 1]. AS x, Jet's notation for a subquery in FROM.
        if (!t->expression.empty())
            s->text = (bracketed(t->expression) ? t->expression : "[" + t->expression + "]") + ".";
        if (!t->name1.empty())
            s->text += qualified_name(t->name1);
        s->text = with_alias(s->text, t->name2);
        // An alias replaces the table's name as key, so join rows have to refer to the alias.
        s->keys.push_back(t->name2.empty() ? t->name1 : t->name2);
        list.push_back(std::move(s));
    }
    for (const query_row* j : q.rows_of(query_attribute::join)) {
        // A null flag becomes 0, which is no join type and is reported when the join is rendered.
        const std::int32_t type = j->flag.value_or(0);
        std::unique_ptr<source> from, to;
        source* both = nullptr;
        // One pass looks for both tables and stops when it has them. erase returns the next
        // source, so only the last branch steps forward itself. Each source is moved out before
        // its slot is erased.
        for (auto it = list.begin(); it != list.end() && !(from && to);) {
            if (!from && (*it)->holds(j->name1)) {
                if (!to && (*it)->holds(j->name2)) {
                    both = it->get();
                    break;
                }
                from = std::move(*it);
                it = list.erase(it);
            } else if (!to && (*it)->holds(j->name2)) {
                to = std::move(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        // One source already holds both tables, so this row is a further condition and not a new
        // join. That fits only a join of the same type. After A-B and B-C, a row for A-C lands
        // here too and adds its condition to the outer join.
        if (both) {
            if (!both->left || both->type != type)
                query_damaged(q, "joins " + j->name1 + " and " + j->name2 + " in two ways");
            // Inserted in front: rows with conditions x, then y render as (y) AND (x).
            both->on.insert(both->on.begin(), j->expression);
            continue;
        }
        // Stands in for a table that a join row names but no source in the list answers to; the
        // name serves as both text and key.
        const auto table = [](const std::string& name) {
            auto s = std::make_unique<source>();
            s->text = qualified_name(name);
            s->keys.push_back(name);
            return s;
        };
        if (!from)
            from = table(j->name1);
        if (!to)
            to = table(j->name2);
        auto join = std::make_unique<source>();
        // The keys are gathered while from and to still own their sources; the moves below empty
        // both.
        join->keys = from->keys;
        join->keys.insert(join->keys.end(), to->keys.begin(), to->keys.end());
        join->type = type;
        join->on.push_back(j->expression);
        join->left = std::move(from);
        join->right = std::move(to);
        list.push_back(std::move(join));
    }
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back(render(q, *s, true));
    return out;
}

// For attributes expected once per query: null if there is no such row, and the first if there are
// several.
const query_row* unique_row(const saved_query& q, query_attribute a)
{
    const auto rows = q.rows_of(a);
    return rows.empty() ? nullptr : rows.front();
}

std::string expressions(const std::vector<const query_row*>& rows)
{
    std::vector<std::string> parts;
    for (const query_row* r : rows)
        parts.push_back(r->expression);
    return joined(parts, ", ");
}

// Gives the whole leading line or nothing. A parameter named "my p" without a type gives
// PARAMETERS [my p] Value; and a line break.
std::string parameters(const saved_query& q)
{
    std::vector<std::string> parts;
    for (const query_row* p : q.rows_of(query_attribute::parameter)) {
        // A column type's code, or 0 for a parameter of any type.
        const std::int32_t code = p->flag.value_or(0);
        // Stays empty for a code that is no column type, or one whose kind has no parameter type.
        // Since that takes a code other than 0, flag is sure to hold a value for the message
        // below.
        std::string_view type = code == 0 ? "Value" : "";
        // The range is tested before the cast, so an oversized or negative code is refused instead
        // of converted.
        if (code > 0 && code <= 0xFF && is_column_type(static_cast<column_type>(code)))
            type = kind_of(static_cast<column_type>(code)).parameter_type;
        if (type.empty())
            query_damaged(q, "parameter " + p->name1 + " has unknown type " + std::to_string(*p->flag));
        std::string part = access_name(p->name1) + " " + std::string(type);
        if (p->flag == type_text && p->extra.value_or(0) > 0)
            part += " ( " + std::to_string(*p->extra) + " )";
        parts.push_back(std::move(part));
    }
    return parts.empty() ? std::string() : "PARAMETERS " + joined(parts, ", ") + ";\n";
}

// "D" in name1 means descending; otherwise no keyword is written. The clause brings its own line
// break, so it can follow a SELECT or a union alike.
std::string order_clause(const saved_query& q)
{
    std::vector<std::string> order;
    for (const query_row* o : q.rows_of(query_attribute::order_by))
        order.push_back(o->expression + (names_equal(o->name1, "D") ? " DESC" : ""));
    return order.empty() ? std::string() : "\nORDER BY " + joined(order, ", ");
}

// The rows are passed apart from the query so that append and crosstab can narrow them before the
// shared rendering. The pointers lead into the query's rows, which have to outlive this.
struct select_parts {
    std::vector<const query_row*> columns;
    std::vector<const query_row*> group_by;
    std::string into;  // make-table: " INTO target"
};

// DISTINCT takes precedence if both bits are set. The count for TOP is in name1, giving for
// example DISTINCT TOP 10 PERCENT. Each piece ends in a space, ready for the first column.
std::string select_type(const query_row* flags)
{
    std::string out;
    if (has_flag(flags, select_flags::distinct))
        out = "DISTINCT ";
    else if (has_flag(flags, select_flags::distinct_row))
        out = "DISTINCTROW ";
    if (has_flag(flags, select_flags::top)) {
        out += "TOP " + flags->name1;
        out += has_flag(flags, select_flags::percent) ? " PERCENT " : " ";
    }
    return out;
}

// From the columns on: the columns, INTO, FROM, WHERE, GROUP BY, HAVING
// and ORDER BY, each clause but the first on a line of its own.
std::string select_body(const saved_query& q, const select_parts& parts)
{
    const query_row* flags = unique_row(q, query_attribute::flags);
    std::vector<std::string> columns;
    for (const query_row* c : parts.columns)
        columns.push_back(with_alias(c->expression, c->name1));
    // The star comes after the columns named explicitly, as in a, *.
    if (has_flag(flags, select_flags::all_columns))
        columns.emplace_back("*");
    std::string out = joined(columns, ", ");
    out += parts.into;
    const std::vector<std::string> from = from_sources(q);
    if (!from.empty()) {
        out += "\nFROM " + joined(from, ", ");
        // Written only together with a FROM clause, since it qualifies the tables listed there.
        if (const query_row* r = unique_row(q, query_attribute::remote_database))
            out += remote(r->name1, r->expression);
    }
    if (const query_row* w = unique_row(q, query_attribute::where))
        out += "\nWHERE " + w->expression;
    if (!parts.group_by.empty())
        out += "\nGROUP BY " + expressions(parts.group_by);
    if (const query_row* h = unique_row(q, query_attribute::having))
        out += "\nHAVING " + h->expression;
    out += order_clause(q);
    return out;
}

std::string select_statement(const saved_query& q, const select_parts& parts)
{
    return "SELECT " + select_type(unique_row(q, query_attribute::flags)) + select_body(q, parts);
}

// Works on its own copy of the list and keeps the order. Rows with a null flag count as not having
// the bits, so they stay when set is false.
std::vector<const query_row*> filtered(std::vector<const query_row*> rows, std::int32_t bits, bool set)
{
    std::erase_if(rows, [&](const query_row* r) { return has_flag(r, bits) != set; });
    return rows;
}

// Outer blanks are cut so that the line break before UNION is the only one there; a missing half
// is damage.
std::string union_part(const saved_query& q, std::string_view id)
{
    for (const query_row* t : q.rows_of(query_attribute::input))
        if (t->name2 == id)
            return lines_as_lf(trimmed(t->expression));
    query_damaged(q, "a union without its part " + std::string(id));
}

// Builds the statement by kind, without the PARAMETERS line, the owner option or the final
// semicolon, which access_sql adds. A kind row may be missing; its fields then count as empty.
std::string statement(const saved_query& q)
{
    const query_row* kind = unique_row(q, query_attribute::kind);
    const query_row* flags = unique_row(q, query_attribute::flags);
    select_parts parts;
    parts.columns = q.rows_of(query_attribute::column);
    parts.group_by = q.rows_of(query_attribute::group_by);
    switch (q.kind) {
    case query_kind::select: return select_statement(q, parts);
    case query_kind::make_table:
        parts.into = " INTO " + qualified_name(kind ? kind->name1 : std::string());
        if (kind)
            parts.into += remote(kind->name2, kind->expression);
        return select_statement(q, parts);
    case query_kind::append: {
        std::string out = "INSERT INTO " + qualified_name(kind ? kind->name1 : std::string());
        // Columns flagged as values make an INSERT with a VALUES list; without them the rows are
        // appended from a SELECT. Targets a and b with the values 1 and 2 give (a, b), then VALUES
        // (1, 2) on the next line.
        const auto values = filtered(parts.columns, append_value, true);
        parts.columns = filtered(parts.columns, append_value, false);
        std::vector<std::string> targets;
        // Reads the query's rows again because parts.columns has been narrowed, and the target
        // list covers both sorts of column.
        for (const query_row* c : q.rows_of(query_attribute::column))
            if (!c->name2.empty())
                targets.push_back(qualified_name(c->name2));
        if (!targets.empty())
            out += " (" + joined(targets, ", ") + ")";
        if (kind)
            out += remote(kind->name2, kind->expression);
        out += '\n';
        out += values.empty() ? select_statement(q, parts) : "VALUES (" + expressions(values) + ")";
        return out;
    }
    case query_kind::update: {
        std::string out = "UPDATE " + joined(from_sources(q), ", ");
        if (const query_row* r = unique_row(q, query_attribute::remote_database))
            out += remote(r->name1, r->expression);
        std::vector<std::string> sets;
        // Here name2 is the column being set and expression its new value.
        for (const query_row* c : parts.columns)
            sets.push_back(qualified_name(c->name2) + " = " + c->expression);
        out += "\nSET " + joined(sets, ", ");
        if (const query_row* w = unique_row(q, query_attribute::where))
            out += "\nWHERE " + w->expression;
        return out;
    }
    case query_kind::delete_rows: {
        std::string body = select_body(q, parts);
        // With no columns the body starts with the line break before FROM, and a space after
        // DELETE would be left trailing.
        return body.starts_with('\n') ? "DELETE" + body : "DELETE " + body;
    }
    case query_kind::crosstab: {
        // The two bits sort the columns into three groups: with neither, the value for TRANSFORM;
        // with the pivot bit, the column headings; with the group bit, the row headings, which
        // alone stay in the SELECT. transform and pivot have to be taken before parts.columns is
        // overwritten.
        const auto transform = filtered(filtered(parts.columns, crosstab_pivot, false), crosstab_group, false);
        const auto pivot = filtered(parts.columns, crosstab_pivot, true);
        if (pivot.empty())
            query_damaged(q, "a crosstab without its PIVOT");
        parts.columns = filtered(parts.columns, crosstab_group, true);
        parts.group_by = filtered(parts.group_by, crosstab_group, true);
        std::string out;
        if (!transform.empty())
            out = "TRANSFORM " + with_alias(transform.front()->expression, transform.front()->name1) + "\n";
        out += select_statement(q, parts);
        out += "\nPIVOT " + pivot.front()->expression;
        return out;
    }
    case query_kind::union_select: {
        std::string out = union_part(q, union_first) + "\nUNION ";
        // The bit stands for plain UNION, so its absence, or that of the flags row, gives UNION
        // ALL.
        if (!has_flag(flags, union_distinct))
            out += "ALL ";
        out += union_part(q, union_second);
        // The order applies to the whole union, so it follows the second part.
        return out + order_clause(q);
    }
    case query_kind::data_definition:
    case query_kind::pass_through: {
        // Access ends the stored text with a NUL of its own.
        std::string text = kind ? kind->expression : std::string();
        // Only NULs at the end are removed; the rest of the text is returned as stored.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }
    case query_kind::unknown: break;
    }
    query_damaged(q, "is of a kind this reader does not know (flags " + std::to_string(q.object_flags) + ")");
}

} // namespace

// Leaves a name alone if it is bracketed or needs no brackets: col1 stays col1, my col becomes [my
// col].
std::string access_name(std::string_view name)
{
    if (bracketed(name) || plain_name(name))
        return std::string(name);
    return "[" + std::string(name) + "]";
}

std::string access_sql(const saved_query& q)
{
    // These kinds hold their complete SQL as text, so no parameters, option or semicolon are
    // added.
    if (q.kind == query_kind::data_definition || q.kind == query_kind::pass_through)
        return statement(q);
    std::string out = parameters(q) + statement(q);
    // The option has to come after all clauses, ORDER BY included, and just before the semicolon.
    if (has_flag(unique_row(q, query_attribute::flags), select_flags::owner_access))
        out += "\nWITH OWNERACCESS OPTION";
    out += ';';
    return out;
}

} // namespace jet
