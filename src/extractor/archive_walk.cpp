// The walk over the archive's entries.
#include "extractor/archive_walk.h"

#include "extractor/archive_reader.h"
#include "extractor/extract_entry.h"
#include "extractor/extractor_settings.h"
#include "shared/filename.h"

void WalkArchive() {
    OpenArchive();
    const ExtractorSettings& settings = extractorSettings;
    while (ReadLocalHeader()) {
        bool selected = false;
        for (uint16_t i = 0; i < settings.fileSpecCount && !selected; ++i) {
            selected = MatchFileSpec(settings.fileSpecs[i], currentEntry.entryName);
        }
        if (selected) {
            ProcessSelectedEntry();
        } else {
            SkipForward(currentEntry.compressedSize);
        }
    }
    CloseArchive();
}
