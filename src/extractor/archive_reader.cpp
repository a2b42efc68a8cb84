// The buffered archive reader and its local headers.
#include "extractor/archive_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "platform/code_page.h"
#include "platform/diagnostics.h"
#include "platform/program_end.h"
#include "shared/archive_records.h"
#include "shared/filename.h"

// Feeds the archive through one buffer and decodes local headers into currentEntry. OpenArchive or
// ReadArchiveFrom sets up the state, with inputBuffer already in place; after that, reads and
// skips advance inputPos, and FillInputBuffer or BufferAhead brings in more. The file's own
// position runs ahead of the reader by the undelivered bytes, so skips and position queries
// subtract them. ReadLocalHeader takes whatever stands next, so the previous entry's data must
// have been consumed or skipped first.
ArchiveReader archiveReader;
CurrentEntry currentEntry;

namespace {

[[noreturn]] void DamagedHeader() {
    FatalError(Text255("Missing or invalid local file header in ") +
               UpperText(extractorSettings.archiveName));
}

}  // namespace

void OpenArchive() {
    const std::string& name = extractorSettings.archiveName;
    uint16_t result = OpenFile(name, openReadDenyNone, archiveReader.archiveFile);
    if (!ReportFileResult(result)) {
        std::string line = "unzek: cannot open the archive " + UpperText(name);
        if (FailedForSize()) {
            line += ": " + std::string(FileFailureReason());
        }
        WriteDiagnostic(line);
        // The code from the failed open becomes the program's exit code.
        ExitProgram(result);
    }
    ReadArchiveFrom(archiveReader.archiveFile);
}

void ReadArchiveFrom(FileHandle archive) {
    ArchiveReader& reader = archiveReader;
    reader.archiveFile = archive;
    // Count 0 with position 1 is the empty state: inputPos is one past inputCount.
    reader.inputCount = 0;
    reader.inputPos = 1;
    reader.archiveAtEnd = false;
    reader.atArchiveStart = true;
    reader.canSeek = CanSeek(archive);
    reader.signatureTaken = false;
    reader.bufferOffset = 0;
    reader.nextFillOffset = 0;
    FillInputBuffer();
}

void CloseArchive() {
    ReportFileResult(CloseFile(archiveReader.archiveFile));
}

void FillInputBuffer() {
    ArchiveReader& reader = archiveReader;
    uint16_t count = 0;
    uint16_t result = ReadFile(reader.archiveFile, reader.inputBuffer, 8192, count);
    if (result != 0) {
        ExitProgram(result);
    }
    reader.inputCount = count;
    // Only a read of zero bytes marks the end; a short read does not, since a pipe may deliver
    // less than asked.
    if (count == 0) {
        reader.archiveAtEnd = true;
    }
    reader.inputPos = 1;
    // The new buffer starts where the last fill stopped: after fills of 8192 and 100 bytes,
    // bufferOffset is 8192 and nextFillOffset 8292.
    reader.bufferOffset = reader.nextFillOffset;
    reader.nextFillOffset += count;
}

uint16_t BufferAhead(uint16_t count) {
    ArchiveReader& reader = archiveReader;
    // Undelivered bytes, counting the one at inputPos: inputCount 8192 and inputPos 8190 leave 3.
    uint16_t held = static_cast<uint16_t>(reader.inputCount - reader.inputPos + 1);
    if (held >= count || reader.archiveAtEnd) {
        return std::min(held, count);
    }
    // Source and destination may overlap, which memmove allows.
    std::memmove(reader.inputBuffer, reader.inputBuffer + reader.inputPos - 1, held);
    // Advances by the delivered bytes dropped from the front, before inputPos is reset, so that
    // ReaderOffset gives the same value before and after the move.
    reader.bufferOffset += reader.inputPos - 1;
    reader.inputPos = 1;
    reader.inputCount = held;
    // Repeats because one read may bring less than asked. With count at most 8192, the space left
    // is never zero inside the loop.
    while (reader.inputCount < count) {
        uint16_t got = 0;
        uint16_t result = ReadFile(reader.archiveFile, reader.inputBuffer + reader.inputCount,
                                   static_cast<uint16_t>(8192 - reader.inputCount), got);
        if (result != 0) {
            ExitProgram(result);
        }
        if (got == 0) {
            // The end: flagged only once nothing is held, as a fill flags it, so that every
            // byte held is still delivered.
            reader.archiveAtEnd = reader.inputCount == 0;
            break;
        }
        reader.inputCount = static_cast<uint16_t>(reader.inputCount + got);
        reader.nextFillOffset += got;
    }
    return std::min(reader.inputCount, count);
}

