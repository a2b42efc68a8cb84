// The end of the program as a process exit.
#include <unistd.h>

#include <cstdlib>

#include "platform/console.h"
#include "platform/internal/machine_state.h"
#include "platform/program_end.h"
#include "platform/workers.h"

void ExitProgram(int exitCode) {
    FlushConsole();
    EndPendingReplacement();
    if (InWorkerProcess()) {
        _exit(exitCode & 0xFF);  // a worker's state is its maker's copy: nothing to end of it
    }
    std::exit(exitCode & 0xFF);
}
