// Extraction of one selected entry into the output path.
#include "extractor/entry_output.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "extractor/archive_walk.h"
#include "extractor/bit_stream.h"
#include "extractor/unimplode.h"
#include "extractor/unreduce.h"
#include "extractor/unshrink.h"
#include "extractor/unzek_driver.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "platform/dos_search.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "shared/filename.h"

OutputWriter outputWriter;
EntryCounters entryCounters;

namespace {

constexpr uint16_t flagEncrypted = 0x0001;

// A name that would lead out of the output path: a root, a drive, or a ".." component.
bool LeavesOutputPath(const Text255& name) {
    std::string_view text = name.View();
    if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
        return true;
    }
    if (text.size() >= 2 && text[1] == ':') {
        return true;
    }
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\\' || text[i] == '/') {
            if (text.substr(start, i - start) == "..") {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}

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

// The method's tables, obtained before the output file is created, so that an entry that
// cannot be decoded leaves no empty file behind and destroys none. Empty when they were
// had (or the method needs none); otherwise the line that says why not.
std::string_view ObtainMethodTables() {
    uint16_t method = currentEntry.method;
    if (method == 0) {
        return {};
    }
    if (method == 1) {
        return AllocUnshrinkTables() ? std::string_view()
                                     : "Not enough memory available to unshrink!";
    }
    if (method >= 2 && method <= 5) {
        return AllocUnreduceTables() ? std::string_view()
                                     : "Not enough memory available to unreduce!";
    }
    if (method == 6) {
        return AllocUnimplodeTables() ? std::string_view()
                                      : "Not enough memory available to unimplode!";
    }
    return "Unknown compression method used on ";
}

void ReleaseMethodTables() {
    switch (currentEntry.method) {
        case 1:
            FreeUnshrinkTables();
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            FreeUnreduceTables();
            break;
        case 6:
            FreeUnimplodeTables();
            break;
        default:
            break;
    }
}

// An entry that is not decoded: the lines of a skipped entry, its data passed over, and
// nothing created.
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

// The counters, the CRC register and the bit stream as the entry's data begin.
void StartEntryData() {
    const CurrentEntry& entry = currentEntry;
    EntryCounters& counters = entryCounters;
    outputWriter.runningCrc = 0xFFFFFFFFu;
    counters.remainingCompressed = entry.compressedSize;
    RestartBitStream();
    outputWriter.outputCount = 0;
    counters.progressUnit = entry.compressedSize / 10 == 0 ? 1 : entry.compressedSize / 10;
    counters.nextProgressAt = entry.compressedSize - entry.compressedSize % counters.progressUnit;
    counters.dataCutShort = false;
}

// The rest of an entry whose archive has ended: no byte is read or written for it, but its
// count runs down with the percentages it shows, as if each missing byte had been delivered.
void DrainCompressedCount() {
    EntryCounters& counters = entryCounters;
    while (counters.nextProgressAt >= 1 &&
           counters.nextProgressAt <= counters.remainingCompressed) {
        counters.remainingCompressed = counters.nextProgressAt;
        ShowProgress();
    }
    counters.remainingCompressed = 0;
}

// The entry decoded once more from its first compressed byte into an emptied output file.
void DecodeImplodedAgain(int32_t dataStart, uint8_t minMatch, bool badCodeEndsReading) {
    OutputWriter& writer = outputWriter;
    SeekArchive(dataStart);
    writer.outputPos = 1;
    writer.crcPos = 1;
    uint16_t result = SeekFile(writer.outputFile, 0);
    if (result == 0) {
        result = TruncateFile(writer.outputFile);
    }
    if (!ReportFileResult(result)) {
        ExitProgram(result);
    }
    StartEntryData();
    StartUnimplodeReading(minMatch, badCodeEndsReading);
    Unimplode();
}

bool ReadingMatchesCrc() {
    FoldOutputCrc();
    return !unimplodeTables.readingFailed && ~outputWriter.runningCrc == currentEntry.crc32;
}

// The first implode writers took the shortest copy from the dictionary size, every later
// one from the tree count, and nothing in the entry says which wrote it. Where the two
// differ, a reading with the later rule that fails (a bad code ends it quietly, or the CRC-32
// differs) is followed by one with the old rule; when that fails as well, a third with the
// later rule leaves its bytes, its CRC-32 for the warning, or its bad-code stop.
void ExtractImploded() {
    const CurrentEntry& entry = currentEntry;
    uint8_t standardMinMatch = unimplodeTables.minMatch;
    uint8_t oldMinMatch = DictionaryMinMatch(entry.flags);
    if (oldMinMatch == standardMinMatch) {
        Unimplode();
        return;
    }
    if (!archiveReader.canSeek) {
        // One reading only: a bad code ends it where the stop then comes.
        StartUnimplodeReading(standardMinMatch, true);
        Unimplode();
        if (!ReadingMatchesCrc()) {
            WriteDiagnostic("unzek: " + std::string(entryCounters.entryPath.View()) +
                            ": the archive cannot be read again to try the imploding rule of "
                            "the first writers");
        }
        if (unimplodeTables.readingFailed) {
            StopAtBadCode();
        }
        return;
    }
    int32_t dataStart = ArchiveReadPosition();
    StartUnimplodeReading(standardMinMatch, true);
    Unimplode();
    if (ReadingMatchesCrc()) {
        return;
    }
    DecodeImplodedAgain(dataStart, oldMinMatch, true);
    if (ReadingMatchesCrc()) {
        return;
    }
    DecodeImplodedAgain(dataStart, standardMinMatch, false);
}

// An entry whose data ended before it did is not intact, whatever its CRC-32 says.
void CheckEntryComplete() {
    const EntryCounters& counters = entryCounters;
    const CurrentEntry& entry = currentEntry;
    std::string path(counters.entryPath.View());
    if (counters.dataCutShort) {
        WriteDiagnostic("unzek: " + path +
                        ": not intact: the archive ends inside its compressed data");
        extractorStatus.entryFailed = true;
    } else if (outputWriter.outputCount < entry.uncompressedSize) {
        WriteDiagnostic("unzek: " + path + ": not intact: its data end after " +
                        std::to_string(outputWriter.outputCount) + " of its " +
                        std::to_string(entry.uncompressedSize) + " bytes");
        extractorStatus.entryFailed = true;
    }
}

// Stored data go from the archive buffer to the output buffer a run at a time. A run ends
// before the byte that shows the next percentage and where either buffer ends, so figures,
// fills and writes come exactly where they would byte by byte. The entry ends where the
// archive does.
void CopyStored() {
    EntryCounters& counters = entryCounters;
    ArchiveReader& reader = archiveReader;
    while (counters.remainingCompressed > 0) {
        int64_t run = counters.remainingCompressed;
        if (counters.nextProgressAt >= 0) {
            run = std::min<int64_t>(
                run, int64_t{counters.remainingCompressed} - counters.nextProgressAt);
        }
        if (run == 0 || reader.inputPos > reader.inputCount) {
            int16_t b = GetCompressedByte();
            if (b < 0) {
                DrainCompressedCount();
                return;
            }
            PutOutputByte(static_cast<uint8_t>(b));
            continue;
        }
        run = std::min<int64_t>(run, int64_t{reader.inputCount} - reader.inputPos + 1);
        PutOutputBytes(reader.inputBuffer + reader.inputPos - 1, static_cast<size_t>(run));
        reader.inputPos = static_cast<uint16_t>(reader.inputPos + run);
        counters.remainingCompressed = static_cast<int32_t>(counters.remainingCompressed - run);
    }
}

bool AskOverwrite() {
    WriteConsole("WARNING: ");
    WriteConsoleName(entryCounters.entryPath.View());
    WriteConsole(" already exists.  Overwrite (Y/N)? ");
    uint8_t key = ReadKey();
    char shown = static_cast<char>(key);
    if (key != keyEnter && (key < 0x20 || key == 0x7F)) {
        shown = '?';
    }
    WriteConsole(std::string_view(&shown, 1));
    WriteConsole("\r\n");
    return key == 'y' || key == 'Y';
}

}  // namespace

