/*
 * Builds a complex column's values out of rows given by a test: it writes them as a flat table
 * into a temporary file, reads that file back and passes the rows to the engine's own layout and
 * indexing functions.
 */
#include "complex_fixture.h"

#include "read/complex.h"

#include "jet/database.h"
#include "jet/writer.h"

namespace test_support {

complex_fixture::complex_fixture(jet::complex_kind kind, const std::vector<jet::column_def>& item_columns,
                                 const std::vector<std::vector<jet::cell>>& rows)
{
    const std::string path = dir.filePath("flat.mdb").toStdString();
    jet::table_def def{"flat", item_columns};
    def.columns.push_back({"_key", jet::column_type::long_integer});
    {
        jet::database_writer w(path);
        const std::size_t t = w.add_table(def);
        for (const auto& r : rows)
            w.add_row(t, r);
        w.finish();
    }
    const jet::database db = jet::database::open(path);
    std::vector<jet::column> tmpl = db.table_columns("flat");
    // The template describes the items alone, so the key column, appended last above, is dropped
    // from it.
    tmpl.pop_back();
    auto layout = jet::detail::layout_of_flat_table(kind, tmpl, db.table_columns("flat"), {});
    values.emplace(jet::detail::index_complex_values(kind, std::get<jet::detail::flat_layout>(std::move(layout)),
                                                     db.read_table("flat"), path, "the test column"));
}

} // namespace test_support
