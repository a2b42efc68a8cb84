// The entry's compressed bytes and the output block.
#include "extractor/entry_io.h"

#include "extractor/stops.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "shared/filename.h"

// Keeps the state of one entry at a time in two shared globals. StartEntryData resets the counts
// and the CRC register, and reading then runs remainingCompressed down, calling ShowProgress at
// each multiple of progressUnit. Output gathers in the block until FlushOutputBuffer folds it into
// the CRC, writes it and empties it.
OutputWriter outputWriter;
EntryCounters entryCounters;

void StartEntryData() {
    const CurrentEntry& entry = currentEntry;
    EntryCounters& counters = entryCounters;
    outputWriter.runningCrc = 0xFFFFFFFFu;
    outputWriter.outputCount = 0;
    counters.remainingCompressed = entry.compressedSize;
    counters.progressUnit = entry.compressedSize / 10 == 0 ? 1 : entry.compressedSize / 10;
    // For 95 bytes the unit is 9 and the first figure comes at 90 remaining: 18095 / 190 is 95, so
    // 5%.
    counters.nextProgressAt = entry.compressedSize - entry.compressedSize % counters.progressUnit;
    counters.dataCutShort = false;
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

void DrainCompressedCount() {
    EntryCounters& counters = entryCounters;
    // The bound of 1 keeps an empty entry away from ShowProgress, which divides by the size.
    while (counters.nextProgressAt >= 1 &&
           counters.nextProgressAt <= counters.remainingCompressed) {
        // Set first, since ShowProgress computes from it and then lowers nextProgressAt, which
        // ends the loop.
        counters.remainingCompressed = counters.nextProgressAt;
        ShowProgress();
    }
    counters.remainingCompressed = 0;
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
    // Must precede the reset below, which forgets which bytes the CRC still lacks.
    FoldOutputCrc();
    uint16_t count = static_cast<uint16_t>(writer.outputPos - 1);
    uint16_t written = 0;
    uint16_t result = WriteFile(writer.outputFile, writer.outputBuffer, count, written);
    // A short write that reports success still counts as a failure.
    if (result == 0 && written < count) {
        result = 101;
    }
    if (!ReportFileResult(result)) {
        ExitProgram(result);
    }
    writer.outputPos = 1;
    writer.crcPos = 1;
}
