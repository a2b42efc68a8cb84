// Bytes to standard output.
#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/internal/host_errors.h"
#include "platform/program_end.h"

// Writes bytes straight to the descriptor and turns a failure into the end of the program. Each
// pass drops what the host took and offers the rest, so a partial write loses nothing.
// WriteStandardOutput hands an error to StopOnStandardOutputFailure, which does not return.
int WriteAllToStandardOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 sets no errno, so ENOSPC is given for it; trying again could loop
        // forever.
        if (put <= 0) {
            return put < 0 ? errno : ENOSPC;
        }
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return 0;
}

void StopOnStandardOutputFailure(int error) {
    // Standard output is where the program would say so: standard error says it.
    WriteHostDiagnostic(std::string(ProgramName()) +
                        ": cannot write to standard output: " + std::strerror(error));
    if (error == ENOSPC) {
        ExitProgram(dosDiskFull);
    }
    ExitProgram(HostErrorToDos(error, true));
}

void WriteStandardOutput(std::string_view bytes) {
    if (int error = WriteAllToStandardOutput(bytes); error != 0) {
        StopOnStandardOutputFailure(error);
    }
}
