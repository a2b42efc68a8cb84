// The start of a program on the DOS machine.
#include "platform/dos_machine.h"

#include <signal.h>

#include "platform/command_line.h"

void StartDosMachine(int argc, const char* const* argv) {
    // A closed pipe is a failed write with its own error code, not a silent death.
    signal(SIGPIPE, SIG_IGN);
    SetCommandLine(argc, argv);
}