void ReadArchiveBytes(uint8_t* destination, uint16_t count) {
    ArchiveReader& reader = archiveReader;
    // Widened so that the sum cannot wrap at 16 bits. With inputCount 8192 and inputPos 8000, 193
    // bytes just fit and leave inputPos at 8193, the all-delivered state.
    if (size_t{reader.inputPos} + count <= size_t{reader.inputCount} + 1) {
        // All in the buffer, as for every header but one that a fill cuts.
        std::memcpy(destination, reader.inputBuffer + reader.inputPos - 1, count);
        reader.inputPos = static_cast<uint16_t>(reader.inputPos + count);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        // Goes byte by byte so that a fill can happen midway. The -1 of the end narrows to FFh,
        // and the caller is not told of the shortage.
        destination[i] = static_cast<uint8_t>(GetArchiveByte());
    }
}

void SkipForward(int32_t count) {
    ArchiveReader& reader = archiveReader;
    if (count < 0) {
        count = 0;
    }
    // Holds only if at least one byte stays undelivered. A skip to exactly the buffer's end goes
    // on below, where a fill can discover the end of the archive that ReadLocalHeader tests for.
    if (int64_t{reader.inputPos} + count <= reader.inputCount) {
        reader.inputPos = static_cast<uint16_t>(reader.inputPos + count);
        return;
    }
    int64_t undelivered = int64_t{reader.inputCount} - reader.inputPos + 1;
    if (reader.archiveAtEnd) {
        reader.inputPos = static_cast<uint16_t>(reader.inputCount + 1);
        return;  // the end was met: whatever lies further is not there either
    }
    if (!reader.canSeek) {
        // A pipe goes forward only: the bytes up to the target are read and dropped.
        int64_t left = count - undelivered;
        FillInputBuffer();
        // Drops whole buffers until the target lies in the current one: with full fills, 10000
        // bytes left become 1808 after the first, and inputPos ends at 1809.
        while (!reader.archiveAtEnd && left > reader.inputCount) {
            left -= reader.inputCount;
            FillInputBuffer();
        }
        if (!reader.archiveAtEnd) {
            reader.inputPos = static_cast<uint16_t>(left + 1);
        }
        return;
    }
    // The file stands at the buffer's end, so the undelivered bytes are taken off: at position
    // 8192 with inputPos 101, 8092 are undelivered, and skipping 20000 leads to 20100.
    int32_t position = 0;
    uint16_t result = GetFilePosition(reader.archiveFile, position);
    if (result != 0) {
        ExitProgram(result);
    }
    // Beyond 2^31 - 1 lies past the end of any file that opens: a seek there ends the walk.
    int64_t target = std::min<int64_t>(int64_t{position} - undelivered + count, INT32_MAX);
    result = SeekFile(reader.archiveFile, static_cast<int32_t>(target));
    if (!ReportFileResult(result)) {
        ExitProgram(result);
    }
    // Set before the fill, which copies it into bufferOffset.
    reader.nextFillOffset = target;
    FillInputBuffer();
}

int32_t ArchiveReadPosition() {
    const ArchiveReader& reader = archiveReader;
    int32_t position = 0;
    uint16_t result = GetFilePosition(reader.archiveFile, position);
    if (result != 0) {
        ExitProgram(result);
    }
    return position - (reader.inputCount - reader.inputPos + 1);
}

