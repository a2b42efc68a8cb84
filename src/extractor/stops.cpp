// The fatal stop and the report of file results.
#include "extractor/stops.h"

#include <string>

#include "extractor/extractor_settings.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/program_end.h"
#include "shared/dos_result.h"
#include "shared/filename.h"

ExtractorStatus extractorStatus;

namespace {

// In a salvage, while an entry's data are decoded, the stop ends that entry and the run goes
// on through the carry-on, which never returns; otherwise this returns.
void CarryOnInASalvage() {
    ExtractorStatus& status = extractorStatus;
    if (!status.stopEndsEntry || status.carryOnAfterStop == nullptr) {
        return;
    }
    status.stopEndsEntry = false;
    if (status.stopsCarried < carriedStopLimit) {
        ++status.stopsCarried;
        status.carryOnAfterStop();
    }
    WriteDiagnostic("unzek: " + UpperText(extractorSettings.archiveName) +
                    ": the decoders stopped on damaged data " + std::to_string(carriedStopLimit) +
                    " times; the run ends at this entry");
}

[[noreturn]] void EndAfterStop() {
    if (extractorStatus.beforeStopEnds != nullptr) {
        extractorStatus.beforeStopEnds();
    }
    ExitProgram(128);
}

}  // namespace

void FatalError(const Text255& message) {
    extractorStatus.stopMessage = message;
    WriteConsole("\r\n");
    WriteConsoleName(message.View());
    WriteConsole("\r\n");
    CarryOnInASalvage();
    WriteConsole("Returning to DOS\r\n\r\n");
    EndAfterStop();
}

void StopOnCorruptData(const Text255& message) {
    extractorStatus.stopMessage = message;
    CarryOnInASalvage();
    EndAfterStop();
}

bool ReportFileResult(uint16_t result) {
    if (result == 0) {
        return true;
    }
    WriteConsole(DosResultText(result).View());
    WriteConsole("\r\n");
    return false;
}
