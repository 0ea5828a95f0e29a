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
    std::vector<std::size_t> ids;
    for (const table_fixture& f : tables)
        ids.push_back(w.add_table(f.def));
    jet::table_def msys_def{"MSysQueries",
                            {{"ObjectId", t::long_integer}, {"Attribute", t::byte}, {"Order", t::binary},
                             {"Name1", t::text}, {"Name2", t::text}, {"Expression", t::memo}, {"Flag", t::integer}}};
    if (!jet3)
        msys_def.columns.push_back({"LvExtra", t::long_integer});
    const std::size_t msys = w.add_table(msys_def);
    for (std::size_t i = 0; i < tables.size(); ++i)
        for (const auto& row : tables[i].rows)
            w.add_row(ids[i], row);
    const auto text = [](const std::string& s) -> jet::cell {
        if (s.empty())
            return std::monostate{};
        return s;
    };
    const auto number = [](const std::optional<std::int32_t>& n) -> jet::cell {
        if (!n)
            return std::monostate{};
        return static_cast<std::int64_t>(*n);
    };
    for (const query_fixture& q : queries) {
        const std::int32_t id = w.add_query(q.name, q.flags);
        std::vector<jet::query_row> rows;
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

} // namespace test_support
