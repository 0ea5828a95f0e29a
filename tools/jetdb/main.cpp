// jetdb: lists and exports the tables of Access (Jet and ACE) databases and writes the demo
// database. Exit status 0 on success, 1 on an error, 2 on wrong usage. The commands are
// the table in cli.cpp.

#include "cli.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // The export's workers free and take back the same few buffers for every
    // batch; handing that memory back to the system each time costs a page
    // fault per page afterwards and a TLB flush on every core meanwhile.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    return jetdb::run_command_line(argc, argv);
}
