// The reset of zekpak's program-wide state, the forced choice of imploding and the damaged
// read-back, for tests and fuzz harnesses.
#include "creator/test_hooks.h"

#include "creator/archive_comment.h"
#include "creator/archive_output.h"
#include "creator/archive_set.h"
#include "creator/archive_writer.h"
#include "creator/check/archive_check.h"
#include "creator/check/check_stream.h"
#include "creator/check/check_unimplode.h"
#include "creator/check/check_unshrink.h"
#include "creator/creator_settings.h"
#include "creator/file_list.h"
#include "creator/implode/implode_encoder.h"
#include "creator/implode/implode_matches.h"
#include "creator/implode/implode_output.h"
#include "creator/shrink/voravi.h"
#include "creator/stops.h"

// Plain assignment of fresh records: FreeBlock is not called, so the blocks voraviTables points to
// are forgotten, not given back, and AllocVoraviTables must run again before the dictionary is
// used.
void ResetCreatorState() {
    creatorSettings = {};
    creatorStatus = {};
    fileList = {};
    archiveOutput = {};
    sourceReader = {};
    entryWriter = {};
    voraviTables = {};
    voraviState = {};
    // This also drops a choice made by ForceImplode, so a harness calls that after the reset, not
    // before.
    implodeEncoder = {};
    matchFinder = {};
    implodeBits = {};
    archiveComment = {};
    archiveSet = {};
    archiveCheck = {};
    readBack = {};
    checkedOutput = {};
    checkUnshrinkTables = {};
    checkUnimplodeTables = {};
}

// Only the offset is stored, so a second call replaces the first and one position at a time is
// damaged.
void DamageReadBack(int64_t offset) {
    readBack.damagedOffset = offset;
}

void ForceImplode(uint16_t flags, ImplodeParse parse) {
    ImplodeEncoder& encoder = implodeEncoder;
    encoder.forced = true;
    // Only the first variant's flags are compared: any other value, even one that belongs to no
    // variant, selects index 1.
    encoder.forcedVariant = flags == implodeVariants[0].flags ? 0 : 1;
    encoder.forcedParse = parse;
}
