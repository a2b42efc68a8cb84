// The end of the program in a fuzz build: back to the harness, which catches ProgramEnded.
#include "platform/console.h"
#include "platform/internal/machine_state.h"
#include "platform/program_end.h"

void ExitProgram(int exitCode) {
    FlushConsole();
    EndPendingReplacement();
    throw ProgramEnded{exitCode};
}
