// The creator's buffers and the archive file.
#include "creator/archive_output.h"

#include <algorithm>
#include <string>

#include "creator/creator_settings.h"
#include "creator/stops.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "shared/filename.h"

// Gathers bytes in archiveBuffer and sends them to the archive a block at a time.
// AllocCreatorBuffers has to run before a byte is put, and CreateArchiveFile before a block is
// written. Between BeginCodeStream and EndCodeStream, streamRoom decides whether a buffered block
// is written or dropped; outside them it goes straight on to WriteArchiveBlock, where a failure
// stops the program.
ArchiveOutput archiveOutput;

void AllocCreatorBuffers() {
    ArchiveOutput& output = archiveOutput;
    uint16_t result = AllocBlock(output.sourceBuffer, creatorBufferSize);
    if (result != 0) {
        HaltWithError(Text255("Cannot allocate Input buffer\r\n"
                              "           DOS Return Code on allocation request was ") +
                      NumberText(result, 0).View());
    }
    result = AllocBlock(output.archiveBuffer, creatorBufferSize);
    if (result != 0) {
        HaltWithError(Text255("Cannot allocate Output buffer\r\n"
                              "           DOS Return Code on allocation request was ") +
                      NumberText(result, 0).View());
    }
    output.archivePos = 1;
}

void FreeCreatorBuffers() {
    FreeBlock(archiveOutput.sourceBuffer);
    FreeBlock(archiveOutput.archiveBuffer);
}

void CreateArchiveFile() {
    CreateArchiveFile(creatorSettings.archiveName);
}

void CreateArchiveFile(const std::string& archiveName) {
    uint16_t result = CreateReplacement(ArchivePathOf(archiveName), archiveOutput.archiveFile);
    if (result != 0) {
        WriteDiagnostic("zekpak: cannot create the archive " + UpperText(archiveName) + ": " +
                        std::string(FileFailureReason()));
        HaltWithError(Text255("Cannot open output file\r\n           Return Code was ") +
                      NumberText(result, 0).View());
    }
    archiveOutput.archivePos = 1;
}

void CloseArchiveFile() {
    CheckFileResult(CommitReplacement(archiveOutput.archiveFile));
}

void WriteArchiveBlock(const uint8_t* source, uint16_t count) {
    uint16_t written = 0;
    uint16_t result = WriteFile(archiveOutput.archiveFile, source, count, written);
    // DOS reports a full disk as a successful write of fewer bytes, so a short count becomes an
    // error here.
    if (result == 0 && written < count) {
        result = dosDiskFull;
    }
    CheckFileResult(result);
}

void BeginCodeStream(int32_t streamStart) {
    ArchiveOutput& output = archiveOutput;
    // Clamped to 0 because a negative room would read as being outside a stream. A stream begun at
    // the limit itself has room 0, so even its first block is dropped.
    output.streamRoom = std::max<int64_t>(int64_t{FileSizeLimit()} - streamStart, 0);
    output.streamDropped = false;
}

bool EndCodeStream() {
    ArchiveOutput& output = archiveOutput;
    output.streamRoom = -1;
    // A whole stream keeps its archivePos, so bytes still waiting in the buffer are left for the
    // caller to flush.
    if (output.streamDropped) {
        output.archivePos = 1;
    }
    return output.streamDropped;
}

// A drop returns just as a write does, so callers reset archivePos either way. With room 15000, a
// block of 10240 leaves 4760; the next 10240 are dropped, and so is a last block of 100, although
// it would fit.
void WriteArchiveBuffer(uint16_t count) {
    ArchiveOutput& output = archiveOutput;
    if (output.streamRoom >= 0) {
        // A stream cut short would be no entry at all; once a block does not fit, the rest
        // of the stream is of no use either.
        if (output.streamDropped || count > output.streamRoom) {
            output.streamDropped = true;
            return;
        }
        output.streamRoom -= count;
    }
    WriteArchiveBlock(output.archiveBuffer, count);
}

void FlushArchiveBuffer() {
    ArchiveOutput& output = archiveOutput;
    if (output.archivePos <= 1) {
        return;
    }
    WriteArchiveBuffer(static_cast<uint16_t>(output.archivePos - 1));
    output.archivePos = 1;
}
