// The creator's two 10240-byte buffers, the archive file from its creation to its close, and
// the buffered byte output into it. Every byte that passes the archive buffer lands at the
// archive's current file position. The archive is written under a name of its own beside the
// file it replaces, which stays whole until the finished archive is renamed over it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_files.h"
#include "shared/mem_block.h"

constexpr uint16_t creatorBufferSize = 10240;

struct ArchiveOutput {
    MemBlock sourceBuffer = nullptr;   // 10240 bytes: the input file, read by the writer
    MemBlock archiveBuffer = nullptr;  // 10240 bytes: bytes waiting for the archive
    uint16_t archivePos = 1;           // 1-based next free byte; 1 (empty) between entries
    FileHandle archiveFile = 0;        // open from CreateArchiveFile to CloseArchiveFile
    // Within a code stream, the bytes its blocks may still add before the archive would pass
    // FileSizeLimit; -1 outside one, where a write that does not fit is a full disk.
    int64_t streamRoom = -1;
    bool streamDropped = false;  // a block of the stream did not fit: it and all after it went
};
extern ArchiveOutput archiveOutput;

// Both buffers, sourceBuffer first; the second is asked for only when the first was had.
// A refusal ends the program through HaltWithError.
void AllocCreatorBuffers();
void FreeCreatorBuffers();  // sourceBuffer, then archiveBuffer; results ignored
// Creates the new archive under a temporary name in archiveName's folder, or HaltWithError
// when archiveName could not be created there (5 for a read-only file or a folder of that
// name, 3 for a missing folder), before any byte is written. Until CloseArchiveFile a file
// of that name stays as it was, and any end of the program removes the new one.
void CreateArchiveFile();
// The same for another archive name, typed as archiveName is: an archive of a split set.
void CreateArchiveFile(const std::string& archiveName);
// Closes the finished archive and renames it over archiveName (a link of that name is
// replaced, never written through). A failure stops the program as a failed file operation,
// with the new archive removed.
void CloseArchiveFile();

// Writes count bytes at the archive's position, or stops the program.
void WriteArchiveBlock(const uint8_t* source, uint16_t count);

// A code stream begins at streamStart, the archive's position: from now on a block of the
// buffer that would take the archive past FileSizeLimit is not written, and neither is any
// block after it, so that the entry can still be stored in the room below the limit.
void BeginCodeStream(int32_t streamStart);
// The stream's end: true when its blocks were dropped (what the buffer still holds of it
// goes too). Writes through the buffer are checked as a full disk again.
bool EndCodeStream();

// The first count bytes of the buffer as one block at the archive's position, or dropped
// within a code stream that would pass the limit (above).
void WriteArchiveBuffer(uint16_t count);
void FlushArchiveBuffer();  // writes what the buffer holds as one block; nothing when empty

// The buffer is written as one block as soon as it is full: the limit is checked per block,
// never per byte.
inline void PutArchiveByte(uint8_t b) {
    ArchiveOutput& output = archiveOutput;
    output.archiveBuffer[output.archivePos - 1] = b;
    ++output.archivePos;
    if (output.archivePos > creatorBufferSize) [[unlikely]] {
        WriteArchiveBuffer(creatorBufferSize);
        output.archivePos = 1;
    }
}
