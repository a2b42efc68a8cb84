// The archive, read once from its first byte forward through an 8192-byte buffer, one local
// header after the other until the first central directory header.
#pragma once

#include <cstdint>

#include "platform/dos_files.h"
#include "shared/mem_block.h"
#include "shared/text255.h"

struct ArchiveReader {
    FileHandle archiveFile = 0;
    MemBlock inputBuffer = nullptr;  // 8192 bytes
    uint16_t inputCount = 0;         // bytes the last fill placed, 0..8192
    uint16_t inputPos = 1;           // 1-based next byte; inputCount + 1 when all delivered
    bool archiveAtEnd = false;       // a fill gave nothing, or the central directory began
    bool atArchiveStart = false;     // the next header read is the archive's first
    bool canSeek = true;             // false for a pipe: skips read and discard instead
    bool signatureTaken = false;     // the next local header's signature was read already
    int64_t bufferOffset = 0;        // the archive offset of inputBuffer's first byte
    int64_t nextFillOffset = 0;      // the archive offset that the next fill reads from
};
extern ArchiveReader archiveReader;

// The local header just read, with its name and extra field.
struct CurrentEntry {
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;  // flagEncrypted, and for implode the variant's two bits
    uint16_t method = 0;
    uint16_t modTime = 0;  // DOS packed
    uint16_t modDate = 0;  // DOS packed
    uint32_t crc32 = 0;
    int32_t compressedSize = 0;    // never negative: a header that says so is refused
    int32_t uncompressedSize = 0;  // the header's 32 bits, compared as an unsigned size
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    // As stored: no change of case, "/" not translated; a name marked UTF-8 in the code page.
    Text255 entryName;
    Text255 extraField;  // kept, never used
};
extern CurrentEntry currentEntry;

// Opens archiveName and makes the first fill; a failed open prints its line and ends the
// program with DOS's code.
void OpenArchive();
// The same for an archive already open, read from its current position, which is taken as
// offset 0.
void ReadArchiveFrom(FileHandle archive);
void CloseArchive();  // a failed close prints its line; the run still ends normally
// Up to 8192 bytes at the archive's file position; a failed read ends the program with
// DOS's code.
void FillInputBuffer();
// The next archive byte 0..255, or -1 at the end. Once a fill has yielded nothing, no
// further read is made: a pipe or a terminal would be asked again and again.
inline int16_t GetArchiveByte() {
    ArchiveReader& reader = archiveReader;
    if (reader.inputPos > reader.inputCount) {
        if (reader.archiveAtEnd) {
            return -1;
        }
        FillInputBuffer();
        if (reader.archiveAtEnd) {
            return -1;
        }
    }
    return reader.inputBuffer[reader.inputPos++ - 1];
}
void ReadArchiveBytes(uint8_t* destination, uint16_t count);  // past the end each byte is FFh
// Moves the read position count (0 or more) bytes past the next undelivered byte: inside
// the buffer, or by one seek and one fill; an archive that cannot seek is read and the bytes
// dropped. A failed seek ends the program with DOS's code. Past the end nothing is read.
void SkipForward(int32_t count);
// The archive offset of the next undelivered byte. A failed position query ends the
// program with DOS's code.
int32_t ArchiveReadPosition();
// The same as the reader keeps it: no query of the file, and on a pipe too.
inline int64_t ReaderOffset() {
    return archiveReader.bufferOffset + archiveReader.inputPos - 1;
}
// Makes up to `count` (at most 8192) undelivered bytes stand in the buffer from inputPos on,
// by moving those it holds to its front and reading behind them; returns how many stand
// there, fewer than `count` only where the archive ends. A failed read ends the program with
// DOS's code. Nothing is delivered.
uint16_t BufferAhead(uint16_t count);
// Moves the read position back or forth to `offset`, by one seek and one fill. A failed
// seek ends the program with DOS's code.
void SeekArchive(int32_t offset);
// The next local header into currentEntry; false at the central directory or the end.
bool ReadLocalHeader();
