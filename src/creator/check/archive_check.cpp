// The archive read back and decoded.
#include "creator/check/archive_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "creator/archive_output.h"
#include "creator/check/check_stream.h"
#include "creator/check/check_unimplode.h"
#include "creator/check/check_unshrink.h"
#include "creator/stops.h"
#include "shared/crc32.h"

// Keeps a note of each entry while the archive is written and afterwards compares the file on disk
// with those notes. NoteWrittenEntry has to be called in archive order, since CheckArchive takes
// the order of the notes for the order on disk. CheckArchive first works out from the notes where
// the central directory and the end record must stand, then hands the entries one by one to
// CheckEntry, which passes their data on to CheckData. The first difference found ends the check.
// Reading and decoding go through the shared readBack and checkedOutput, so entries are decoded
// one after another.
ArchiveCheck archiveCheck;

namespace {

// Eight digits and the terminating zero fill the nine characters exactly: 0x1A2B gives "00001A2B".
std::string HexText(uint32_t value) {
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08X", value);
    return text.data();
}

CheckVerdict Differs(std::string where, std::string what) {
    return {false, std::move(where), std::move(what)};
}

// The caller must have read at least name.size() bytes at this place, as no length is checked
// here.
bool HoldsName(const uint8_t* bytes, const std::string& name) {
    return std::memcmp(bytes, name.data(), name.size()) == 0;
}

// A stored entry's data are its bytes.
uint32_t StoredCrc(int64_t start, uint32_t size, bool& whole) {
    std::array<uint8_t, 4096> block{};
    uint32_t crc = 0xFFFFFFFFu;
    whole = true;
    // A size of 10000 is read as 4096, 4096 and 1808 bytes. With size 0 nothing is read and the
    // result is 0, the CRC-32 of no bytes.
    for (uint32_t done = 0; done < size;) {
        size_t count = std::min<size_t>(block.size(), size - done);
        if (!ReadBackBytes(start + done, block.data(), count)) {
            whole = false;
            break;
        }
        crc = Crc32UpdateBlock(block.data(), count, crc);
        done += static_cast<uint32_t>(count);
    }
    return ~crc;
}

// Whether the method and flags are a form that zekpak writes: stored or shrunk with no flag,
// or imploded in one of the two variants that every reader of imploded data reads alike.
bool IsWrittenForm(const LocalFileHeader& header) {
    // Either both flags are set or neither; an imploded entry with just one of them is refused.
    if (header.method == methodImploded) {
        return header.flags == 0 ||
               header.flags == (flagImplodeLargeWindow | flagImplodeLiteralTree);
    }
    return (header.method == methodStored || header.method == methodShrunk) && header.flags == 0;
}

// The entry's data decoded, compared with its header's size and CRC-32.
CheckVerdict CheckData(const WrittenEntry& entry, int64_t start) {
    const LocalFileHeader& header = entry.header;
    uint32_t size = header.uncompressedSize;
    std::string why;
    // Stored data have no decoded count of their own, so count starts as size and the CRC-32 alone
    // decides for them.
    uint64_t count = size;
    uint32_t crc = 0;
    if (header.method == methodStored) {
        bool whole = false;
        crc = StoredCrc(start, size, whole);
        if (!whole) {
            return Differs(entry.name, "the archive ends inside its data");
        }
    } else {
        CheckedBits bits = StartCheckedBits(start, header.compressedSize);
        // The ring, the counts and the running CRC-32 are shared by all entries, so they must be
        // reset before each decoding or the bytes of the entry before would count here.
        StartCheckedOutput();
        // Any method other than shrunk is decoded as imploded here, which holds because CheckEntry
        // lets only the forms of IsWrittenForm through.
        bool decoded = header.method == methodShrunk
                           ? CheckShrunkData(bits, size, why)
                           : CheckImplodedData(bits, header.flags, size, why);
        if (!decoded) {
            return Differs(entry.name, "its data are not what was written: " + why);
        }
        count = checkedOutput.count;
        crc = CheckedCrc();
    }
    if (count != size || crc != header.crc32) {
        return Differs(entry.name, "its data give " + std::to_string(count) + " bytes of CRC-32 " +
                                       HexText(crc) + ", where the file's " + std::to_string(size) +
                                       " bytes had " + HexText(header.crc32));
    }
    return {};
}

// One entry: the central header at `central`, its local header, name and data.
CheckVerdict CheckEntry(const WrittenEntry& entry, int64_t central, int64_t& centralNext) {
    // Both buffers have room for a name of at most 255 bytes behind the fixed header.
    std::array<uint8_t, centralHeaderSize + 255> centralBytes{};
    std::array<uint8_t, localHeaderSize + 255> localBytes{};
    const size_t nameLength = entry.name.size();
    std::array<uint8_t, localHeaderSize> writtenLocal{};
    // The noted header is encoded again and compared as bytes, so a difference in any encoded
    // field shows without comparing field by field. The read stands first in the condition, so
    // that bytes which could not be read are never compared.
    EncodeLocalHeader(entry.header, writtenLocal.data());
    if (!ReadBackBytes(entry.offset, localBytes.data(), localHeaderSize + nameLength) ||
        !std::equal(writtenLocal.begin(), writtenLocal.end(), localBytes.begin()) ||
        !HoldsName(localBytes.data() + localHeaderSize, entry.name)) {
        return Differs(entry.name, "its local header is not the one written");
    }
    std::array<uint8_t, centralHeaderSize> writtenCentral{};
    // The expected central header is derived from the noted local header and offset, so it also
    // proves that the directory points to the place where the local header was just found.
    EncodeCentralHeader(CentralHeaderOf(entry.header, static_cast<uint32_t>(entry.offset)),
                        writtenCentral.data());
    if (!ReadBackBytes(central, centralBytes.data(), centralHeaderSize + nameLength) ||
        !std::equal(writtenCentral.begin(), writtenCentral.end(), centralBytes.begin()) ||
        !HoldsName(centralBytes.data() + centralHeaderSize, entry.name)) {
        return Differs(entry.name, "its central header does not repeat its local header");
    }
    // The central headers are walked by their computed length, fixed part plus name, which leaves
    // no room for extra fields or entry comments between them.
    centralNext = central + centralHeaderSize + static_cast<int64_t>(nameLength);
    if (!IsWrittenForm(entry.header)) {
        return Differs(entry.name, "its method is not one this program writes");
    }
    return CheckData(entry, entry.offset + localHeaderSize + static_cast<int64_t>(nameLength));
}

}  // namespace

