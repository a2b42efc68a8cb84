// Bytes to standard output.
#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/diagnostics.h"
#include "platform/internal/host_errors.h"
#include "platform/program_end.h"

void WriteStandardOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            int error = put < 0 ? errno : ENOSPC;
            WriteDiagnostic(std::string(ProgramName()) +
                            ": cannot write to standard output: " + std::strerror(error));
            ExitProgram(error == ENOSPC ? 101 : HostErrorToDos(error, true));
        }
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}
