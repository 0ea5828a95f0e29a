/*
 * Counts the processors the calling thread may run on, at least 1.
 */
#include "jet/processors.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace jet {

unsigned available_processors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails where the kernel's CPU mask outgrows cpu_set_t; the count below then serves.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
#endif
    // hardware_concurrency() may return 0 for unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace jet
