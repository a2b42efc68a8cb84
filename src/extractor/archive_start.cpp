// The start of the entries of an archive that a program stands before.
#include "extractor/archive_start.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "extractor/archive_reader.h"
#include "platform/dos_files.h"
#include "shared/archive_records.h"

namespace {

// A local header that the walk could take: a name of 1 to 255 bytes, an extra field it can
// hold, and a size that is not negative.
bool PlausibleLocalHeader(int32_t offset) {
    uint8_t bytes[localHeaderSize];
    if (!ReadArchiveAt(offset, bytes, localHeaderSize) ||
        !SignatureIs(bytes, localHeaderSignature)) {
        return false;
    }
    LocalFileHeader header;
    DecodeLocalHeader(bytes, header);
    return header.compressedSize <= INT32_MAX && header.nameLength >= 1 &&
           header.nameLength <= 255 && header.extraLength <= 255;
}

// The first local header by the end record and the first central header, or -1.
int32_t StartByCentralDirectory() {
    CentralDirectoryPlace place;
    uint8_t central[centralHeaderSize];
    if (!FindCentralDirectory(place) || place.entriesTotal == 0 ||
        !ReadArchiveAt(place.centralAt, central, centralHeaderSize) ||
        !SignatureIs(central, centralHeaderSignature)) {
        return -1;
    }
    CentralFileHeader first;
    DecodeCentralHeader(central, first);
    int64_t stated = first.localHeaderOffset;
    for (int64_t candidate : {stated + place.shift, stated}) {
        if (candidate >= 0 && candidate < place.centralAt &&
            PlausibleLocalHeader(static_cast<int32_t>(candidate))) {
            return static_cast<int32_t>(candidate);
        }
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

bool ReadArchiveAt(int64_t offset, uint8_t* bytes, uint16_t count) {
    FileHandle file = archiveReader.archiveFile;
    uint16_t got = 0;
    return offset >= 0 && offset <= INT32_MAX &&
           SeekFile(file, static_cast<int32_t>(offset)) == 0 &&
           ReadFile(file, bytes, count, got) == 0 && got == count;
}

bool FindCentralDirectory(CentralDirectoryPlace& place) {
    int32_t size = 0;
    if (GetFileSize(archiveReader.archiveFile, size) != 0 || size < endOfCentralDirSize) {
        return false;
    }
    // The end record ends the file, less a comment of at most 65535 bytes.
    int32_t tailStart = std::max<int32_t>(0, size - (endOfCentralDirSize + 65535));
    std::vector<uint8_t> tail(static_cast<size_t>(size - tailStart));
    for (size_t done = 0; done < tail.size();) {
        uint16_t want = static_cast<uint16_t>(std::min<size_t>(tail.size() - done, 32768));
        if (!ReadArchiveAt(tailStart + static_cast<int32_t>(done), tail.data() + done, want)) {
            return false;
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
        int64_t endAt = tailStart + static_cast<int64_t>(at);
        int64_t centralAt = endAt - int64_t{end.centralDirSize};
        if (centralAt < 0) {
            return false;
        }
        place.endAt = static_cast<int32_t>(endAt);
        place.centralAt = static_cast<int32_t>(centralAt);
        // A program put before the archive without its offsets corrected shifts everything by
        // its length: the distance between where the central directory stands and where the
        // end record says it stands.
        place.shift = centralAt - int64_t{end.centralDirOffset};
        place.entriesTotal = end.entriesTotal;
        place.commentLength = end.commentLength;
        return true;
    }
    return false;
}

std::string ReadArchiveComment() {
    CentralDirectoryPlace place;
    uint8_t record[endOfCentralDirSize];
    if (!archiveReader.canSeek || !FindCentralDirectory(place) ||
        !ReadArchiveAt(place.endAt, record, endOfCentralDirSize)) {
        return {};
    }
    EndOfCentralDir end;
    DecodeEndOfCentralDir(record, end);
    std::string comment(end.commentLength, '\0');
    // FindCentralDirectory took only a record whose comment fits in the file.
    if (!ReadArchiveAt(place.endAt + int64_t{endOfCentralDirSize},
                       reinterpret_cast<uint8_t*>(comment.data()), end.commentLength)) {
        return {};
    }
    return comment;
}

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
