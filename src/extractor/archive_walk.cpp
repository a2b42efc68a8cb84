// The walk over the archive's entries.
#include "extractor/archive_walk.h"

#include <string>

#include "extractor/archive_listing.h"
#include "extractor/archive_reader.h"
#include "extractor/archive_salvage.h"
#include "extractor/archive_start.h"
#include "extractor/extract_entry.h"
#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "platform/diagnostics.h"
#include "platform/dos_search.h"
#include "platform/program_end.h"
#include "shared/filename.h"

namespace {

// Whether the filespecs select the current entry. Every filespec is tried, not only up to the
// first that matches, so that each one that matches an entry counts as having selected one.
// Where the options treat the folders of names as folders (--list, --test, --dirs), a "/"
// in a name separates folders as "\" does, so that a filespec of a folder selects it.
bool Selected() {
    const ExtractorSettings& settings = extractorSettings;
    bool selected = settings.everyEntry;
    Text255 name = currentEntry.entryName;
    if (settings.mode != ExtractorMode::extract || settings.makeFolders) {
        for (uint8_t i = 0; i < name.length; ++i) {
            name.chars[i] = name.chars[i] == '/' ? '\\' : name.chars[i];
        }
    }
    for (uint16_t i = 0; i < settings.fileSpecCount; ++i) {
        if (MatchFileSpec(settings.fileSpecs[i], name)) {
            selected = true;
            fileSpecUse.selected[i] = true;
        }
    }
    return selected;
}

// A word that selected nothing may have been meant as the output folder: a name without
// wildcards that names nothing on disk is said to be no folder either.
void NameUnusedFileSpecs() {
    const ExtractorSettings& settings = extractorSettings;
    for (uint16_t i = 0; i < settings.typedFileSpecs; ++i) {
        if (fileSpecUse.selected[i]) {
            continue;
        }
        std::string spec(settings.fileSpecs[i].View());
        std::string line =
            "unzek: " + spec + ": no entry of " + UpperText(settings.archiveName) + " matches it";
        SearchRec search;
        if (spec.find_first_of("*?") == std::string::npos &&
            FindFirst(spec, attrDirectory | attrHidden | attrSystem | attrReadOnly, search) != 0) {
            line += ", and there is no folder of that name either";
        }
        WriteDiagnostic(line);
    }
}

bool ReadNextHeader() {
    return extractorSettings.salvage ? ReadSalvagedHeader() : ReadLocalHeader();
}

// Each entry in turn, from the read position to the end of the entries.
void TakeEntries() {
    const ExtractorSettings& settings = extractorSettings;
    while (ReadNextHeader()) {
        if (!Selected()) {
            SkipForward(currentEntry.compressedSize);
            NoteEntryCheck(EntryCheck::unchecked);
            continue;
        }
        switch (settings.mode) {
            case ExtractorMode::extract:
                ProcessSelectedEntry();
                break;
            case ExtractorMode::list:
                entryVerdict = {};
                ListSelectedEntry();
                break;
            case ExtractorMode::test:
                TestSelectedEntry();
                break;
        }
        const EntryVerdict& verdict = entryVerdict;
        NoteEntryCheck(!verdict.decoded ? EntryCheck::unchecked
                       : verdict.intact ? EntryCheck::intact
                                        : EntryCheck::damaged,
                       verdict.unread);
    }
}

void EndWalk() {
    const ExtractorSettings& settings = extractorSettings;
    std::string comment;
    if (settings.mode == ExtractorMode::list) {
        comment = ReadArchiveComment();
    }
    CloseArchive();
    if (settings.mode == ExtractorMode::list) {
        EndListing();
        ListComment(comment);
    } else if (settings.mode == ExtractorMode::test) {
        EndTest();
    }
    NameUnusedFileSpecs();
}

// A salvage goes on after a decoder stopped on an entry's corrupt data: the entry ends
// there, the walk takes the rest, and the program ends as a walk that returned would. The
// stopped decoder's frames stay below on the stack; nothing returns to them.
[[noreturn]] void CarryOnAfterStop() {
    EndStoppedEntry();
    NoteEntryCheck(EntryCheck::damaged);
    TakeEntries();
    EndWalk();
    ExitProgram(ExitCodeOfWalk());
}

}  // namespace

void WalkArchive() {
    const ExtractorSettings& settings = extractorSettings;
    OpenArchive();
    if (settings.salvage) {
        StartSalvage();
        extractorStatus.carryOnAfterStop = CarryOnAfterStop;
    } else {
        FindArchiveStart();
    }
    if (settings.mode == ExtractorMode::list) {
        BeginListing();
    }
    TakeEntries();
    EndWalk();
}

int ExitCodeOfWalk() {
    if (!archiveSalvage.passed.empty()) {
        return 2;
    }
    if (extractorStatus.entryFailed) {
        return 1;
    }
    const ExtractorSettings& settings = extractorSettings;
    for (uint16_t i = 0; i < settings.typedFileSpecs; ++i) {
        if (!fileSpecUse.selected[i]) {
            return 11;
        }
    }
    return 0;
}