void SeekArchive(int32_t offset) {
    ArchiveReader& reader = archiveReader;
    uint16_t result = SeekFile(reader.archiveFile, offset);
    if (!ReportFileResult(result)) {
        ExitProgram(result);
    }
    // A fill sets this flag but does not clear it, so after a seek back from the end
    // ReadLocalHeader would still return false.
    reader.archiveAtEnd = false;
    reader.nextFillOffset = offset;
    FillInputBuffer();
}

bool ReadLocalHeader() {
    ArchiveReader& reader = archiveReader;
    if (reader.archiveAtEnd) {
        return false;
    }
    // Kept before the flag is cleared: an end record is accepted only as the archive's first
    // signature, and later it counts as a damaged header.
    bool first = reader.atArchiveStart;
    reader.atArchiveStart = false;
    uint8_t signature[4];
    // The four bytes were consumed earlier, so the signature is supplied here and reading goes on
    // at the header's body. The flag serves for one header.
    if (reader.signatureTaken) {
        std::copy(localHeaderSignature.begin(), localHeaderSignature.end(), signature);
        reader.signatureTaken = false;
    } else {
        ReadArchiveBytes(signature, 4);
    }
    if (SignatureIs(signature, centralHeaderSignature)) {
        // The signature is already consumed, so a further call could not recognise the directory
        // again; the flag makes it return false at once.
        reader.archiveAtEnd = true;
        return false;
    }
    // An archive without entries is nothing but its end record.
    if (first && SignatureIs(signature, endOfCentralDirSignature)) {
        reader.archiveAtEnd = true;
        return false;
    }
    if (!SignatureIs(signature, localHeaderSignature)) {
        DamagedHeader();
    }
    uint8_t body[localHeaderSize - 4];
    ReadArchiveBytes(body, sizeof body);
    LocalFileHeader header;
    DecodeLocalHeaderBody(body, header);
    CurrentEntry& entry = currentEntry;
    entry.versionNeeded = header.versionNeeded;
    entry.flags = header.flags;
    entry.method = header.method;
    entry.modTime = header.modTime;
    entry.modDate = header.modDate;
    entry.crc32 = header.crc32;
    if (header.compressedSize > INT32_MAX) {
        DamagedHeader();  // a negative count of bytes: the header is damaged
    }
    entry.compressedSize = static_cast<int32_t>(header.compressedSize);
    // A size above INT32_MAX turns negative here and is not refused; ListSelectedEntry casts it
    // back to unsigned for display.
    entry.uncompressedSize = static_cast<int32_t>(header.uncompressedSize);
    entry.nameLength = header.nameLength;
    entry.extraLength = header.extraLength;
    // Checked before the read because text holds 255 bytes.
    if (entry.nameLength > 255) {
        FatalError("Filename of compressed file exceeds 255 characters!");
    }
    uint8_t text[255];
    ReadArchiveBytes(text, entry.nameLength);
    std::string_view name(reinterpret_cast<char*>(text), entry.nameLength);
    // A name that a later writer marked as UTF-8 is taken in the code page, as a DOS program
    // would have been given it, so that it comes back as those characters; one with a
    // character the code page lacks stays as its bytes.
    std::string inCodePage;
    if ((entry.flags & flagUtf8Name) != 0 && Utf8ToCodePage(name, inCodePage)) {
        name = inCodePage;
    }
    // Stored before the extra field is read, which writes over text.
    entry.entryName = Text255(name);
    if (entry.extraLength > 255) {
        FatalError("Extra field of compressed file exceeds 255 characters!");
    }
    ReadArchiveBytes(text, entry.extraLength);
    entry.extraField = Text255(std::string_view(reinterpret_cast<char*>(text), entry.extraLength));
    // The read position now stands on the first byte of the entry's data.
    return true;
}
