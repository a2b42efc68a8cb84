// The fatal stop and the report of file results.
#include "extractor/stops.h"

#include "platform/console.h"
#include "platform/program_end.h"
#include "shared/dos_result.h"

ExtractorStatus extractorStatus;

void FatalError(const Text255& message) {
    extractorStatus.stopMessage = message;
    WriteConsole("\r\n");
    WriteConsoleName(message.View());
    WriteConsole("\r\nReturning to DOS\r\n\r\n");
    ExitProgram(128);
}

bool ReportFileResult(uint16_t result) {
    if (result == 0) {
        return true;
    }
    WriteConsole(DosResultText(result).View());
    WriteConsole("\r\n");
    return false;
}
