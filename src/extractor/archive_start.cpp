// The start of the entries of an archive that a program stands before.
#include "extractor/archive_start.h"

#include <algorithm>
#include <vector>

#include "extractor/archive_reader.h"
#include "platform/dos_files.h"
#include "shared/archive_records.h"

namespace {

// `count` bytes at `offset` of the archive, read past the reader; false when they are not
// all there or a read fails (the walk then meets the failure again if it matters).
bool ReadAt(int32_t offset, uint8_t* bytes, uint16_t count) {
    FileHandle file = archiveReader.archiveFile;
    uint16_t got = 0;
    return offset >= 0 && SeekFile(file, offset) == 0 && ReadFile(file, bytes, count, got) == 0 &&
           got == count;
}

// A local header that the walk could take: a name of 1 to 255 bytes, an extra field it can
// hold, and a size that is not negative.
bool PlausibleLocalHeader(int32_t offset) {
    uint8_t bytes[localHeaderSize];
    if (!ReadAt(offset, bytes, localHeaderSize) || !SignatureIs(bytes, localHeaderSignature)) {
        return false;
    }
    LocalFileHeader header;
    DecodeLocalHeader(bytes, header);
    return header.compressedSize <= INT32_MAX && header.nameLength >= 1 &&
           header.nameLength <= 255 && header.extraLength <= 255;
}

// The first local header by the end record and the first central header, or -1. A program
// put before the archive without its offsets corrected shifts everything by its length: the
// distance between where the central directory stands and where the end record says it
// stands.
int32_t StartByCentralDirectory() {
    int32_t size = 0;
    if (GetFileSize(archiveReader.archiveFile, size) != 0 || size < endOfCentralDirSize) {
        return -1;
    }
    // The end record ends the file, less a comment of at most 65535 bytes.
    int32_t tailStart = std::max<int32_t>(0, size - (endOfCentralDirSize + 65535));
    std::vector<uint8_t> tail(static_cast<size_t>(size - tailStart));
    for (size_t done = 0; done < tail.size();) {
        uint16_t want = static_cast<uint16_t>(std::min<size_t>(tail.size() - done, 32768));
        if (!ReadAt(tailStart + static_cast<int32_t>(done), tail.data() + done, want)) {
            return -1;
        }
        done += want;
    }
    for (size_t at = tail.size() - endOfCentralDirSize + 1; at-- > 0;) {
        if (!SignatureIs(tail.data() + at, endOfCentralDirSignature)) {
            continue;
        }
        EndOfCentralDir end;
        DecodeEndOfCentralDir(tail.data() + at, end);
        if (at + endOfCentralDirSize + end.commentLength > tail.size()) {
            continue;
        }
        int64_t endPos = tailStart + static_cast<int64_t>(at);
        int64_t centralStart = endPos - end.centralDirSize;
        int64_t shift = centralStart - end.centralDirOffset;
        uint8_t bytes[centralHeaderSize];
        if (centralStart < 0 || end.entriesTotal == 0 ||
            !ReadAt(static_cast<int32_t>(centralStart), bytes, centralHeaderSize) ||
            !SignatureIs(bytes, centralHeaderSignature)) {
            return -1;
        }
        CentralFileHeader central;
        DecodeCentralHeader(bytes, central);
        int64_t stated = central.localHeaderOffset;
        for (int64_t candidate : {stated + shift, stated}) {
            if (candidate >= 0 && candidate < centralStart &&
                PlausibleLocalHeader(static_cast<int32_t>(candidate))) {
                return static_cast<int32_t>(candidate);
            }
        }
        return -1;
    }
    return -1;
}

// The first local header signature in the archive's first bytes, by reading forward through
// the reader. On an archive that can seek, a signature whose header is implausible is passed
// over and the read position ends on the header found, or back at the start; on a pipe the
// first signature is taken, and the reader holds it as read.
bool StartByScan() {
    ArchiveReader& reader = archiveReader;
    uint32_t window = 0;
    const uint32_t wanted = Get32(localHeaderSignature.data());
    int32_t start = reader.canSeek ? ArchiveReadPosition() : 0;
    for (int32_t read = 0; read < archiveStartScanLimit; ++read) {
        int16_t b = GetArchiveByte();
        if (b < 0) {
            break;
        }
        window = (window >> 8) | (static_cast<uint32_t>(b) << 24);
        if (read < 3 || window != wanted) {
            continue;
        }
        if (!reader.canSeek) {
            reader.signatureTaken = true;
            return true;
        }
        int32_t found = start + read - 3;
        if (PlausibleLocalHeader(found)) {
            SeekArchive(found);
            return true;
        }
        SeekArchive(found + 4);  // the bytes read past the reader are read again from here
        read = found + 3 - start;
        window = 0;
    }
    if (reader.canSeek) {
        SeekArchive(start);
    }
    return false;
}

}  // namespace

void FindArchiveStart() {
    const ArchiveReader& reader = archiveReader;
    if (reader.inputCount < 4) {
        return;
    }
    const uint8_t* first = reader.inputBuffer;
    if (SignatureIs(first, localHeaderSignature) || SignatureIs(first, endOfCentralDirSignature) ||
        SignatureIs(first, centralHeaderSignature)) {
        return;
    }
    if (reader.canSeek) {
        int32_t start = StartByCentralDirectory();
        if (start > 0) {
            SeekArchive(start);
            return;
        }
        SeekArchive(0);
    }
    StartByScan();
}
