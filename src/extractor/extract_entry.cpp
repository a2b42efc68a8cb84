// Extraction of one selected entry into the output path.
#include "extractor/extract_entry.h"

#include <string>
#include <string_view>

#include "extractor/archive_reader.h"
#include "extractor/decode/bit_stream.h"
#include "extractor/decode/entry_io.h"
#include "extractor/decode/method_table.h"
#include "extractor/extractor_settings.h"
#include "extractor/output_name.h"
#include "extractor/stops.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "shared/archive_records.h"
#include "shared/filename.h"

TestSummary testSummary;
EntryVerdict entryVerdict;

namespace {

void SkipEntryData() {
    SkipForward(currentEntry.compressedSize);
}

void CouldNotOpen(std::string_view path) {
    WriteConsole("Could not open output file ");
    WriteConsoleName(path);
    WriteConsole("!  Skipping to next file ...\r\n");
    SkipEntryData();
    extractorStatus.entryFailed = true;
}

void BeginExtractingLine() {
    WriteConsole("Extracting: ");
    WriteConsoleName(entryCounters.entryPath);
    WriteConsole(" ...    ");
}

void EndExtractingLine() {
    uint16_t column = CursorColumn();
    if (column > 4) {
        SetCursor(static_cast<uint16_t>(column - 4), CursorRow());
    }
    ClearToEndOfLine();
    WriteConsole(" done\r\n");
}

// An entry that is not decoded: the lines of a skipped entry, its data passed over, and
// nothing created. `why` is the memory line, the unknown method's line (which ends in a
// blank and takes the name), or empty.
void SkipUndecodable(std::string_view why) {
    BeginExtractingLine();
    if (!why.empty()) {
        WriteConsole(why);
        if (why.back() == ' ') {
            WriteConsoleName(currentEntry.entryName.View());
        }
        WriteConsole("\r\n");
    }
    WriteConsole("Skipping ");
    WriteConsoleName(currentEntry.entryName.View());
    WriteConsole(" ...\r\n");
    EndExtractingLine();
    SkipEntryData();
    extractorStatus.entryFailed = true;
}

bool AskOverwrite() {
    WriteConsole("WARNING: ");
    WriteConsoleName(entryCounters.entryPath);
    WriteConsole(" already exists.  Overwrite (Y/N)? ");
    uint8_t key = ReadKey();
    char shown = KeyShown(key);
    WriteConsole(std::string_view(&shown, 1));
    WriteConsole("\r\n");
    return key == 'y' || key == 'Y';
}

// The method's tables are obtained before the output file is created, so that an entry that
// cannot be decoded leaves no empty file behind and destroys none; they are given back here,
// where they were obtained, whatever happened in between.
void ExtractWith(const MethodRow& method, std::string_view path) {
    if (!method.allocTables()) {
        method.freeTables();
        SkipUndecodable(method.noMemoryLine);
        return;
    }
    if (!CreateOutputFile()) {
        method.freeTables();
        CouldNotOpen(path);
        return;
    }
    BeginExtractingLine();
    ExtractEntry(method);
    method.freeTables();
    // The next header begins right after the entry's data, whatever the method took.
    if (entryCounters.remainingCompressed > 0) {
        SkipForward(entryCounters.remainingCompressed);
        entryCounters.remainingCompressed = 0;
    }
    EndExtractingLine();
    CloseOutputFile();
}

// Whether the CRC-32 matches; a warning when it does not.
bool CheckCrc() {
    const CurrentEntry& entry = currentEntry;
    OutputWriter& writer = outputWriter;
    FoldOutputCrc();
    writer.runningCrc = ~writer.runningCrc;
    if (writer.runningCrc == entry.crc32) {
        return true;
    }
    WriteConsole("\r\nWARNING: File ");
    WriteConsoleName(entryCounters.entryPath);
    WriteConsole(" fails CRC check!\r\n   Stored CRC = ");
    WriteConsole(HexText(entry.crc32).View());
    WriteConsole("   Calculated CRC = ");
    WriteConsole(HexText(writer.runningCrc).View());
    WriteConsole("\r\n");
    extractorStatus.entryFailed = true;
    return false;
}

// An entry whose data ended before it did is not intact, whatever its CRC-32 says.
// Why an entry whose bytes all came out is still not intact, or "" when it is: its data were
// cut short by the end of the archive, or they ended before its size.
std::string WhyNotIntact() {
    const CurrentEntry& entry = currentEntry;
    if (entryCounters.dataCutShort) {
        return "not intact: the archive ends inside its compressed data";
    }
    // Sizes are unsigned 32-bit: a size of 2 GiB or more is no negative count to pass.
    auto written = static_cast<uint32_t>(outputWriter.outputCount);
    auto size = static_cast<uint32_t>(entry.uncompressedSize);
    if (written < size) {
        return "not intact: its data end after " + std::to_string(written) + " of its " +
               std::to_string(size) + " bytes";
    }
    return {};
}

// Whether the data held the whole entry; a line on standard error when they did not.
bool CheckEntryComplete() {
    std::string why = WhyNotIntact();
    if (why.empty()) {
        return true;
    }
    WriteDiagnostic("unzek: " + entryCounters.entryPath + ": " + why);
    extractorStatus.entryFailed = true;
    return false;
}

// Why an entry whose decoder stopped on its data is not intact.
constexpr std::string_view stoppedOnDamage = "not intact: its compressed data are damaged";

// The end of a test's line: four columns back, over the blanks or the last figure.
void EndTestLine(std::string_view outcome, bool intact) {
    uint16_t column = CursorColumn();
    if (column > 4) {
        SetCursor(static_cast<uint16_t>(column - 4), CursorRow());
    }
    ClearToEndOfLine();
    WriteConsole(" ");
    WriteConsoleName(outcome);
    WriteConsole("\r\n");
    if (!intact) {
        ++testSummary.failed;
    }
}

// The verdict of a test that decoded the entry, whose bytes have the CRC-32 `crc`.
TestResult ResultOfTest(uint32_t crc) {
    if (entryCounters.dataCutShort) {
        return TestResult::dataCutShort;
    }
    if (static_cast<uint32_t>(outputWriter.outputCount) <
        static_cast<uint32_t>(currentEntry.uncompressedSize)) {
        return TestResult::shortOutput;
    }
    return crc == currentEntry.crc32 ? TestResult::intact : TestResult::crcMismatch;
}

// The test of one entry of a known method, its tables obtained and given back here.
void TestWith(const MethodRow& method) {
    if (!method.allocTables()) {
        method.freeTables();
        SkipEntryData();
        entryVerdict.result = TestResult::noMemory;
        EndTestLine("skipped: " + std::string(method.noMemoryLine), false);
        return;
    }
    OutputWriter& writer = outputWriter;
    writer.discard = true;
    ResetOutput();
    StartEntryData();
    RestartBitStream();
    extractorStatus.stopEndsEntry = true;
    method.decode();
    extractorStatus.stopEndsEntry = false;
    entryVerdict.unread = entryCounters.remainingCompressed;
    method.freeTables();
    FlushOutputBuffer();
    writer.discard = false;
    if (entryCounters.remainingCompressed > 0) {
        SkipForward(entryCounters.remainingCompressed);
        entryCounters.remainingCompressed = 0;
    }
    const CurrentEntry& entry = currentEntry;
    uint32_t crc = ~writer.runningCrc;
    entryVerdict.decoded = true;
    entryVerdict.computedCrc = crc;
    entryVerdict.result = ResultOfTest(crc);
    if (crc != entry.crc32) {
        EndTestLine("fails CRC check!   Stored CRC = " + std::string(HexText(entry.crc32).View()) +
                        "   Calculated CRC = " + std::string(HexText(crc).View()),
                    false);
    } else if (std::string why = WhyNotIntact(); !why.empty()) {
        EndTestLine(why, false);
    } else {
        EndTestLine("OK", true);
        entryVerdict.intact = true;
    }
}

// The folders that the entry's name holds, made under the output path as needed, from the
// outside in. False when one could not be made (the entry is then passed over with the lines
// of a file that cannot be created) or when the entry names a folder and nothing else (it is
// then passed over as made).
bool MakeEntryFolders(const std::string& path) {
    std::string_view name = currentEntry.entryName.View();
    std::string_view outputPath = extractorSettings.outputPath;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] != '\\' && name[i] != '/') {
            continue;
        }
        std::string folder(outputPath);
        folder += name.substr(0, i);
        if (!ReportFileResult(MakeDirectory(folder))) {
            CouldNotOpen(path);
            return false;
        }
    }
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) {
        SkipEntryData();
        return false;
    }
    return true;
}

}  // namespace

