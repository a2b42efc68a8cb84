// The words of a scan's records, which scripts rely on: the schema's version, the verdicts of
// entries and archives, and how the verdicts are counted on the line of an archive.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Carried in every summary record; raised whenever a key or a verdict changes meaning or goes.
constexpr int scanSchemaVersion = 1;

// What became of an entry, in the order of scanVerdictNames.
enum class ScanVerdict : uint8_t {
    ok,                 // decoded whole, with its CRC-32
    crcMismatch,        // decoded whole, with another CRC-32
    dataCutShort,       // the archive ends inside its compressed data
    shortOutput,        // its data end before its size
    unsupportedMethod,  // a method unzek does not decode
    encrypted,          // not decoded
    unsafeName,         // decoded whole, but its name leads out of any output folder
    badData,            // its decoder stopped on its data, or its worker ended in it
    noMemory,           // its method's tables could not be had
};
constexpr size_t scanVerdictCount = 9;
constexpr std::array<std::string_view, scanVerdictCount> scanVerdictNames = {
    "ok",        "crc_mismatch", "data_cut_short", "short_output", "unsupported_method",
    "encrypted", "unsafe_name",  "bad_data",       "no_memory",
};

// What became of an archive, in the order of archiveVerdictNames. The worse of two is the
// later, but for the last two, which no archive that was read can have.
enum class ArchiveVerdict : uint8_t {
    ok,           // every entry ok, nothing passed over
    unsupported,  // some entry could not be checked here (method, encryption, memory)
    damaged,      // some entry was not intact, or a stretch of the archive held no entry
    stopped,      // its scan ended before the archive did: a read failed, or a fatal stop
    crashed,      // its worker was ended by a signal
    unreadable,   // the file could not be opened or read
    notArchive,   // a file named on the command line that is no archive
};
constexpr size_t archiveVerdictCount = 7;
constexpr std::array<std::string_view, archiveVerdictCount> archiveVerdictNames = {
    "ok", "unsupported", "damaged", "stopped", "crashed", "unreadable", "not_archive",
};

// The three counts of an archive's line: entries intact, damaged, and not checkable here.
enum class VerdictGroup : uint8_t { intact, damaged, unsupported };
constexpr VerdictGroup GroupOf(ScanVerdict verdict) {
    switch (verdict) {
        case ScanVerdict::ok:
            return VerdictGroup::intact;
        case ScanVerdict::unsupportedMethod:
        case ScanVerdict::encrypted:
        case ScanVerdict::noMemory:
            return VerdictGroup::unsupported;
        default:
            return VerdictGroup::damaged;
    }
}

using VerdictCounts = std::array<uint32_t, scanVerdictCount>;

// The verdict of an archive that was read to its end, from its entries' verdicts and the
// stretches passed over.
constexpr ArchiveVerdict ArchiveVerdictOf(const VerdictCounts& counts, size_t passed) {
    bool unsupported = false;
    for (size_t v = 0; v < scanVerdictCount; ++v) {
        if (counts[v] == 0) {
            continue;
        }
        VerdictGroup group = GroupOf(static_cast<ScanVerdict>(v));
        if (group == VerdictGroup::damaged) {
            return ArchiveVerdict::damaged;
        }
        unsupported = unsupported || group == VerdictGroup::unsupported;
    }
    if (passed > 0) {
        return ArchiveVerdict::damaged;
    }
    return unsupported ? ArchiveVerdict::unsupported : ArchiveVerdict::ok;
}

// The name of a compression method, as the records give it: those of the era and the common
// later ones; "unknown" for any other code.
std::string_view MethodWord(uint16_t method);
