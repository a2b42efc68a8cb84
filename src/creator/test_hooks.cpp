// The reset of zekpak's program-wide state, and the forced choice of imploding, for tests and
// fuzz harnesses.
#include "creator/test_hooks.h"

#include "creator/archive_output.h"
#include "creator/archive_writer.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/implode_encoder.h"
#include "creator/implode_matches.h"
#include "creator/implode_output.h"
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
    implodeEncoder = {};
    matchFinder = {};
    implodeBits = {};
}

void ForceImplode(uint16_t flags, ImplodeParse parse) {
    ImplodeEncoder& encoder = implodeEncoder;
    encoder.forced = true;
    encoder.forcedVariant = flags == implodeVariants[0].flags ? 0 : 1;
    encoder.forcedParse = parse;
}
