// The records of a scan.
#include "extractor/scan/scan_records.h"

#include "extractor/scan/scan_text.h"
#include "platform/code_page.h"
#include "shared/archive_records.h"

// Builds the JSON records in two steps. The functions named Before lay down every key, with null
// for what is not yet known, and so fix the order of the keys; the Complete functions then
// overwrite values in place. FileRecord runs both steps on blank facts for a file that was never
// walked, and SummaryRecord turns the totals into a record in one go. Stored names and comments
// are converted to UTF-8 on the way in, since JSON text must be UTF-8.
ScanRecord EntryRecordBefore(const EntryFacts& facts) {
    ScanRecord record;
    record["type"] = "entry";
    record["archive"] = facts.archivePath;
    record["index"] = facts.index;
    record["name"] = CodePageToUtf8(facts.name);
    // Keeps the stored bytes exactly, beside their converted form.
    record["name_hex"] = BytesInHex(facts.name);
    record["path"] = EntryPath(facts.archivePath, record["name"].get<std::string>());
    record["method"] = facts.method;
    record["method_name"] = MethodWord(facts.method);
    // The two flags are looked at for imploded entries alone, because the ZIP format gives the
    // same bits other meanings under other methods. With both set, the window is 8192 and the
    // trees are 3; with neither, 4096 and 2.
    bool imploded = facts.method == methodImploded;
    record["window"] = imploded
                           ? ScanRecord((facts.flags & flagImplodeLargeWindow) != 0 ? 8192 : 4096)
                           : ScanRecord(nullptr);
    record["trees"] = imploded ? ScanRecord((facts.flags & flagImplodeLiteralTree) != 0 ? 3 : 2)
                               : ScanRecord(nullptr);
    record["reading"] = nullptr;
    bool reduced = facts.method >= methodReducedFirst && facts.method <= methodReducedLast;
    // The factor is one less than the method: method 3 is factor 2.
    record["reduce_factor"] = reduced ? ScanRecord(facts.method - 1) : ScanRecord(nullptr);
    record["flags"] = facts.flags;
    record["version_needed"] = facts.versionNeeded;
    // Without a central record these fields hold only their default 0, which would read as a real
    // version or host, so null is written. Otherwise the low byte is the version and the high byte
    // the host: 0x0314 gives version 20 and host 3.
    record["version_made_by"] =
        facts.central ? ScanRecord(facts.versionMadeBy & 0xFFu) : ScanRecord(nullptr);
    record["host_system"] =
        facts.central ? ScanRecord(facts.versionMadeBy >> 8) : ScanRecord(nullptr);
    record["dos_attributes"] =
        facts.central ? ScanRecord(facts.externalAttributes & 0xFFu) : ScanRecord(nullptr);
    std::string modified = DosTimestamp(facts.modDate, facts.modTime);
    record["modified"] = modified.empty() ? ScanRecord(nullptr) : ScanRecord(modified);
    record["compressed_size"] = facts.compressedSize;
    record["uncompressed_size"] = facts.uncompressedSize;
    record["local_header_offset"] = facts.headerAt;
    record["crc32"] = CrcInHex(facts.crc32);
    record["computed_crc32"] = nullptr;
    record["verdict"] = nullptr;
    record["message"] = nullptr;
    return record;
}

void CompleteEntryRecord(ScanRecord& record, ScanVerdict verdict,
                         std::optional<uint32_t> computedCrc, ImplodeRule rule,
                         std::string_view message) {
    // With no rule, `reading` keeps the null it was begun with.
    if (rule != ImplodeRule::none) {
        record["reading"] = rule == ImplodeRule::usual ? "usual" : "earliest_writers";
    }
    // Tests whether a CRC is present, not its value, so a computed CRC of 0 is still written.
    record["computed_crc32"] =
        computedCrc ? ScanRecord(CrcInHex(*computedCrc)) : ScanRecord(nullptr);
    // The verdict's number is the index of its word, so the enum and the table must keep the same
    // order.
    record["verdict"] = scanVerdictNames[static_cast<size_t>(verdict)];
    record["message"] = message.empty() ? ScanRecord(nullptr) : ScanRecord(std::string(message));
}

