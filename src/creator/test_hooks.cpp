// The reset of zekpak's program-wide state for tests and fuzz harnesses.
#include "creator/test_hooks.h"

#include "creator/archive_output.h"
#include "creator/archive_writer.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/stops.h"
#include "creator/voravi.h"

void ResetCreatorState() {
    creatorSettings = {};
    creatorStatus = {};
    fileList = {};
    archiveOutput = {};
    sourceReader = {};
    entryWriter = {};
    voraviTables = {};
    voraviState = {};
}