// The name is copied, so the caller's text need not outlive the call.
void NoteWrittenEntry(const LocalFileHeader& header, std::string_view name, int32_t offset) {
    archiveCheck.written.push_back({header, std::string(name), offset});
}

CheckVerdict CheckArchive(std::string_view comment) {
    // The notes are taken out and the shared list emptied before anything can fail, so that an
    // early return leaves no entries behind for the next archive.
    std::vector<WrittenEntry> written = std::move(archiveCheck.written);
    archiveCheck.written.clear();
    int32_t size = 0;
    CheckFileResult(GetFileSize(archiveOutput.archiveFile, size));
    StartReadBack(archiveOutput.archiveFile);
    // The entries follow each other from offset 0 without a gap, as a reader that walks the
    // local headers needs them, and the central directory follows the last one.
    int64_t entriesEnd = 0;
    for (const WrittenEntry& entry : written) {
        if (entry.offset != entriesEnd) {
            return Differs(entry.name, "it does not follow the entry before it");
        }
        // The sum is made in 64 bits, so it cannot overflow the 32-bit offset. With a 30-byte
        // header, a 5-byte name and 100 bytes of data, an entry at 0 requires the next one at 135.
        entriesEnd = entry.offset + int64_t{localHeaderSize} + entry.header.nameLength +
                     entry.header.compressedSize;
    }
    // The end record is located from the back: the file's size less the record and the comment. In
    // a file too short for both this is negative, which the comparison with entriesEnd below
    // catches.
    int64_t endOffset = int64_t{size} - endOfCentralDirSize - static_cast<int64_t>(comment.size());
    std::array<uint8_t, endOfCentralDirSize> endBytes{};
    EndOfCentralDir end;
    if (endOffset < entriesEnd || !ReadBackBytes(endOffset, endBytes.data(), endBytes.size())) {
        return Differs("the end record", "it is not where the archive's size puts it");
    }
    DecodeEndOfCentralDir(endBytes.data(), end);
    int64_t centralSize = 0;
    for (const WrittenEntry& entry : written) {
        centralSize += centralHeaderSize + static_cast<int64_t>(entry.name.size());
    }
    EndOfCentralDir expected;
    // The cast keeps the low 16 bits, so 65536 entries would become 0; the test of written.size()
    // below refuses such a count even if the record on disk agrees with it.
    expected.entriesOnDisk = static_cast<uint16_t>(written.size());
    expected.entriesTotal = expected.entriesOnDisk;
    expected.centralDirSize = static_cast<uint32_t>(centralSize);
    expected.centralDirOffset = static_cast<uint32_t>(entriesEnd);
    expected.commentLength = static_cast<uint16_t>(comment.size());
    std::array<uint8_t, endOfCentralDirSize> expectedBytes{};
    EncodeEndOfCentralDir(expected, expectedBytes.data());
    // The last condition requires the directory to fill the space between the last entry and the
    // end record exactly, with no byte over or short.
    if (written.size() > UINT16_MAX || endBytes != expectedBytes ||
        entriesEnd + centralSize != endOffset) {
        return Differs("the end record", "it does not count the entries written");
    }
    std::string commentRead(comment.size(), '\0');
    // An empty comment passes without a read, because ReadBackBytes returns true for a count of 0.
    if (!ReadBackBytes(endOffset + endOfCentralDirSize,
                       reinterpret_cast<uint8_t*>(commentRead.data()), commentRead.size()) ||
        commentRead != comment) {
        return Differs("the archive's comment", "it is not the one written");
    }
    int64_t central = entriesEnd;
    for (const WrittenEntry& entry : written) {
        // The same variable is passed twice: by value as this entry's central header, and by
        // reference to receive the next one's offset. CheckEntry therefore can set the new offset
        // without losing the old.
        CheckVerdict verdict = CheckEntry(entry, central, central);
        if (!verdict.passed) {
            return verdict;
        }
    }
    return {};
}
