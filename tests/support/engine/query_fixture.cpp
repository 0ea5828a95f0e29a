/*
 * Writes databases with saved queries by storing the clauses of each query as rows of a table
 * named MSysQueries. A query is a list of qrow rows, put together by hand or, for a plain select,
 * by select_query; write_query_file frames the list with a start and an end row and turns it into
 * cells. The order of calls there matters: the tables are declared first, then filled, then each
 * query is added to get the id that its rows carry, and finish comes last. write_views_file and
 * views_file_rows belong together, the second holding the results that follow from the first's
 * data.
 */
#include "query_fixture.h"

#include "jet/writer.h"

namespace test_support {

jet::query_row qrow(jet::query_attribute a, std::string name1, std::string name2, std::string expression,
                    std::optional<std::int32_t> flag, std::optional<std::int32_t> extra)
{
    jet::query_row r;
    r.attribute = static_cast<std::uint8_t>(a);
    r.name1 = std::move(name1);
    r.name2 = std::move(name2);
    r.expression = std::move(expression);
    r.flag = flag;
    r.extra = extra;
    return r;
}

void write_query_file(const std::filesystem::path& path, const std::vector<table_fixture>& tables,
                      const std::vector<query_fixture>& queries, jet::file_format format)
{
    using t = jet::column_type;
    jet::create_options options;
    options.overwrite = true;
    options.format = format;
    const bool jet3 = jet::is_jet3(format);
    jet::database_writer w(path, options);
    // ids[i] is the writer's index for tables[i]; the rows find their table through this shared
    // position.
    std::vector<std::size_t> ids;
    for (const table_fixture& f : tables)
        ids.push_back(w.add_table(f.def));
    // The cells of the query rows below follow the order of these columns, so a change here needs
    // the same change there. Order is NULL in every row.
    jet::table_def msys_def{"MSysQueries",
                            {{"ObjectId", t::long_integer}, {"Attribute", t::byte}, {"Order", t::binary},
                             {"Name1", t::text}, {"Name2", t::text}, {"Expression", t::memo}, {"Flag", t::integer}}};
    // LvExtra has to stay last, because its cell is appended to the row under the same condition.
    // In a Jet 3 file an extra value is dropped.
    if (!jet3)
        msys_def.columns.push_back({"LvExtra", t::long_integer});
    const std::size_t msys = w.add_table(msys_def);
    for (std::size_t i = 0; i < tables.size(); ++i)
        for (const auto& row : tables[i].rows)
            w.add_row(ids[i], row);
    // An empty string is stored as NULL, so a query row cannot hold an empty text.
    const auto text = [](const std::string& s) -> jet::cell {
        if (s.empty())
            return std::monostate{};
        return s;
    };
    // Unlike in text, zero is a value of its own: a flag of 0 is stored as 0, and only a missing
    // one as NULL.
    const auto number = [](const std::optional<std::int32_t>& n) -> jet::cell {
        if (!n)
            return std::monostate{};
        return static_cast<std::int64_t>(*n);
    };
    for (const query_fixture& q : queries) {
        const std::int32_t id = w.add_query(q.name, q.flags);
        std::vector<jet::query_row> rows;
        // The start row carries a flag of 0, the end row none, which becomes NULL.
        rows.push_back(qrow(jet::query_attribute::start, {}, {}, {}, 0));
        rows.insert(rows.end(), q.rows.begin(), q.rows.end());
        rows.push_back(qrow(jet::query_attribute::end));
        for (const jet::query_row& r : rows) {
            std::vector<jet::cell> cells{static_cast<std::int64_t>(id), static_cast<std::int64_t>(r.attribute),
                                         std::monostate{}, text(r.name1), text(r.name2), text(r.expression),
                                         number(r.flag)};
            if (!jet3)
                cells.push_back(number(r.extra));
            w.add_row(msys, cells);
        }
    }
    w.finish();
}

namespace {

using A = jet::query_attribute;

query_fixture select_query(std::string name, const std::string& table, const std::vector<std::string>& columns,
                           const std::string& where = {}, const std::string& order = {})
{
    query_fixture q{std::move(name), 0x00, {qrow(A::flags, {}, {}, {}, 0), qrow(A::input, table)}};
    for (const std::string& c : columns) {
        // A column may name its alias: "Year([At]) AS Y" is split at the first " AS " into the
        // name Y and the expression Year([At]), with 4 as the length of the separator. An
        // expression that contains " AS " itself would be cut in the wrong place.
        const auto as = c.find(" AS ");
        q.rows.push_back(as == std::string::npos ? qrow(A::column, {}, {}, c, 0)
                                                 : qrow(A::column, c.substr(as + 4), {}, c.substr(0, as), 0));
    }
    if (!where.empty())
        q.rows.push_back(qrow(A::where, {}, {}, where));
    if (!order.empty())
        q.rows.push_back(qrow(A::order_by, {}, {}, order));
    return q;
}

} // namespace

void write_views_file(const std::filesystem::path& path)
{
    using t = jet::column_type;
    const double day_2020_01_31 = 43861.0;  // days since 1899-12-30
    // The dates come to 31 January, noon on 1 February and 11 March 2020, and NULL in row 4. The
    // NULL in Who and the 0 in Qty also show up in the expected rows of views_file_rows.
    const table_fixture orders{
        {"Orders",
         {{"Id", t::long_integer}, {"Who", t::text}, {"Qty", t::long_integer}, {"At", t::date_time},
          {"Paid", t::boolean}}},
        {{std::int64_t{1}, std::string("Ann"), std::int64_t{5}, day_2020_01_31, std::int64_t{1}},
         {std::int64_t{2}, std::string("bob"), std::int64_t{0}, day_2020_01_31 + 1.5, std::int64_t{0}},
         {std::int64_t{3}, std::monostate{}, std::int64_t{12}, day_2020_01_31 + 40, std::int64_t{1}},
         {std::int64_t{4}, std::string("Ann_x"), std::int64_t{7}, std::monostate{}, std::int64_t{0}}}};
    const std::vector<query_fixture> queries{
        // Catalog order puts the query read from after the one reading it.
        select_query("Big Ann", "Ann's", {"[Ann's].Id", "[Ann's].Qty"}, "[Ann's].Qty>6"),
        select_query("Ann's", "Orders", {"Orders.Id", "Orders.Qty", "Orders.Who"}, "Orders.Who Like \"Ann*\""),
        select_query("Shown", "Orders",
                     {"Orders.Id", "IIf([Qty]>6,\"many\",\"few\") AS Size",
                      "Nz([Who],\"?\") & \"/\" & [Qty] AS Label", "Left([Who],2) AS Initials", "Year([At]) AS Y",
                      "Format([At],\"yyyy-mm-dd\") AS Day", "UCase(Mid([Who],2,2)) AS Middle",
                      "Int(-[Qty]/5) AS Fifths"},
                     "Orders.Paid=True Or Orders.At>=#2/1/2020#", "Orders.Id"),
        select_query("Underscore", "Orders", {"Orders.Id"}, "Orders.Who Like \"*_x\""),
        // SQLite would take an unknown name in double quotes for a string.
        select_query("Broken", "Orders", {"[NoSuchColumn]"}),
        {"Asked", 0x00,
         {qrow(A::parameter, "Who?", {}, {}, 10, 20), qrow(A::input, "Orders"), qrow(A::column, {}, {}, "Orders.Id", 0),
          qrow(A::where, {}, {}, "Orders.Who=[Who?]")}},
        {"Totals", 0x10,
         {qrow(A::kind, {}, {}, {}, 6), qrow(A::input, "Orders"), qrow(A::column, {}, {}, "Sum(Orders.Qty)", 0),
          qrow(A::column, {}, {}, "Orders.Who", 2), qrow(A::column, {}, {}, "Orders.Paid", 1),
          qrow(A::group_by, {}, {}, "Orders.Who", 2), qrow(A::group_by, {}, {}, "Orders.Paid", 1)}},
        {"Zero", 0x30,
         {qrow(A::kind, {}, {}, {}, 4), qrow(A::input, "Orders"), qrow(A::column, {}, "Orders.Qty", "0", 0)}},
        {"~sq_fForm", 0x03, {qrow(A::flags, {}, {}, {}, 9), qrow(A::input, "Orders")}},
    };
    // The default format is Jet 4, so the extra value 20 of the parameter row in "Asked" is
    // stored.
    write_query_file(path, {orders}, queries);
}

// Worked out by hand from the Orders rows, so the two functions have to change together. In
// "Shown", Int rounds down: a Qty of 12 gives -2.4 and so -3. A NULL in Who stays NULL through
// Left and Mid, but Nz turns it into "?". Row 4 is left out, being unpaid and without a date. "Big
// Ann" takes rows 1 and 4 from "Ann's" and keeps the one whose Qty is over 6.
std::vector<std::pair<std::string, std::vector<std::string>>> views_file_rows()
{
    return {
        {"Ann's", {"1|5|Ann", "4|7|Ann_x"}},
        {"Big Ann", {"4|7"}},
        // An _ of the pattern is no wildcard: "bob" does not end in "_x".
        {"Underscore", {"4"}},
        // Paid or from February 2020 on: rows 1, 2 (the 1st of February) and 3.
        {"Shown",
         {"1|few|Ann/5|An|2020|2020-01-31|NN|-1", "2|few|bob/0|bo|2020|2020-02-01|OB|0",
          "3|many|?/12|NULL|2020|2020-03-11|NULL|-3"}},
    };
}

void write_named_views_file(const std::filesystem::path& path, const std::string& view, const std::string& text,
                            const std::string& broken)
{
    const table_fixture orders{{"Orders", {{"Id", jet::column_type::long_integer}}},
                               {{std::int64_t{1}}, {std::int64_t{2}}}};
    // Makes the text a string literal of the query language, with quotes inside it doubled: a"b
    // becomes "a""b".
    std::string literal = "\"";
    for (const char c : text) {
        if (c == '"')
            literal += '"';
        literal += c;
    }
    literal += '"';
    query_fixture said{view, 0x00, {qrow(A::flags, {}, {}, {}, 0), qrow(A::input, "Orders")}};
    said.rows.push_back(qrow(A::column, {}, {}, "Orders.Id", 0));
    // Added with qrow and not through select_query, which would split a text containing " AS "
    // into a name and an expression.
    said.rows.push_back(qrow(A::column, "Said", {}, literal, 0));
    write_query_file(path, {orders},
                     {std::move(said), select_query(broken, "Orders", {"[NoSuchColumn]"}),
                      select_query("After", "Orders", {"Orders.Id"})});
}

} // namespace test_support
