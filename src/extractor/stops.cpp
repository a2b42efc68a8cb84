// The fatal stop and the report of file results.
#include "extractor/stops.h"

#include <string>

#include "extractor/extractor_settings.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/program_end.h"
#include "shared/dos_result.h"

ExtractorStatus extractorStatus;

void FatalError(const Text255& message) {
    ExtractorStatus& status = extractorStatus;
    status.stopMessage = message;
    WriteConsole("\r\n");
    WriteConsoleName(message.View());
    WriteConsole("\r\n");
    if (status.stopEndsEntry && status.carryOnAfterStop != nullptr) {
        status.stopEndsEntry = false;
        if (status.stopsCarried < carriedStopLimit) {
            ++status.stopsCarried;
            status.carryOnAfterStop();
        }
        WriteDiagnostic("unzek: " + std::string(extractorSettings.archiveName.View()) +
                        ": the decoders stopped on damaged data " +
                        std::to_string(carriedStopLimit) + " times; the run ends at this entry");
    }
    WriteConsole("Returning to DOS\r\n\r\n");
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
