// The start of a program on the DOS machine.
#include "platform/dos_machine.h"

#include <signal.h>

#include "platform/command_line.h"
#include "platform/platform_internal.h"

void EndBySignal(int signalNumber) {
    RestoreTerminal();
    RemovePendingReplacement();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void StartDosMachine(int argc, const char* const* argv) {
    // A closed pipe is a failed write with its own error code, not a silent death.
    signal(SIGPIPE, SIG_IGN);
    // A user's Ctrl-C, a closed terminal or a kill must not leave a half-written archive
    // behind.
    struct sigaction ending {};
    ending.sa_handler = EndBySignal;
    sigemptyset(&ending.sa_mask);
    for (int signalNumber : endingSignals) {
        sigaction(signalNumber, &ending, nullptr);
    }
    SetCommandLine(argc, argv);
}