void ProcessSelectedEntry() {
    const CurrentEntry& entry = currentEntry;
    std::string path(extractorSettings.outputPath.View());
    path += entry.entryName.View();
    if (LeavesOutputPath(entry.entryName) || path.size() > 255) {
        CouldNotOpen(path);
        return;
    }
    entryCounters.entryPath = Text255(path);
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
    std::string_view why = ObtainMethodTables();
    if (!why.empty()) {
        ReleaseMethodTables();
        SkipUndecodable(why);
        return;
    }
    if (!CreateOutputFile()) {
        ReleaseMethodTables();
        CouldNotOpen(path);
        return;
    }
    BeginExtractingLine();
    ExtractEntry();
    // The next header begins right after the entry's data, whatever the method took.
    if (entryCounters.remainingCompressed > 0) {
        SkipForward(entryCounters.remainingCompressed);
        entryCounters.remainingCompressed = 0;
    }
    EndExtractingLine();
    CloseOutputFile();
}

bool CreateOutputFile() {
    if (!ReportFileResult(CreateFile(entryCounters.entryPath.View(), outputWriter.outputFile))) {
        return false;
    }
    outputWriter.outputPos = 1;
    outputWriter.crcPos = 1;
    return true;
}

void ExtractEntry() {
    const CurrentEntry& entry = currentEntry;
    OutputWriter& writer = outputWriter;
    EntryCounters& counters = entryCounters;
    StartEntryData();
    switch (entry.method) {
        case 0:
            CopyStored();
            break;
        case 1:
            Unshrink();
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            Unreduce();
            break;
        case 6:
            ExtractImploded();
            break;
        default:
            break;
    }
    ReleaseMethodTables();
    FoldOutputCrc();
    writer.runningCrc = ~writer.runningCrc;
    if (writer.runningCrc != entry.crc32) {
        WriteConsole("\r\nWARNING: File ");
        WriteConsoleName(counters.entryPath.View());
        WriteConsole(" fails CRC check!\r\n   Stored CRC = ");
        WriteConsole(HexText(entry.crc32).View());
        WriteConsole("   Calculated CRC = ");
        WriteConsole(HexText(writer.runningCrc).View());
        WriteConsole("\r\n");
        extractorStatus.entryFailed = true;
    }
    CheckEntryComplete();
}

