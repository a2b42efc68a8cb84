// The scan of one file in a worker.
#include "extractor/scan/scan_worker.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "extractor/archive_reader.h"
#include "extractor/archive_salvage.h"
#include "extractor/archive_start.h"
#include "extractor/decode/entry_io.h"
#include "extractor/decode/imploded_readings.h"
#include "extractor/extract_entry.h"
#include "extractor/extractor_settings.h"
#include "extractor/output_name.h"
#include "extractor/scan/scan_messages.h"
#include "extractor/scan/scan_records.h"
#include "extractor/scan/scan_settings.h"
#include "extractor/scan/scan_text.h"
#include "extractor/stops.h"
#include "platform/code_page.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"
#include "platform/workers.h"
#include "shared/archive_records.h"

namespace {

// The archive this worker scans.
struct ArchiveScan {
    std::string path;   // as shown: the file's path, then "#" and an entry's name for each level
    uint8_t depth = 0;  // 0 for a file, 1 to deepestNestedArchive for an archive in an entry
    uint32_t entries = 0;
    VerdictCounts counts{};
    bool agrees = true;  // each entry so far has a central record that says what its header says
    std::vector<std::string> warnings;
    ScanRecord archiveRecord;  // begun; only for JSON
    ScanRecord entryRecord;    // of the entry being decoded; only for JSON
};
ArchiveScan archiveScan;
// The file in memory of this worker's copies of entries, kept from archive to archive (empty
// between them), as a new one costs the host more than an emptied one.
FileHandle copiesFile = 0;

// "entry 3 (README.TXT)": how a warning names the current entry.
std::string EntryInWarning(uint32_t index) {
    return "entry " + std::to_string(index) + " (" + CodePageToUtf8(currentEntry.entryName.View()) +
           ")";
}

void Warn(std::string warning) {
    archiveScan.warnings.push_back(std::move(warning));
}

EntryFacts FactsOfEntry(uint32_t index) {
    const CurrentEntry& entry = currentEntry;
    EntryFacts facts;
    facts.archivePath = archiveScan.path;
    facts.index = index;
    facts.name = entry.entryName.View();
    facts.method = entry.method;
    facts.flags = entry.flags;
    facts.versionNeeded = entry.versionNeeded;
    facts.modTime = entry.modTime;
    facts.modDate = entry.modDate;
    facts.crc32 = entry.crc32;
    facts.compressedSize = static_cast<uint32_t>(entry.compressedSize);
    facts.uncompressedSize = static_cast<uint32_t>(entry.uncompressedSize);
    facts.headerAt = archiveSalvage.headerAt;
    if (const CentralRecord* record = CentralRecordAt(archiveSalvage.headerAt)) {
        facts.central = true;
        facts.versionMadeBy = record->versionMadeBy;
        facts.externalAttributes = record->externalAttributes;
    }
    return facts;
}

// Whether the entry's local header and its central record say the same, and whether the walk
// took the header's sizes as they stand; a warning for each that does not hold.
void CheckAgainstCentralRecord(uint32_t index) {
    const ArchiveSalvage& salvage = archiveSalvage;
    const LocalFileHeader& local = salvage.localHeader;
    const CurrentEntry& entry = currentEntry;
    if (static_cast<uint32_t>(entry.compressedSize) != local.compressedSize) {
        Warn(EntryInWarning(index) + ": its local header gives " +
             std::to_string(local.compressedSize) + " compressed bytes; " +
             std::to_string(entry.compressedSize) + " were taken");
    }
    if (salvage.endAt < 0) {
        return;
    }
    const CentralRecord* record = CentralRecordAt(salvage.headerAt);
    if (record == nullptr) {
        archiveScan.agrees = false;
        Warn(EntryInWarning(index) + ": the central directory has no record of it");
        return;
    }
    std::string differ;
    auto Compare = [&differ](bool same, const char* field) {
        if (!same) {
            differ += differ.empty() ? field : std::string(", ") + field;
        }
    };
    Compare(record->versionNeeded == local.versionNeeded, "version needed");
    Compare(record->flags == local.flags, "flags");
    Compare(record->method == local.method, "method");
    Compare(record->modTime == local.modTime && record->modDate == local.modDate, "date");
    Compare(record->crc32 == local.crc32, "CRC-32");
    Compare(record->compressedSize == local.compressedSize &&
                record->uncompressedSize == local.uncompressedSize,
            "sizes");
    if (!differ.empty()) {
        archiveScan.agrees = false;
        Warn(EntryInWarning(index) + ": its central record gives another " + differ);
    }
}

ScanVerdict VerdictOfTest() {
    switch (entryVerdict.result) {
        case TestResult::intact:
            return LeavesOutputPath(currentEntry.entryName) ? ScanVerdict::unsafeName
                                                            : ScanVerdict::ok;
        case TestResult::crcMismatch:
            return ScanVerdict::crcMismatch;
        case TestResult::dataCutShort:
            return ScanVerdict::dataCutShort;
        case TestResult::shortOutput:
            return ScanVerdict::shortOutput;
        case TestResult::unknownMethod:
            return ScanVerdict::unsupportedMethod;
        case TestResult::encrypted:
            return ScanVerdict::encrypted;
        case TestResult::stoppedOnDamage:
            return ScanVerdict::badData;
        case TestResult::noMemory:
            return ScanVerdict::noMemory;
    }
    return ScanVerdict::badData;
}

ImplodeRule RuleOfReading() {
    const CurrentEntry& entry = currentEntry;
    if (entry.method != methodImploded || !entryVerdict.decoded) {
        return ImplodeRule::none;
    }
    uint8_t treeCount = (entry.flags & flagImplodeLiteralTree) != 0 ? 3 : 2;
    return implodedReading.minMatch == treeCount ? ImplodeRule::usual
                                                 : ImplodeRule::earliestWriters;
}

void ScanArchive(const std::string& path, uint8_t depth);

// The archive the entry just decoded holds, in a worker of its own that reads the copy of
// the entry's bytes; its messages go on to this worker's maker as they come.
void ScanArchiveInEntry(uint32_t index) {
    ArchiveScan& scan = archiveScan;
    std::string path = scan.path + "#" + CodePageToUtf8(currentEntry.entryName.View());
    Worker worker;
    switch (StartWorker(worker, WorkerKind::oneJob)) {
        case StartedAs::worker: {
            FileHandle inner = outputCopy.file;
            outputCopy = {};
            copiesFile = 0;  // the one this worker reads: its own copies go to a new one
            SeekFile(inner, 0);
            ReadArchiveFrom(inner);
            ScanArchive(path, static_cast<uint8_t>(scan.depth + 1));
            ExitProgram(0);
        }
        case StartedAs::maker: {
            WorkerEnd end = RelayWorker(worker);
            ScanMessage message(ScanMessageKind::nestedEnds);
            message.PutByte(scan.depth);
            message.PutWorkerEnd(end);
            message.Send();
            return;
        }
        case StartedAs::failed:
            Warn(EntryInWarning(index) + " holds an archive, not scanned: " +
                 "no worker could be started for it: " + WorkerFailureReason());
            return;
    }
}

// The report of the entry just tested, or ended by its decoder's stop; then the archive in it.
void EndScannedEntry(uint32_t index) {
    ArchiveScan& scan = archiveScan;
    const EntryVerdict& verdict = entryVerdict;
    NoteEntryCheck(!verdict.decoded ? EntryCheck::unchecked
                   : verdict.intact ? EntryCheck::intact
                                    : EntryCheck::damaged,
                   verdict.unread);
    ScanVerdict scanVerdict = VerdictOfTest();
    ++scan.counts[static_cast<size_t>(scanVerdict)];
    std::string_view stop =
        scanVerdict == ScanVerdict::badData ? extractorStatus.stopMessage.View() : "";
    ScanMessage message(ScanMessageKind::entryEnds);
    message.PutByte(static_cast<uint8_t>(scanVerdict));
    if (scanSettings.json) {
        bool whole = verdict.decoded && verdict.result != TestResult::stoppedOnDamage;
        CompleteEntryRecord(scan.entryRecord, scanVerdict,
                            whole ? std::optional<uint32_t>(verdict.computedCrc) : std::nullopt,
                            RuleOfReading(), stop);
        message.PutText(JsonLine(scan.entryRecord));
    } else {
        message.PutText({});
    }
    message.PutText(stop);
    message.Send();
    const OutputCopy& copy = outputCopy;
    if (!verdict.decoded || copy.file == 0) {
        return;
    }
    if (!copy.dropped && copy.size > 0) {
        ScanArchiveInEntry(index);
    } else if (copy.passedLimit) {
        Warn(EntryInWarning(index) + " holds an archive, not scanned: it is larger than " +
             std::to_string(nestedArchiveLimit >> 20) + " MiB");
    }
}

void ScanEntry() {
    ArchiveScan& scan = archiveScan;
    uint32_t index = scan.entries++;
    ScanMessage message(ScanMessageKind::entryBegins);
    message.PutText(CodePageToUtf8(currentEntry.entryName.View()));
    if (scanSettings.json) {
        scan.entryRecord = EntryRecordBefore(FactsOfEntry(index));
        message.PutText(JsonLine(scan.entryRecord));
    } else {
        message.PutText({});
    }
    message.Send();
    if (!scanFaults.crashAtEntry.empty() &&
        currentEntry.entryName.View() == scanFaults.crashAtEntry) {
        std::abort();
    }
    CheckAgainstCentralRecord(index);
    TestSelectedEntry();
    EndScannedEntry(index);
}

void ScanEntries() {
    while (ReadSalvagedHeader()) {
        ScanEntry();
    }
}

// The archive's own report, once its entries are over.
void EndArchiveScan() {
    ArchiveScan& scan = archiveScan;
    const ArchiveSalvage& salvage = archiveSalvage;
    std::optional<bool> agrees;
    if (salvage.endAt >= 0) {
        if (salvage.central.size() != salvage.entriesTotal) {
            Warn("the end record counts " + std::to_string(salvage.entriesTotal) +
                 " entries; the central directory holds " + std::to_string(salvage.central.size()) +
                 " records");
        }
        if (salvage.central.size() != scan.entries) {
            Warn("the central directory names " + std::to_string(salvage.central.size()) +
                 " entries; " + std::to_string(scan.entries) + " were found");
        }
        agrees = scan.agrees && salvage.central.size() == scan.entries &&
                 salvage.central.size() == salvage.entriesTotal;
    }
    ArchiveVerdict verdict = ArchiveVerdictOf(scan.counts, salvage.passed.size());
    ScanMessage message(ScanMessageKind::archiveEnds);
    message.PutByte(static_cast<uint8_t>(verdict));
    message.PutNumber(static_cast<int64_t>(salvage.passed.size()));
    if (scanSettings.json) {
        std::vector<PassedBytes> passed;
        for (const PassedStretch& stretch : salvage.passed) {
            passed.push_back({stretch.first, stretch.last - stretch.first + 1});
        }
        CompleteArchiveRecord(scan.archiveRecord, scan.entries, agrees, passed, scan.warnings,
                              verdict, {});
        message.PutText(JsonLine(scan.archiveRecord));
    } else {
        message.PutText({});
    }
    message.Send();
}

// A decoder stopped on the entry's data: the entry ends there, the rest of the archive is
// scanned, and the worker ends. The stopped decoder's frames stay below on the stack. The
// maker finds the job's messages whole at the worker's end, and gives the files it had not
// begun to another.
[[noreturn]] void CarryOnAfterScanStop() {
    EndStoppedEntry();
    EndScannedEntry(archiveScan.entries - 1);
    ScanEntries();
    EndArchiveScan();
    ExitProgram(0);
}

// Before a stop ends the worker: its message, which only this process knows.
void SendStop() {
    ScanMessage message(ScanMessageKind::stop);
    message.PutText(extractorStatus.stopMessage.View());
    message.Send();
}

// The archive whose reader has just made its first fill.
void ScanArchive(const std::string& path, uint8_t depth) {
    ArchiveScan& scan = archiveScan;
    scan = {};
    scan.path = path;
    scan.depth = depth;
    extractorSettings.archiveName = path;
    testSummary = {};
    entryVerdict = {};
    currentEntry = {};
    extractorStatus.entryFailed = false;
    extractorStatus.stopsCarried = 0;
    extractorStatus.stopMessage = {};
    StartSalvage();
    const ArchiveSalvage& salvage = archiveSalvage;
    ScanMessage message(ScanMessageKind::archiveBegins);
    message.PutByte(depth);
    message.PutText(path);
    if (scanSettings.json) {
        ArchiveFacts facts;
        facts.path = path;
        if (salvage.archiveSize >= 0) {
            facts.size = salvage.archiveSize;
        }
        facts.stubSize = salvage.nextAt;
        facts.comment = salvage.comment;
        facts.central = salvage.endAt >= 0;
        scan.archiveRecord = ArchiveRecordBefore(facts);
        message.PutText(JsonLine(scan.archiveRecord));
    } else {
        message.PutText({});
    }
    message.Send();
    // The entries' bytes are copied for an archive stored in one, as deep as archives are
    // scanned; the copy's file is this worker's own, never the one it reads.
    OutputCopy& copy = outputCopy;
    copy = {};
    if (depth < deepestNestedArchive && (copiesFile != 0 || CreateMemoryFile(copiesFile) == 0)) {
        copy.file = copiesFile;
        copy.start = localHeaderSignature;
        copy.limit = nestedArchiveLimit;
    }
    ScanEntries();
    EndArchiveScan();
    if (copy.file != 0 && copy.size > 0 &&
        (SeekFile(copy.file, 0) != 0 || TruncateFile(copy.file) != 0)) {
        CloseFile(copiesFile);
        copiesFile = 0;
    }
    copy = {};
}

// Whether the file just opened is an archive: it begins with a local header, or an end record
// near its end points to a central directory that can be (a first record's signature where it
// stands, or none for an archive without entries). The reader is at the start again after.
bool IsArchive() {
    const ArchiveReader& reader = archiveReader;
    if (reader.inputCount >= 4 && SignatureIs(reader.inputBuffer, localHeaderSignature)) {
        return true;
    }
    if (!reader.canSeek) {
        return false;
    }
    CentralDirectoryPlace place;
    uint8_t signature[4];
    bool plausible = FindCentralDirectory(place) &&
                     ((place.entriesTotal == 0 && place.centralAt == place.endAt) ||
                      (ReadArchiveAt(place.centralAt, signature, 4) &&
                       SignatureIs(signature, centralHeaderSignature)));
    SeekArchive(0);
    return plausible;
}

void SendFileOutcome(ScanMessageKind kind, std::string_view why) {
    ScanMessage message(kind);
    message.PutText(why);
    message.Send();
}

void ScanFile(const std::string& path) {
    FileHandle file = 0;
    uint16_t result = OpenHostFileWhole(path, file);
    uint8_t probe[4];
    uint16_t got = 0;
    // A file that opens but cannot be read (a failing disk, a special file of the system) is
    // told apart from an archive whose reading fails later.
    if (result == 0) {
        result = ReadFile(file, probe, sizeof probe, got);
    }
    if (result == 0) {
        result = SeekFile(file, 0);
    }
    if (result != 0) {
        SendFileOutcome(ScanMessageKind::unreadable, FileFailureReason());
    } else {
        ReadArchiveFrom(file);
        if (IsArchive()) {
            ScanArchive(path, 0);
        } else {
            SendFileOutcome(ScanMessageKind::noArchive, {});
        }
    }
    if (file != 0) {
        CloseFile(file);
    }
}

}  // namespace

void RunScanWorker() {
    ExtractorSettings& settings = extractorSettings;
    settings.mode = ExtractorMode::test;
    settings.salvage = true;
    settings.everyEntry = true;
    settings.fileSpecCount = 1;
    settings.fileSpecs[0] = Text255("*.*");
    extractorStatus.carryOnAfterStop = CarryOnAfterScanStop;
    extractorStatus.beforeStopEnds = SendStop;
    std::string paths;
    while (ReceiveJob(paths)) {
        for (size_t at = 0, end; (end = paths.find('\0', at)) != std::string::npos; at = end + 1) {
            ScanMessage(ScanMessageKind::fileBegins).Send();
            ScanFile(paths.substr(at, end - at));
        }
        EndJob();
    }
    ExitProgram(0);
}
