// Resets for tests and fuzz harnesses.
#include "platform/test_hooks.h"

#include "platform/dos_memory.h"
#include "platform/host_paths.h"
#include "platform/platform_internal.h"

void SetArenaParagraphs(uint16_t paragraphs) {
    SetArenaSize(paragraphs);
}

void ResetDosMachine() {
    FreeAllBlocks(arenaParagraphs);
    CloseAllFiles();
    ForgetConsoleLine();
    ForgetDirectoryCache();
}
