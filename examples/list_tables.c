/* Prints the names of a database's user tables, one a line, as
 * `jetdb tables FILE` does.
 *
 *   cc list_tables.c $(pkg-config --cflags --libs jetdb) -o list_tables
 *   ./list_tables FILE [PASSWORD]
 */
#include <jetdb.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FILE [PASSWORD]\n", argv[0]);
        return 2;
    }
    jetdb_error *error = NULL;
    /* The password is wiped from argv by the open. */
    jetdb_database *db = jetdb_open(argv[1], argc == 3 ? argv[2] : NULL, &error);
    if (!db) {
        fprintf(stderr, "list_tables: %s\n", jetdb_error_message(error));
        jetdb_error_free(error);
        return 1;
    }
    const char *const *names = jetdb_tables(db, JETDB_TABLES_USER, NULL, &error);
    if (!names) {
        fprintf(stderr, "list_tables: %s\n", jetdb_error_message(error));
        jetdb_error_free(error);
        jetdb_close(db);
        return 1;
    }
    for (; *names; ++names)
        printf("%s\n", *names);
    jetdb_close(db);
    return ferror(stdout) ? 1 : 0;
}
