// The start of a program on the DOS machine.
#include "platform/dos_machine.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/command_line.h"
#include "platform/dos_error.h"
#include "platform/internal/machine_state.h"
#include "platform/program_end.h"

namespace {

volatile sig_atomic_t endingSignalsPutOff = 0;  // the EndingSignalsPutOff in force
volatile sig_atomic_t signalPutOff = 0;         // the ending signal that came meanwhile; 0: none

}  // namespace

void EndBySignal(int signalNumber) {
    if (endingSignalsPutOff != 0) {
        signalPutOff = signalNumber;
        return;
    }
    RestoreTerminal();
    RemovePendingReplacement();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Only the program's own thread counts them; the handler only reads the count.
EndingSignalsPutOff::EndingSignalsPutOff() {
    endingSignalsPutOff = endingSignalsPutOff + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

EndingSignalsPutOff::~EndingSignalsPutOff() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    endingSignalsPutOff = endingSignalsPutOff - 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (endingSignalsPutOff == 0 && signalPutOff != 0) {
        EndBySignal(signalPutOff);
    }
}

namespace {

// A standard descriptor that the caller closed would be the first file the program opens: the
// archive would answer the questions, or a diagnostic would be written into the new archive.
// Each one closed is /dev/null instead, before anything else is opened.
void OpenClosedStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lower ones are open, so the lowest free descriptor is this one.
        int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor) {
            // No handle left that could stand for it, and nowhere to say so.
            ExitProgram(dosNoHandleLeft);
        }
    }
}

}  // namespace

void StartDosMachine(int argc, const char* const* argv) {
    OpenClosedStandardDescriptors();
    // A closed pipe is a failed write with its own error code, not a silent death.
    signal(SIGPIPE, SIG_IGN);
    // A file size limit (ulimit -f) is a write that places fewer bytes, as on a full disk,
    // not a death that would leave a half-written file behind.
    signal(SIGXFSZ, SIG_IGN);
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
