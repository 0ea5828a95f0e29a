// Writes FILE for the Python tests with our own writer: a table "Local" of
// three rows and two linked tables, one to an Access file and one to an
// ODBC source with a password in its connection string.
#include "jet/writer.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_linked FILE\n");
        return 2;
    }
    try {
        jet::create_options options;
        options.overwrite = true;
        jet::database_writer w(argv[1], options);
        const std::size_t local = w.add_table({"Local", {{"id", jet::column_type::long_integer}}});
        w.add_linked_table({"Orders", false, "C:\\data\\sales.mdb", "", "Orders"});
        w.add_linked_table({"Remote", true, "", "ODBC;DSN=crm;UID=ann;PWD=s3cret", "dbo.Customers"});
        for (std::int64_t id = 1; id <= 3; ++id) {
            const jet::cell row[] = {id};
            w.add_row(local, row);
        }
        w.finish();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_linked: %s\n", e.what());
        return 1;
    }
}