void TestSelectedEntry() {
    const CurrentEntry& entry = currentEntry;
    entryVerdict = {};
    ++testSummary.tested;
    entryCounters.entryPath = entry.entryName.View();
    WriteConsole("Testing: ");
    WriteConsoleName(entry.entryName.View());
    WriteConsole(" ...    ");
    if ((entry.flags & flagEncrypted) != 0) {
        SkipEntryData();
        entryVerdict.result = TestResult::encrypted;
        EndTestLine("skipped: encrypted", false);
        return;
    }
    const MethodRow* method = FindMethod(entry.method);
    if (method == nullptr) {
        SkipEntryData();
        entryVerdict.result = TestResult::unknownMethod;
        EndTestLine("skipped: unknown compression method " + std::to_string(entry.method), false);
        return;
    }
    TestWith(*method);
}

void EndTest() {
    const TestSummary& summary = testSummary;
    std::string archive = UpperText(extractorSettings.archiveName);
    std::string entries =
        std::to_string(summary.tested) + (summary.tested == 1 ? " entry" : " entries");
    if (summary.failed == 0) {
        WriteConsole("No errors in " + entries + " of ");
    } else {
        WriteConsole(std::to_string(summary.failed) + " of " + entries +
                     " not intact or not tested in ");
    }
    WriteConsoleName(archive);
    WriteConsole(".\r\n");
    if (summary.failed != 0) {
        extractorStatus.entryFailed = true;
    }
}

