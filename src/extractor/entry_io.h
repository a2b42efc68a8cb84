// The bytes of the entry being extracted, both ways: its compressed bytes from the archive,
// one at a time, with the percentage on the "Extracting: " line, and its uncompressed bytes
// into the 8192-byte output block, which is written out whenever it is full, with the CRC-32
// over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extractor/archive_reader.h"
#include "platform/dos_files.h"
#include "shared/crc32.h"
#include "shared/mem_block.h"
#include "shared/text255.h"

constexpr uint16_t outputBufferSize = 8192;

struct OutputWriter {
    FileHandle outputFile = 0;
    MemBlock outputBuffer = nullptr;  // 8192 bytes, for the whole run
    uint16_t outputPos = 1;           // 1-based next free byte; 1 is empty
    int32_t outputCount = 0;          // bytes given to the output for this entry
    // The CRC-32 register over the bytes given so far, less those from crcPos on: they are
    // taken in whole blocks when the buffer is flushed or the CRC is read.
    uint32_t runningCrc = 0xFFFFFFFFu;
    uint16_t crcPos = 1;
};
extern OutputWriter outputWriter;

struct EntryCounters {
    int32_t remainingCompressed = 0;  // compressed bytes not yet delivered
    int32_t progressUnit = 1;         // compressedSize div 10, at least 1
    // The next value of remainingCompressed that is a multiple of progressUnit: the
    // percentage costs one compare per byte.
    int32_t nextProgressAt = 0;
    bool dataCutShort = false;  // the archive ended before the entry's compressed bytes did
    Text255 entryPath;          // outputPath followed by entryName
};
extern EntryCounters entryCounters;

// The counters and the CRC register as the entry's data begin: every compressed byte still
// to come, nothing given to the output yet. The output block is not touched.
void StartEntryData();
// The percentage, four columns back on the "Extracting: " line, for remainingCompressed.
void ShowProgress();
// The rest of an entry whose archive has ended: nothing is read or written for it, but its
// count runs down with the percentages it shows, as if each missing byte had been delivered.
void DrainCompressedCount();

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

void FlushOutputBuffer();  // a failed write prints its line and ends the program
void FoldOutputCrc();      // runningCrc then covers every byte given so far

// The output block as a decoder's loop holds it in locals: where the next byte goes and the
// entry's count. Bytes join the block only through Commit (Put and Append call it), so the
// block is written out at the same byte whichever way they come. Load it before the loop and
// Store it before anything else reads the output state.
struct OutputCursor {
    uint8_t* block = nullptr;
    uint32_t used = 0;   // outputPos - 1: bytes in the block
    uint32_t count = 0;  // outputCount, in 32-bit arithmetic as DOS keeps it: it wraps

    static OutputCursor Load() {
        const OutputWriter& writer = outputWriter;
        return {writer.outputBuffer, writer.outputPos - 1u,
                static_cast<uint32_t>(writer.outputCount)};
    }

    void Store() const {
        outputWriter.outputPos = static_cast<uint16_t>(used + 1);
        outputWriter.outputCount = static_cast<int32_t>(count);
    }

    int32_t Count() const { return static_cast<int32_t>(count); }
    uint32_t Room() const { return outputBufferSize - used; }
    uint8_t* Free() const { return block + used; }  // where the next byte goes: Room() bytes

    // The n bytes (at most Room()) just placed at Free() join the block; a full block is
    // written out at once.
    void Commit(uint32_t n) {
        used += n;
        count += n;
        if (used == outputBufferSize) [[unlikely]] {
            Store();
            FlushOutputBuffer();
            used = 0;
        }
    }

    void Put(uint8_t b) {
        block[used] = b;
        Commit(1);
    }

    void Append(const uint8_t* bytes, size_t n) {
        // Most strings are short, and their bytes were stored one at a time just before: a
        // wide load of them would wait for those stores, so short ones go byte by byte.
        if (n <= 32 && n <= Room()) {
            uint8_t* to = Free();
            for (size_t i = 0; i < n; ++i) {
                to[i] = bytes[i];
            }
            Commit(static_cast<uint32_t>(n));
            return;
        }
        while (n > 0) {
            uint32_t take = n < Room() ? static_cast<uint32_t>(n) : Room();
            std::memcpy(Free(), bytes, take);
            Commit(take);
            bytes += take;
            n -= take;
        }
    }
};

inline void PutOutputByte(uint8_t b) {
    OutputCursor output = OutputCursor::Load();
    output.Put(b);
    output.Store();
}

// The same as PutOutputByte for each byte in turn.
inline void PutOutputBytes(const uint8_t* bytes, size_t count) {
    OutputCursor output = OutputCursor::Load();
    output.Append(bytes, count);
    output.Store();
}
