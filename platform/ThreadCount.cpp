/*
 * One atomic counter, so any thread may change or read it without a lock.
 */
#include "ThreadCount.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<int> running{0};
}

void worker_started() { running.fetch_add(1); }
void worker_finished() { running.fetch_sub(1); }
int workers_running() { return running.load(); }

} // namespace platform
