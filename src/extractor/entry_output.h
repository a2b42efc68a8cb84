// One selected entry: the overwrite question, the output file, the method over the entry's
// compressed bytes, the percentage on the "Extracting: " line, the CRC-32 check and the
// entry's date and time on the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extractor/archive_walk.h"
#include "platform/dos_files.h"
#include "shared/crc32.h"
#include "shared/mem_block.h"
#include "shared/text255.h"

constexpr uint16_t outputBufferSize = 8192;

struct OutputWriter {
    FileHandle outputFile = 0;
    MemBlock outputBuffer = nullptr;  // 8192 bytes, for the whole run
    uint16_t outputPos = 1;           // 1-based next free byte; 1 is empty
    int32_t outputCount = 0;          // bytes given to PutOutputByte for this entry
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

// For a selected entry, with the read position on its first compressed byte; returns with
// it behind the entry's data.
void ProcessSelectedEntry();
bool CreateOutputFile();  // false after ReportFileResult printed the failure
// Runs the entry's method, whose tables are held, releases them and checks the CRC-32.
void ExtractEntry();
void CloseOutputFile();           // flush, the entry's date and time, close
void FlushOutputBuffer();         // a failed write prints its line and ends the program
void FoldOutputCrc();             // runningCrc then covers every byte given so far
void ShowProgress();              // the percentage, four columns back on the "Extracting: " line
Text255 HexText(uint32_t value);  // eight upper-case hex digits and "h"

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

inline void PutOutputByte(uint8_t b) {
    OutputWriter& writer = outputWriter;
    writer.outputBuffer[writer.outputPos - 1] = b;
    ++writer.outputPos;
    // 32-bit arithmetic as DOS does it, wrapping rather than overflowing.
    writer.outputCount = static_cast<int32_t>(static_cast<uint32_t>(writer.outputCount) + 1u);
    if (writer.outputPos > outputBufferSize) {
        FlushOutputBuffer();
    }
}

// The same as PutOutputByte for each byte in turn.
inline void PutOutputBytes(const uint8_t* bytes, size_t count) {
    OutputWriter& writer = outputWriter;
    while (count > 0) {
        size_t room = outputBufferSize + 1u - writer.outputPos;
        size_t take = count < room ? count : room;
        std::memcpy(writer.outputBuffer + writer.outputPos - 1, bytes, take);
        writer.outputPos = static_cast<uint16_t>(writer.outputPos + take);
        writer.outputCount = static_cast<int32_t>(static_cast<uint32_t>(writer.outputCount) + take);
        bytes += take;
        count -= take;
        if (writer.outputPos > outputBufferSize) {
            FlushOutputBuffer();
        }
    }
}