ScanRecord ArchiveRecordBefore(const ArchiveFacts& facts) {
    ScanRecord record;
    record["type"] = "archive";
    record["path"] = facts.path;
    record["size"] = facts.size ? ScanRecord(*facts.size) : ScanRecord(nullptr);
    record["stub_size"] = facts.stubSize;
    record["comment"] = CodePageToUtf8(facts.comment);
    record["entries"] = nullptr;
    record["central_directory"] = facts.central;
    record["central_directory_agrees"] = nullptr;
    record["passed"] = ScanRecord::array();
    record["warnings"] = ScanRecord::array();
    record["verdict"] = nullptr;
    record["message"] = nullptr;
    return record;
}

void CompleteArchiveRecord(ScanRecord& record, uint32_t entries, std::optional<bool> agrees,
                           const std::vector<PassedBytes>& passed,
                           const std::vector<std::string>& warnings, ArchiveVerdict verdict,
                           std::string_view message) {
    record["entries"] = entries;
    record["central_directory_agrees"] = agrees ? ScanRecord(*agrees) : ScanRecord(nullptr);
    ScanRecord& stretches = record["passed"];
    // Starting from a new array leaves an empty list, not null, when nothing was passed over, and
    // keeps a second call from adding to the first one's stretches.
    stretches = ScanRecord::array();
    for (const PassedBytes& stretch : passed) {
        ScanRecord one;
        one["offset"] = stretch.offset;
        one["length"] = stretch.length;
        stretches.push_back(one);
    }
    ScanRecord& lines = record["warnings"];
    lines = ScanRecord::array();
    for (const std::string& warning : warnings) {
        lines.push_back(warning);
    }
    record["verdict"] = archiveVerdictNames[static_cast<size_t>(verdict)];
    record["message"] = message.empty() ? ScanRecord(nullptr) : ScanRecord(std::string(message));
}

ScanRecord FileRecord(const std::string& path, ArchiveVerdict verdict, std::string_view message) {
    ArchiveFacts facts;
    facts.path = path;
    ScanRecord record = ArchiveRecordBefore(facts);
    // The blank facts left 0, an empty comment and false here, which would pass for things learned
    // from the file.
    record["size"] = nullptr;
    record["stub_size"] = nullptr;
    record["comment"] = nullptr;
    record["central_directory"] = nullptr;
    CompleteArchiveRecord(record, 0, std::nullopt, {}, {}, verdict, message);
    // Must follow the completion, which has just written 0 entries; null says they were not
    // counted.
    record["entries"] = nullptr;
    return record;
}

ScanRecord SummaryRecord(const ScanTotals& totals, int exitCode) {
    ScanRecord record;
    record["type"] = "summary";
    record["schema_version"] = scanSchemaVersion;
    record["files"] = totals.files;
    record["archives"] = totals.archives;
    record["entries"] = totals.entries;
    // An ordered_json object keeps its members in a vector, so adding a key to `record` can
    // invalidate this reference. It is used up before `archive_verdicts` is added below; keep that
    // order.
    ScanRecord& verdicts = record["verdicts"];
    verdicts = ScanRecord::object();
    // Verdicts that never occurred get their key too, with a count of 0.
    for (size_t v = 0; v < scanVerdictCount; ++v) {
        verdicts[std::string(scanVerdictNames[v])] = totals.entryVerdicts[v];
    }
    ScanRecord& archiveVerdicts = record["archive_verdicts"];
    archiveVerdicts = ScanRecord::object();
    for (size_t v = 0; v < archiveVerdictCount; ++v) {
        archiveVerdicts[std::string(archiveVerdictNames[v])] = totals.archiveVerdicts[v];
    }
    record["not_archives"] = totals.noArchives;
    record["unreadable_folders"] = totals.unreadableFolders;
    record["exit_code"] = exitCode;
    return record;
}
