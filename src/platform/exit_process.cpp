// The end of the program as a process exit.
#include <cstdlib>

#include "platform/console.h"
#include "platform/internal/machine_state.h"
#include "platform/program_end.h"

void ExitProgram(int exitCode) {
    FlushConsole();
    EndPendingReplacement();
    std::exit(exitCode & 0xFF);
}
