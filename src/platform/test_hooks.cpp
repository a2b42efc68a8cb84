// Resets for tests and fuzz harnesses.
#include "platform/test_hooks.h"

#include "platform/code_page.h"
#include "platform/dos_memory.h"
#include "platform/internal/host_paths.h"
#include "platform/internal/machine_state.h"

// Hands test settings to the state they govern: disk faults go straight into diskFaults, the rest
// through calls to other modules.
void SetArenaParagraphs(uint16_t paragraphs) {
    SetArenaSize(paragraphs);
}

void SetDiskSpace(int64_t bytes) {
    diskFaults.diskSpace = bytes;
}

void SetReadsBeforeFailure(int64_t bytes) {
    diskFaults.readsBeforeFailure = bytes;
}

void SetFileSizeLimit(int32_t bytes) {
    diskFaults.fileSizeLimit = bytes;
}

void RestartConsole() {
    ForgetConsoleLine();
}

uint64_t FileReadsMade() {
    return diskFaults.readsMade;
}

void ResetDosMachine() {
    // The empty braces bring back the member defaults, -1, -1, INT32_MAX and 0, before
    // CloseAllFiles runs.
    diskFaults = {};
    FreeAllBlocks(arenaParagraphs);
    CloseAllFiles();
    ForgetConsoleLine();
    ForgetDirectoryCache();
    SelectCodePage("raw");
}
