#pragma once

namespace platform {

// Bounds what the C library's allocator keeps for itself. Every threaded
// open runs on a thread of its own and decodes on several more; by default
// each of them may get an arena of its own, and a large block freed raises
// the size from which blocks are mapped on their own, so the arenas keep
// the tables once read long after they are freed. Call once at start-up,
// before the first worker.
void bound_allocator();

// Hands the memory that the allocator holds free back to the system, as
// after a table is freed. Any thread.
void give_back_free_memory();

} // namespace platform
