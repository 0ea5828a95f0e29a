#include "Allocator.h"

#include <cstdlib>  // defines __GLIBC__ where it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void bound_allocator()
{
#if defined(__GLIBC__)
    // Few arenas, shared by all threads; blocks of a megabyte and more
    // mapped on their own, so that freeing them gives them back at once.
    mallopt(M_ARENA_MAX, 4);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // While a table is read, each batch frees the arrays it was decoded
    // into; an arena that hands that back to the system at once takes it
    // back a page fault at a time for the next batch, and flushes the TLB
    // of every core meanwhile (a third of a read's time). Freed memory goes
    // back when a table is let go (give_back_free_memory).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void give_back_free_memory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace platform
