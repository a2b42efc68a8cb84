// The bytes of the entry being extracted, both ways: its compressed bytes from the archive,
// one at a time, with the percentage on the "Extracting: " line, and its uncompressed bytes
// into the 8192-byte output block, which is written out whenever it is full, with the CRC-32
// over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "extractor/archive_reader.h"
#include "platform/dos_files.h"
#include "shared/crc32.h"
#include "shared/mem_block.h"
#include "shared/text255.h"

constexpr uint16_t outputBlockSize = 8192;  // the output file is written in blocks of this

// The entry's bytes are kept in the program's own memory, in one linear area: a history of the
// bytes already written out, as far back as the method's copies reach, then the bytes of the
// block not yet written. A copy from the history is then one move of memory, whatever the
// distance. The area moves its history down only after a span of 64 KiB has been written out.
// The 8192-byte block of the output is still reserved in the arena for the whole run, so that
// memory runs out where it always did, but holds nothing.
struct OutputAreaLayout {
    static constexpr uint32_t historyLimit = 65536;  // the most history a method keeps
    static constexpr uint32_t span = 65536;          // written out between two moves
    static constexpr uint32_t slack = 8192 + 512;    // past the span: one element, whole
    static constexpr uint32_t size = historyLimit + span + slack;
};
extern uint8_t outputArea[OutputAreaLayout::size];

struct OutputWriter {
    FileHandle outputFile = 0;
    bool discard = false;              // a test: blocks are checked, never written
    MemBlock reservedBlock = nullptr;  // the output block's 8192 bytes in the arena (ReserveArena)
    // Indexes into outputArea. Between two elements of a decoder pos - blockStart is below
    // 8192: each full block is written out as soon as the element that fills it is complete.
    uint32_t pos = OutputAreaLayout::historyLimit;         // the next free byte
    uint32_t blockStart = OutputAreaLayout::historyLimit;  // the first byte not written out
    uint32_t history = 0;  // bytes before blockStart that a move keeps: the method's reach
    // The entry's byte count at index 0 of the area (it moves with the area), so that a byte
    // at index i is the entry's byte number areaOrigin + i, modulo 2^32.
    uint32_t areaOrigin = 0u - OutputAreaLayout::historyLimit;
    int32_t outputCount = 0;  // bytes given to the output for this entry
    // The CRC-32 register over the bytes given so far, less those from crcPos on: they are
    // taken in whole blocks when a block is written out or the CRC is read.
    uint32_t runningCrc = 0xFFFFFFFFu;
    uint32_t crcPos = OutputAreaLayout::historyLimit;
};
extern OutputWriter outputWriter;

struct EntryCounters {
    int32_t remainingCompressed = 0;  // compressed bytes not yet delivered
    int32_t progressUnit = 1;         // compressedSize div 10, at least 1
    // The next value of remainingCompressed that is a multiple of progressUnit: the byte
    // delivered while remainingCompressed equals it shows the next percentage, so that a
    // percentage costs one compare per byte. At most remainingCompressed; below 1 once no
    // percentage is left to show.
    int32_t nextProgressAt = 0;
    bool dataCutShort = false;  // the archive ended before the entry's compressed bytes did
    std::string entryPath;      // outputPath followed by entryName
};
extern EntryCounters entryCounters;

// A copy of the entry's output in a file of its own, for a scan that reads an archive stored
// in an entry as an archive too: while `file` is set, each block written out (or checked and
// dropped, in a test) is written to it as well, as long as the output begins with `start` and
// stays within `limit` bytes; otherwise the copy is given up (`dropped`) and emptied. A failed
// write gives it up too: the entry's own verdict never depends on the copy. ResetOutput empties
// it for a new entry or reading.
struct OutputCopy {
    FileHandle file = 0;             // 0: no copy is made
    std::array<uint8_t, 4> start{};  // what the output must begin with
    uint32_t limit = 0;              // the most bytes copied
    uint32_t size = 0;               // the bytes in the copy so far
    bool dropped = false;
    bool passedLimit = false;  // it was given up for its size alone
};
extern OutputCopy outputCopy;

// Where a test or a fuzz harness watches the percentages: for each one shown, the count of
// compressed bytes still to come and outputWriter.outputCount, which a decoder brings up to
// date as each output block fills (the bytes of the block in progress it holds itself).
// Nothing of the program reads it.
struct ProgressWatch {
    std::vector<std::pair<int32_t, int32_t>>* points = nullptr;
};
extern ProgressWatch progressWatch;

// The counters and the CRC register as the entry's data begin: every compressed byte still
// to come, nothing given to the output yet. The output block is not touched.
void StartEntryData();
// The percentage, four columns back on the "Extracting: " line, for remainingCompressed.
void ShowProgress();
// The rest of an entry whose archive has ended: nothing is read or written for it, but its
// count runs down with the percentages it shows, as if each missing byte had been delivered.
void DrainCompressedCount();

