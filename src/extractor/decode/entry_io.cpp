// The entry's compressed bytes and the output block.
#include "extractor/decode/entry_io.h"

#include <cassert>
#include <cstring>

#include "extractor/stops.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/program_end.h"
#include "shared/filename.h"

// Keeps the count of an entry's compressed bytes with its percentages, and moves its uncompressed
// bytes from one linear area to the output file. A decoder appends at pos; WriteFullBlocks hands
// each full block to the CRC, the optional copy and the file, then slides the area down when it
// has run far enough. StartEntryData resets counters and CRC, ResetOutput the positions;
// KeepOutputHistory must come before the first byte, and FlushOutputBuffer writes the remainder.
alignas(64) uint8_t outputArea[OutputAreaLayout::size];
OutputWriter outputWriter;
OutputCopy outputCopy;
ProgressWatch progressWatch;
EntryCounters entryCounters;

void StartEntryData() {
    const CurrentEntry& entry = currentEntry;
    EntryCounters& counters = entryCounters;
    outputWriter.runningCrc = 0xFFFFFFFFu;
    outputWriter.outputCount = 0;
    counters.remainingCompressed = entry.compressedSize;
    counters.progressUnit = entry.compressedSize / 10 == 0 ? 1 : entry.compressedSize / 10;
    // The first percentage falls on the largest multiple of the unit within the size: for 1005
    // bytes the unit is 100 and the mark 1000, so five bytes pass before 0% is shown.
    counters.nextProgressAt = entry.compressedSize - entry.compressedSize % counters.progressUnit;
    counters.dataCutShort = false;
}

void ShowProgress() {
    EntryCounters& counters = entryCounters;
    int64_t size = currentEntry.compressedSize;
    // 100 x remaining / size to the nearest whole number, halves up, in 64 bits.
    int64_t share = (200 * int64_t{counters.remainingCompressed} + size) / (2 * size);
    int32_t percentage = static_cast<int32_t>(100 - share);
    // Moving the mark down here is also what ends the loop in DrainCompressedCount.
    counters.nextProgressAt -= counters.progressUnit;
    if (progressWatch.points != nullptr) {
        progressWatch.points->emplace_back(counters.remainingCompressed, outputWriter.outputCount);
    }
    uint16_t column = CursorColumn();
    if (column > 4) {
        // Steps back over the three digits and the percent sign, so that the new figure overwrites
        // the old.
        SetCursor(static_cast<uint16_t>(column - 4), CursorRow());
    }
    WriteConsole(NumberText(percentage, 3).View());
    WriteConsole("%");
}

void DrainCompressedCount() {
    EntryCounters& counters = entryCounters;
    while (FigureAhead()) {
        // ShowProgress computes from remainingCompressed, so the count must stand on the mark
        // first.
        counters.remainingCompressed = counters.nextProgressAt;
        ShowProgress();
    }
    counters.remainingCompressed = 0;
}

namespace {

// Gives up the copy, or makes a new one, with the file emptied.
void EmptyCopy(bool dropped) {
    OutputCopy& copy = outputCopy;
    if (copy.size > 0 && (SeekFile(copy.file, 0) != 0 || TruncateFile(copy.file) != 0)) {
        dropped = true;
    }
    copy.size = 0;
    copy.dropped = dropped;
    copy.passedLimit = false;
}

void CopyBlock(const uint8_t* bytes, uint32_t count) {
    OutputCopy& copy = outputCopy;
    if (copy.dropped) {
        return;
    }
    // Only the first block is compared with the start bytes; one shorter than they are gives the
    // copy up.
    bool begins = copy.size > 0 || (count >= copy.start.size() &&
                                    std::memcmp(bytes, copy.start.data(), copy.start.size()) == 0);
    // size never passes limit here, so the unsigned subtraction cannot wrap.
    bool fits = count <= copy.limit - copy.size;
    uint16_t written = 0;
    if (!begins || !fits ||
        WriteFile(copy.file, bytes, static_cast<uint16_t>(count), written) != 0 ||
        written != count) {
        EmptyCopy(true);
        // Set after EmptyCopy, which clears it.
        copy.passedLimit = begins && !fits;
        return;
    }
    copy.size += count;
}

}  // namespace

void ResetOutput() {
    if (outputCopy.file != 0) {
        EmptyCopy(false);
    }
    OutputWriter& writer = outputWriter;
    writer.pos = OutputAreaLayout::historyLimit;
    writer.blockStart = OutputAreaLayout::historyLimit;
    writer.crcPos = OutputAreaLayout::historyLimit;
    writer.history = 0;
    // Wraps on purpose: index 65536 plus this origin gives byte number 0.
    writer.areaOrigin = 0u - OutputAreaLayout::historyLimit;
}

void KeepOutputHistory(uint32_t history, bool zeros) {
    OutputWriter& writer = outputWriter;
    assert(history <= OutputAreaLayout::historyLimit && writer.pos == writer.blockStart);
    writer.history = history;
    if (zeros) {
        std::memset(outputArea + writer.pos - history, 0, history);
    }
}

namespace {

void FoldCrcTo(uint32_t end) {
    OutputWriter& writer = outputWriter;
    // Bytes already folded are skipped, so none enters the register twice.
    if (writer.crcPos < end) {
        writer.runningCrc =
            Crc32UpdateBlock(outputArea + writer.crcPos, end - writer.crcPos, writer.runningCrc);
        writer.crcPos = end;
    }
}

// One block of the output file; a write that fails or places fewer bytes ends the program.
void WriteBlock(uint32_t count) {
    OutputWriter& writer = outputWriter;
    // The CRC and the copy come before the discard test, so a tested entry gets both.
    FoldCrcTo(writer.blockStart + count);
    if (outputCopy.file != 0) {
        CopyBlock(outputArea + writer.blockStart, count);
    }
    if (writer.discard) {
        writer.blockStart += count;
        return;
    }
    uint16_t written = 0;
    uint16_t result = WriteFile(writer.outputFile, outputArea + writer.blockStart,
                                static_cast<uint16_t>(count), written);
    if (result == 0 && written < count) {
        // A short write reports no error by itself, so it is turned into one.
        result = dosDiskFull;
    }
    if (!ReportFileResult(result)) {
        ExitProgram(result);
    }
    writer.blockStart += count;
}

}  // namespace

void WriteFullBlocks() {
    OutputWriter& writer = outputWriter;
    while (writer.pos - writer.blockStart >= outputBlockSize) {
        WriteBlock(outputBlockSize);
    }
    constexpr uint32_t limit = OutputAreaLayout::historyLimit;
    if (writer.blockStart >= limit + OutputAreaLayout::span) {
        // The history and what is not yet written out go down to where the entry began.
        uint32_t shift = writer.blockStart - limit;
        uint32_t from = writer.blockStart - writer.history;
        // The ranges can overlap, hence memmove. With history 32768, blockStart 131072 and pos
        // 131100, 32796 bytes move from index 98304 to 32768, and pos becomes 65564. Pointers into
        // the area are stale afterwards, so OutputCursor reloads.
        std::memmove(outputArea + limit - writer.history, outputArea + from, writer.pos - from);
        writer.pos -= shift;
        writer.blockStart -= shift;
        writer.crcPos -= shift;
        writer.areaOrigin += shift;
    }
}

void FoldOutputCrc() {
    // Covers the unfinished block without writing it out.
    FoldCrcTo(outputWriter.pos);
}

void FlushOutputBuffer() {
    WriteFullBlocks();
    OutputWriter& writer = outputWriter;
    if (writer.pos > writer.blockStart) {
        WriteBlock(writer.pos - writer.blockStart);
    }
}
