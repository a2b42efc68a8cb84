// Extraction of one selected entry into the output path.
#include "extractor/extract_entry.h"

#include <string>
#include <string_view>

#include "extractor/archive_reader.h"
#include "extractor/bit_stream.h"
#include "extractor/entry_io.h"
#include "extractor/extractor_settings.h"
#include "extractor/method_table.h"
#include "extractor/output_name.h"
#include "extractor/stops.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "platform/dos_search.h"
#include "platform/keyboard.h"

TestSummary testSummary;
EntryVerdict entryVerdict;

namespace {

constexpr uint16_t flagEncrypted = 0x0001;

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
    WriteConsoleName(entryCounters.entryPath.View());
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
    WriteConsoleName(entryCounters.entryPath.View());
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
template <typename Method>
void ExtractWith(Method, std::string_view path) {
    if (!Method::AllocTables()) {
        Method::FreeTables();
        SkipUndecodable(Method::noMemoryLine);
        return;
    }
    if (!CreateOutputFile()) {
        Method::FreeTables();
        CouldNotOpen(path);
        return;
    }
    BeginExtractingLine();
    ExtractEntry();
    Method::FreeTables();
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
    WriteConsoleName(entryCounters.entryPath.View());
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
    if (outputWriter.outputCount < entry.uncompressedSize) {
        return "not intact: its data end after " + std::to_string(outputWriter.outputCount) +
               " of its " + std::to_string(entry.uncompressedSize) + " bytes";
    }
    return {};
}

// Whether the data held the whole entry; a line on standard error when they did not.
bool CheckEntryComplete() {
    std::string why = WhyNotIntact();
    if (why.empty()) {
        return true;
    }
    WriteDiagnostic("unzek: " + std::string(entryCounters.entryPath.View()) + ": " + why);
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

// The test of one entry of a known method, its tables obtained and given back here.
template <typename Method>
void TestWith(Method) {
    if (!Method::AllocTables()) {
        Method::FreeTables();
        SkipEntryData();
        EndTestLine("skipped: " + std::string(Method::noMemoryLine), false);
        return;
    }
    OutputWriter& writer = outputWriter;
    writer.discard = true;
    ResetOutput();
    StartEntryData();
    RestartBitStream();
    extractorStatus.stopEndsEntry = true;
    Method::Decode();
    extractorStatus.stopEndsEntry = false;
    entryVerdict.unread = entryCounters.remainingCompressed;
    Method::FreeTables();
    FlushOutputBuffer();
    writer.discard = false;
    if (entryCounters.remainingCompressed > 0) {
        SkipForward(entryCounters.remainingCompressed);
        entryCounters.remainingCompressed = 0;
    }
    const CurrentEntry& entry = currentEntry;
    uint32_t crc = ~writer.runningCrc;
    entryVerdict.decoded = true;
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
    std::string_view outputPath = extractorSettings.outputPath.View();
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
    entryCounters.entryPath = entry.entryName;
    WriteConsole("Testing: ");
    WriteConsoleName(entry.entryName.View());
    WriteConsole(" ...    ");
    if ((entry.flags & flagEncrypted) != 0) {
        SkipEntryData();
        EndTestLine("skipped: encrypted", false);
        return;
    }
    if (!WithMethod(entry.method, [](auto method) { TestWith(method); })) {
        SkipEntryData();
        EndTestLine("skipped: unknown compression method " + std::to_string(entry.method), false);
    }
}

void EndTest() {
    const TestSummary& summary = testSummary;
    std::string archive(extractorSettings.archiveName.View());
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
    std::string path(extractorSettings.outputPath.View());
    path += entry.entryName.View();
    if (LeavesOutputPath(entry.entryName) || path.size() > 255) {
        CouldNotOpen(path);
        return;
    }
    entryCounters.entryPath = Text255(path);
    if (extractorSettings.makeFolders && !MakeEntryFolders(path)) {
        return;
    }
    SearchRec search;
    // A link of that name, dangling or not, is an existing file too: the directory search
    // does not report a dangling one, and none is ever written through.
    bool exists = FindFirst(path, 0x3F, search) == 0 || IsLink(path);
    if (exists && !AskOverwrite()) {
        SkipEntryData();
        return;
    }
    if ((entry.flags & flagEncrypted) != 0) {
        SkipUndecodable({});
        return;
    }
    if (!WithMethod(entry.method, [&](auto method) { ExtractWith(method, path); })) {
        SkipUndecodable("Unknown compression method used on ");
    }
}

bool CreateOutputFile() {
    if (!ReportFileResult(CreateFile(entryCounters.entryPath.View(), outputWriter.outputFile))) {
        return false;
    }
    ResetOutput();
    return true;
}

void ExtractEntry() {
    StartEntryData();
    RestartBitStream();
    extractorStatus.stopEndsEntry = true;
    WithMethod(currentEntry.method, [](auto method) { decltype(method)::Decode(); });
    extractorStatus.stopEndsEntry = false;
    int32_t unread = entryCounters.remainingCompressed;
    bool crcMatches = CheckCrc();
    bool complete = CheckEntryComplete();
    entryVerdict = {true, crcMatches && complete, unread};
}

void EndStoppedEntry() {
    WithMethod(currentEntry.method, [](auto method) { decltype(method)::FreeTables(); });
    entryVerdict = {true, false, 0};
    extractorStatus.entryFailed = true;
    if (extractorSettings.mode == ExtractorMode::test) {
        FlushOutputBuffer();
        outputWriter.discard = false;
        EndTestLine(stoppedOnDamage, false);
        return;
    }
    WriteDiagnostic("unzek: " + std::string(entryCounters.entryPath.View()) + ": " +
                    std::string(stoppedOnDamage));
    EndExtractingLine();
    CloseOutputFile();
}

void CloseOutputFile() {
    OutputWriter& writer = outputWriter;
    FlushOutputBuffer();
    SetFileDateTime(writer.outputFile, currentEntry.modTime, currentEntry.modDate);
    if (!ReportFileResult(CloseFile(writer.outputFile))) {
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