// Whether a percentage is still to be shown for the entry: the byte delivered while
// remainingCompressed equals nextProgressAt is still to come.
inline bool FigureAhead() {
    const EntryCounters& counters = entryCounters;
    return counters.nextProgressAt >= 1 && counters.nextProgressAt <= counters.remainingCompressed;
}
// How many of the entry's compressed bytes still come before the one that shows the next
// percentage; all that are left when none is to be shown.
inline int32_t BytesBeforeNextFigure() {
    const EntryCounters& counters = entryCounters;
    return counters.remainingCompressed - (FigureAhead() ? counters.nextProgressAt : 0);
}

// The entry's compressed bytes that may be taken at once, straight from the archive buffer
// (zlib's next_in and avail_in): from the next byte GetCompressedByte would deliver up to,
// not including, the first of the end of the buffer, the end of the entry's data and the
// byte that shows the next percentage. That byte and everything past the buffer come through
// GetCompressedByte. Bytes taken here are delivered with ConsumeEntryBytes.
struct EntryBytes {
    const uint8_t* next = nullptr;
    uint32_t count = 0;
};
inline EntryBytes AvailableEntryBytes() {
    const ArchiveReader& reader = archiveReader;
    int32_t inBuffer = int32_t{reader.inputCount} - reader.inputPos + 1;
    int32_t beforeFigure = BytesBeforeNextFigure();
    int32_t count = beforeFigure < inBuffer ? beforeFigure : inBuffer;
    return {reader.inputBuffer + reader.inputPos - 1, count > 0 ? static_cast<uint32_t>(count) : 0};
}
// The first n (at most AvailableEntryBytes().count) of those bytes are delivered, as if
// GetCompressedByte had delivered each.
inline void ConsumeEntryBytes(uint32_t n) {
    archiveReader.inputPos = static_cast<uint16_t>(archiveReader.inputPos + n);
    entryCounters.remainingCompressed -= static_cast<int32_t>(n);
}

// The entry's next compressed byte, or -1 once compressedSize bytes were delivered (a byte
// past the end of the archive is -1 too and still counts).
inline int16_t GetCompressedByte() {
    EntryCounters& counters = entryCounters;
    if (counters.remainingCompressed <= 0) {
        return -1;
    }
    int16_t b = GetArchiveByte();
    if (b < 0) [[unlikely]] {
        counters.dataCutShort = true;
    }
    if (counters.remainingCompressed == counters.nextProgressAt) {
        ShowProgress();
    }
    --counters.remainingCompressed;
    return b;
}

// The output of a new entry, or of a new reading of one: nothing given, no history.
void ResetOutput();
// Copies may reach `history` bytes back (at most historyLimit): from now on a move keeps that
// many, and when `zeros` is true they read as zeros before the entry's first byte. Only
// before the first byte.
void KeepOutputHistory(uint32_t history, bool zeros);
// Writes out every full block of 8192 bytes (a failed write prints its line and ends the
// program) and moves the history down once a span is written out.
void WriteFullBlocks();
// Writes out what the output holds, full blocks and the rest: at the end of the entry and
// before the program stops.
void FlushOutputBuffer();
void FoldOutputCrc();  // runningCrc then covers every byte given so far

// The output as a decoder's loop holds it in locals: where the next byte goes. Bytes are
// written at `out`, which moves past them; after each element of the data, EndElement writes
// out a block that the element filled, so that the file is written in the same blocks, at the
// same moments between elements, however the bytes came. Load it before the loop and Store
// it before anything else reads the output state.
struct OutputCursor {
    uint8_t* out = nullptr;       // the next free byte
    uint8_t* blockEnd = nullptr;  // where the block being filled is full
    uint8_t* loadedAt = nullptr;  // out when loaded
    int32_t countAtLoad = 0;      // outputCount when loaded

    static OutputCursor Load() {
        const OutputWriter& writer = outputWriter;
        uint8_t* at = outputArea + writer.pos;
        return {at, outputArea + writer.blockStart + outputBlockSize, at, writer.outputCount};
    }

    void Store() const {
        OutputWriter& writer = outputWriter;
        writer.pos = static_cast<uint32_t>(out - outputArea);
        writer.outputCount = Count();
    }

    // outputCount, in 32-bit arithmetic as DOS keeps it: it wraps.
    int32_t Count() const {
        return static_cast<int32_t>(static_cast<uint32_t>(countAtLoad) +
                                    static_cast<uint32_t>(out - loadedAt));
    }

    void EndElement() {
        if (out >= blockEnd) [[unlikely]] {
            Store();
            WriteFullBlocks();
            *this = Load();
        }
    }

    void Put(uint8_t b) { *out++ = b; }

    // Bytes from elsewhere than the area; at most one element's room (OutputAreaLayout::slack
    // less what is pending) unless EndElement follows each piece.
    void Append(const uint8_t* bytes, size_t n) {
        std::memcpy(out, bytes, n);
        out += n;
    }
};

inline void PutOutputByte(uint8_t b) {
    OutputCursor output = OutputCursor::Load();
    output.Put(b);
    output.EndElement();
    output.Store();
}

// The same as PutOutputByte for each byte in turn.
inline void PutOutputBytes(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        OutputCursor output = OutputCursor::Load();
        size_t take = count < outputBlockSize ? count : outputBlockSize;
        output.Append(bytes, take);
        output.EndElement();
        output.Store();
        bytes += take;
        count -= take;
    }
}
