#pragma once

namespace jet {

// How many processors this process may run on: the affinity mask where the
// system has one (taskset, a container's CPU set), else the hardware's
// count; at least 1. A scan on more threads than this only makes them take
// turns.
unsigned available_processors();

} // namespace jet
