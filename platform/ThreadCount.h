#pragma once

// How many worker threads are between their start and the end of their body.
// The application object asks at shutdown: workers are not waited for, so
// while any still runs, the shared components they use cannot be released.
namespace platform {

void worker_started();
void worker_finished();
int workers_running();

} // namespace platform
