// The processors of the affinity mask.
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

uint16_t ProcessorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    long count = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        count = CPU_COUNT(&set);
    } else {
        count = sysconf(_SC_NPROCESSORS_ONLN);  // a mask larger than this set can hold
    }
    return static_cast<uint16_t>(std::clamp<long>(count, 1, UINT16_MAX));
}