void CloseOutputFile() {
    OutputWriter& writer = outputWriter;
    FlushOutputBuffer();
    SetFileDateTime(writer.outputFile, currentEntry.modTime, currentEntry.modDate);
    if (!ReportFileResult(CloseFile(writer.outputFile))) {
        extractorStatus.entryFailed = true;
    }
}

void FoldOutputCrc() {
    OutputWriter& writer = outputWriter;
    writer.runningCrc =
        Crc32UpdateBlock(writer.outputBuffer + writer.crcPos - 1,
                         size_t{writer.outputPos} - writer.crcPos, writer.runningCrc);
    writer.crcPos = writer.outputPos;
}

void FlushOutputBuffer() {
    OutputWriter& writer = outputWriter;
    if (writer.outputPos == 1) {
        return;
    }
    FoldOutputCrc();
    uint16_t count = static_cast<uint16_t>(writer.outputPos - 1);
    uint16_t written = 0;
    uint16_t result = WriteFile(writer.outputFile, writer.outputBuffer, count, written);
    if (result == 0 && written < count) {
        result = 101;
    }
    if (!ReportFileResult(result)) {
        ExitProgram(result);
    }
    writer.outputPos = 1;
    writer.crcPos = 1;
}

void ShowProgress() {
    EntryCounters& counters = entryCounters;
    int64_t size = currentEntry.compressedSize;
    // 100 x remaining / size to the nearest whole number, halves up, in 64 bits.
    int64_t share = (200 * int64_t{counters.remainingCompressed} + size) / (2 * size);
    int32_t percentage = static_cast<int32_t>(100 - share);
    counters.nextProgressAt -= counters.progressUnit;
    uint16_t column = CursorColumn();
    if (column > 4) {
        SetCursor(static_cast<uint16_t>(column - 4), CursorRow());
    }
    WriteConsole(NumberText(percentage, 3).View());
    WriteConsole("%");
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
