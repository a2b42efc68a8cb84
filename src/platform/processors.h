// The processors this process may run on: how many pieces of work can run at once.
#pragma once

#include <cstdint>

// The processors in the process's affinity mask (taskset, a container's CPU set), at least 1.
uint16_t ProcessorsAvailable();
