// The records of a scan as JSON: an entry's and an archive's, begun with what is known before
// the entry is decoded or the archive walked and completed with the verdict, and the summary.
// Each has every key of its kind, null where a value does not apply or is not known, so that
// scripts find the same keys on every line.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/scan/scan_schema.h"

using ScanRecord = nlohmann::ordered_json;

// What is known of an entry from its local header and its central record, if it has one.
struct EntryFacts {
    std::string archivePath;  // the archive as shown, "#" and the names of the entries it is in
    uint32_t index = 0;       // from 0, in the order the walk took the entries
    std::string name;         // the stored bytes
    uint16_t method = 0;
    uint16_t flags = 0;
    uint16_t versionNeeded = 0;
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    int64_t headerAt = 0;
    bool central = false;  // the fields below come from its central record
    uint16_t versionMadeBy = 0;
    uint32_t externalAttributes = 0;
};
ScanRecord EntryRecordBefore(const EntryFacts& facts);
// The rule of the reading of an imploded entry that its verdict judges.
enum class ImplodeRule : uint8_t { none, usual, earliestWriters };
// `computedCrc` for an entry decoded whole; `message` (UTF-8) the decoder's stop or why the
// entry was ended (empty: none).
void CompleteEntryRecord(ScanRecord& record, ScanVerdict verdict,
                         std::optional<uint32_t> computedCrc, ImplodeRule rule,
                         std::string_view message);

// What is known of an archive before its entries are walked.
struct ArchiveFacts {
    std::string path;
    std::optional<int64_t> size;  // not known for a pipe
    int64_t stubSize = 0;         // the bytes before the first entry: a program, an advert
    std::string comment;          // the stored bytes
    bool central = false;         // an end record with its central directory was found
};
ScanRecord ArchiveRecordBefore(const ArchiveFacts& facts);
struct PassedBytes {
    int64_t offset = 0;
    int64_t length = 0;
};
// `agrees` is empty when no central directory was found. Warnings and the message are UTF-8
// (a name in them already converted).
void CompleteArchiveRecord(ScanRecord& record, uint32_t entries, std::optional<bool> agrees,
                           const std::vector<PassedBytes>& passed,
                           const std::vector<std::string>& warnings, ArchiveVerdict verdict,
                           std::string_view message);
// The record of a file that was not read as an archive: unreadable, or no archive.
ScanRecord FileRecord(const std::string& path, ArchiveVerdict verdict, std::string_view message);

// What a whole scan came to.
struct ScanTotals {
    uint32_t files = 0;  // files found or named that were looked at
    uint32_t archives = 0;
    uint32_t entries = 0;
    VerdictCounts entryVerdicts{};
    std::array<uint32_t, archiveVerdictCount> archiveVerdicts{};
    uint32_t noArchives = 0;  // files found in folders that are no archive
    uint32_t unreadableFolders = 0;
};
ScanRecord SummaryRecord(const ScanTotals& totals, int exitCode);