void ProcessSelectedEntry() {
    const CurrentEntry& entry = currentEntry;
    entryVerdict = {};
    std::string path = extractorSettings.outputPath;
    path += entry.entryName.View();
    if (LeavesOutputPath(entry.entryName)) {
        CouldNotOpen(path);
        return;
    }
    entryCounters.entryPath = path;
    if (extractorSettings.makeFolders && !MakeEntryFolders(path)) {
        return;
    }
    // Anything under the name is an existing file: a link (dangling or not), a FIFO, a
    // device. None is opened, neither by this look nor by the create after a "y".
    if (EntryExists(path) && !AskOverwrite()) {
        SkipEntryData();
        return;
    }
    if ((entry.flags & flagEncrypted) != 0) {
        SkipUndecodable({});
        return;
    }
    const MethodRow* method = FindMethod(entry.method);
    if (method == nullptr) {
        SkipUndecodable("Unknown compression method used on ");
        return;
    }
    ExtractWith(*method, path);
}

// The entry is written under a temporary name in its folder and takes its own name when it
// ends, whatever the verdict; an end by a signal removes it, so that a file it replaces stays
// whole until then. Any other end of the program keeps what was written, as a file written in
// place would.
bool CreateOutputFile() {
    uint16_t result = CreateReplacement(entryCounters.entryPath, outputWriter.outputFile,
                                        UnfinishedReplacement::kept);
    if (!ReportFileResult(result)) {
        WriteDiagnostic("unzek: cannot create " + entryCounters.entryPath + ": " +
                        std::string(FileFailureReason()));
        return false;
    }
    ResetOutput();
    return true;
}

void ExtractEntry(const MethodRow& method) {
    StartEntryData();
    RestartBitStream();
    extractorStatus.stopEndsEntry = true;
    method.decode();
    extractorStatus.stopEndsEntry = false;
    int32_t unread = entryCounters.remainingCompressed;
    bool crcMatches = CheckCrc();
    bool complete = CheckEntryComplete();
    entryVerdict = {true, crcMatches && complete, unread, TestResult::intact, 0};
}

void EndStoppedEntry() {
    if (const MethodRow* method = FindMethod(currentEntry.method)) {
        method->freeTables();
    }
    entryVerdict = {true, false, 0, TestResult::stoppedOnDamage, 0};
    extractorStatus.entryFailed = true;
    if (extractorSettings.mode == ExtractorMode::test) {
        FlushOutputBuffer();
        outputWriter.discard = false;
        EndTestLine(stoppedOnDamage, false);
        return;
    }
    WriteDiagnostic("unzek: " + entryCounters.entryPath + ": " + std::string(stoppedOnDamage));
    EndExtractingLine();
    CloseOutputFile();
}

void CloseOutputFile() {
    OutputWriter& writer = outputWriter;
    FlushOutputBuffer();
    SetFileDateTime(writer.outputFile, currentEntry.modTime, currentEntry.modDate);
    if (!ReportFileResult(CommitReplacement(writer.outputFile))) {
        WriteDiagnostic("unzek: cannot close " + entryCounters.entryPath + ": " +
                        std::string(FileFailureReason()));
        extractorStatus.entryFailed = true;
    }
}

Text255 HexText(uint32_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    Text255 text;
    for (int shift = 28; shift >= 0; shift -= 4) {
        text.Append(digits[(value >> shift) & 0xFu]);
    }
    text.Append('h');
    return text;
}
