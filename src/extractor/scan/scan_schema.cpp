// The words of a scan's records.
#include "extractor/scan/scan_schema.h"

#include "shared/archive_records.h"

// Ties the verdict words to their enums at compile time and gives compression methods their names.
// Each check compares the last word of a table with its enumerator, so the order of the earlier
// words has to be kept by hand.
static_assert(scanVerdictNames[static_cast<size_t>(ScanVerdict::noMemory)] == "no_memory");
static_assert(archiveVerdictNames[static_cast<size_t>(ArchiveVerdict::notArchive)] ==
              "not_archive");

std::string_view MethodWord(uint16_t method) {
    // All reduced methods share one word; the record's `reduce_factor` tells them apart.
    if (method >= methodReducedFirst && method <= methodReducedLast) {
        return "reduced";
    }
    switch (method) {
        case methodStored:
            return "stored";
        case methodShrunk:
            return "shrunk";
        case methodImploded:
            return "imploded";
        case 7:
            return "tokenized";
        case 8:
            return "deflated";
        case 9:
            return "deflate64";
        case 10:
            return "pkware_dcl_imploded";
        case 12:
            return "bzip2";
        case 14:
            return "lzma";
        case 93:
            return "zstandard";
        case 95:
            return "xz";
        case 98:
            return "ppmd";
        case 99:
            return "aes_encrypted";
        // The record also carries the method's number, so an unlisted code is not lost.
        default:
            return "unknown";
    }
}
