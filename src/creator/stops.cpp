// The fatal report and the stop at a failed file operation.
#include "creator/stops.h"

#include "platform/console.h"
#include "platform/program_end.h"
#include "shared/dos_result.h"

CreatorStatus creatorStatus;

void HaltWithError(const Text255& message) {
    WriteConsole("\r\n\r\nVoravi.Exe\r\n   Error: ");
    // The messages are the program's own texts; their CR LF breaks the line.
    WriteConsole(message.View());
    WriteConsole("\r\n   Program halted\r\n\r\n\r\n");
    ExitProgram(128);
}

void StopOnFileError(uint16_t result) {
    // The line may be a "Processing " line with its figure: the report starts a line of its own.
    if (CursorColumn() > 1) {
        WriteConsole("\r\n");
    }
    WriteConsole(DosResultText(result).View());
    WriteConsole("\r\n");
    ExitProgram(result);
}
