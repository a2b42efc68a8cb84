// Writing the entries, the central directory and the end record.
#include "creator/archive_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "creator/archive_output.h"
#include "creator/creator_settings.h"
#include "creator/implode_encoder.h"
#include "creator/stops.h"
#include "creator/voravi.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "shared/crc32.h"
#include "shared/filename.h"

SourceReader sourceReader;
EntryWriter entryWriter;

namespace {

int32_t ArchivePosition() {
    int32_t position = 0;
    CheckFileResult(GetFilePosition(archiveOutput.archiveFile, position));
    return position;
}

int32_t ArchiveSize() {
    int32_t size = 0;
    CheckFileResult(GetFileSize(archiveOutput.archiveFile, size));
    return size;
}

void SeekArchive(int32_t offset) {
    CheckFileResult(SeekFile(archiveOutput.archiveFile, offset));
}

// Reads up to count bytes at the archive's position; how many came.
uint16_t ReadArchive(uint8_t* destination, uint16_t count) {
    uint16_t got = 0;
    CheckFileResult(ReadFile(archiveOutput.archiveFile, destination, count, got));
    return got;
}

// Header and name through the archive buffer, at the archive's position, flushed.
void PutEntryHeader(std::string_view name) {
    ArchiveOutput& output = archiveOutput;
    EncodeLocalHeader(entryWriter.entryHeader, output.archiveBuffer);
    std::copy(name.begin(), name.end(), output.archiveBuffer + localHeaderSize);
    output.archivePos = static_cast<uint16_t>(localHeaderSize + name.size() + 1);
    FlushArchiveBuffer();
}

// The figure nearest to 100 x done / size, halves away from zero, at most 100; a file that
// reported size 0 but delivers bytes shows 100.
int32_t ProgressFigure(int32_t done, int32_t size) {
    if (size <= 0 || done >= size) {
        return 100;
    }
    return static_cast<int32_t>((200 * int64_t{done} + size) / (2 * int64_t{size}));
}

void ShowProgressFigure(int32_t figure) {
    uint16_t column = CursorColumn();
    if (column > 4) {
        SetCursor(static_cast<uint16_t>(column - 4), CursorRow());
    }
    WriteConsole(NumberText(figure, 3).View());
    WriteConsole("%");
}

// Copies at most bytesFed bytes of the input straight after the header just written; the
// count copied and its CRC-32 come back.
int32_t CopyStored(uint32_t& copiedCrc) {
    SourceReader& reader = sourceReader;
    int32_t copied = 0;
    uint32_t crc = 0xFFFFFFFFu;
    CheckFileResult(SeekFile(reader.inputFile, 0));
    ReadInputBlock();
    while (!reader.sourceEof && copied < entryWriter.bytesFed) {
        uint16_t count = static_cast<uint16_t>(
            std::min<int32_t>(reader.sourceCount, entryWriter.bytesFed - copied));
        crc = Crc32UpdateBlock(archiveOutput.sourceBuffer, count, crc);
        WriteArchiveBlock(archiveOutput.sourceBuffer, count);
        copied += count;
        ReadInputBlock();
    }
    copiedCrc = ~crc;
    return copied;
}

// Whether imploding is the smallest form of the entry, by the data counted: below `others`,
// the smaller of the shrunk data and the stored copy.
bool ImplodedIsSmallest(int32_t others) {
    const ImplodeEncoder& encoder = implodeEncoder;
    return encoder.forced || encoder.countedSize < static_cast<uint64_t>(others);
}

// Imploded data from dataStart on, over the shrunk ones, from a new reading of the input;
// dataEnd is where they end. False when the input no longer gives the bytes fed, or when the
// data would take the archive past FileSizeLimit.
bool WriteImplodedData(int32_t dataStart, ImplodeParse parse, int32_t& dataEnd) {
    SourceReader& reader = sourceReader;
    const EntryWriter& writer = entryWriter;
    SeekArchive(dataStart);
    CheckFileResult(SeekFile(reader.inputFile, 0));
    ReadInputBlock();
    BeginCodeStream(dataStart);
    StartImplodeWriting(parse);
    uint32_t crc = 0xFFFFFFFFu;
    int32_t fed = 0;
    while (!reader.sourceEof && fed < writer.bytesFed) {
        uint16_t count =
            static_cast<uint16_t>(std::min<int32_t>(reader.sourceCount, writer.bytesFed - fed));
        crc = Crc32UpdateBlock(archiveOutput.sourceBuffer, count, crc);
        ImplodeBytes(archiveOutput.sourceBuffer, count);
        fed += count;
        ReadInputBlock();
    }
    EndImplodeWriting();
    bool dropped = EndCodeStream();
    dataEnd = ArchivePosition();
    return !dropped && fed == writer.bytesFed && ~crc == writer.entryCrc;
}

// The entry imploded: the optimal parse, or the lazy one where that is not shorter, which
// gives exactly the data counted. True when the entry stands imploded, its header written and
// the archive cut after the data; false when the data could not be written (what was written
// after the header then waits for the stored copy).
bool WriteImploded(const FileNode& node, int32_t dataStart) {
    EntryWriter& writer = entryWriter;
    const ImplodeEncoder& encoder = implodeEncoder;
    int32_t dataEnd = 0;
    ImplodeParse parse = encoder.forced ? encoder.forcedParse : ImplodeParse::optimal;
    bool written = WriteImplodedData(dataStart, parse, dataEnd);
    if (written && !encoder.forced &&
        static_cast<uint64_t>(dataEnd - dataStart) >= encoder.countedSize) {
        written = WriteImplodedData(dataStart, ImplodeParse::lazy, dataEnd);
    }
    if (!written) {
        return false;
    }
    LocalFileHeader& header = writer.entryHeader;
    header.method = methodImploded;
    header.flags = ChosenImplodeFlags();
    header.compressedSize = static_cast<uint32_t>(dataEnd - dataStart);
    SeekArchive(writer.headerOffset);
    PutEntryHeader(node.FileName());
    SeekArchive(dataEnd);
    CheckFileResult(TruncateFile(archiveOutput.archiveFile));
    return true;
}

}  // namespace

bool OpenInputFile(std::string_view path) {
    return OpenFile(path, openReadDenyNone, sourceReader.inputFile) == 0;
}

void CloseInputFile() {
    CloseFile(sourceReader.inputFile);
}

void ReadInputBlock() {
    SourceReader& reader = sourceReader;
    uint16_t got = 0;
    CheckFileResult(ReadFile(reader.inputFile, archiveOutput.sourceBuffer, creatorBufferSize, got));
    reader.sourceCount = got;
    reader.sourceEof = got == 0;
    reader.sourcePos = 1;
}

void WriteLocalHeader(const FileNode& node) {
    EntryWriter& writer = entryWriter;
    writer.headerOffset = ArchivePosition();
    LocalFileHeader& header = writer.entryHeader;
    header = {};
    header.versionNeeded = 10;
    header.flags = 0;
    header.method = methodShrunk;
    header.modTime = node.fileTime;
    header.modDate = node.fileDate;
    header.crc32 = 0;
    header.compressedSize = 0;
    header.uncompressedSize = static_cast<uint32_t>(node.fileSize);
    header.nameLength = node.nameLength;
    header.extraLength = 0;
    PutEntryHeader(node.FileName());
}

// The bytes go in runs that end before the next byte whose number is a multiple of
// progressStep, so that the figure costs one compare per run and is shown before that byte
// is taken, as after every byte before it.
void FeedInputFile() {
    SourceReader& reader = sourceReader;
    EntryWriter& writer = entryWriter;
    ReadInputBlock();
    voraviState.firstByte = true;
    writer.entryCrc = 0xFFFFFFFFu;
    writer.bytesFed = 0;
    CheckFileResult(GetFileSize(reader.inputFile, writer.inputSize));
    writer.progressStep = std::max<int32_t>(writer.inputSize / 10, 1);
    writer.nextFigureAt = writer.progressStep;
    BeginCodeStream(writer.headerOffset + localHeaderSize + writer.entryHeader.nameLength);
    bool implode = creatorSettings.implode;
    if (implode) {
        StartImplodeCounting();
    }
    const uint8_t* source = archiveOutput.sourceBuffer;
    while (!reader.sourceEof) {
        if (reader.sourcePos > reader.sourceCount) {
            ReadInputBlock();
            continue;
        }
        // A file past 2^31 - 1 bytes cannot be an entry; its count stops there.
        if (writer.bytesFed == INT32_MAX) {
            break;
        }
        int32_t k = writer.bytesFed + 1;
        if (k == writer.nextFigureAt) {
            ShowProgressFigure(ProgressFigure(k, writer.inputSize));
            writer.nextFigureAt += writer.progressStep;
        }
        int64_t run =
            std::min<int64_t>({reader.sourceCount - reader.sourcePos + 1,
                               INT32_MAX - int64_t{writer.bytesFed}, writer.nextFigureAt - k});
        const uint8_t* bytes = source + (reader.sourcePos - 1);
        size_t count = static_cast<size_t>(run);
        writer.entryCrc = Crc32UpdateBlock(bytes, count, writer.entryCrc);
        // Shrunk data that can no longer be written are not worth computing.
        if (!archiveOutput.streamDropped) {
            VoraviBytes(bytes, count);
        }
        if (implode) {
            ImplodeBytes(bytes, count);
        }
        reader.sourcePos = static_cast<uint16_t>(reader.sourcePos + run);
        writer.bytesFed = static_cast<int32_t>(writer.bytesFed + run);
    }
    writer.entryCrc = ~writer.entryCrc;
    if (!archiveOutput.streamDropped) {
        VoraviByte(-1);
    }
    writer.shrinkDropped = EndCodeStream();
    if (implode) {
        EndImplodeCounting();
    }
}

void FinishEntry(const FileNode& node) {
    EntryWriter& writer = entryWriter;
    LocalFileHeader& header = writer.entryHeader;
    int32_t dataStart = writer.headerOffset + localHeaderSize + node.nameLength;
    int32_t endPos = ArchivePosition();
    int32_t compressedSize = endPos - dataStart;
    header.crc32 = writer.entryCrc;
    header.uncompressedSize = static_cast<uint32_t>(writer.bytesFed);
    bool stored = writer.shrinkDropped || compressedSize >= writer.bytesFed;
    if (creatorSettings.implode && ImplodedIsSmallest(stored ? writer.bytesFed : compressedSize)) {
        if (WriteImploded(node, dataStart)) {
            return;
        }
        // The shrunk data lie under what was written: the copy is what remains.
        stored = true;
    }
    // Only the stored copy can still fit; when even it cannot, the disk is as good as full.
    if (stored && int64_t{dataStart} + writer.bytesFed > FileSizeLimit()) {
        StopOnFileError(dosDiskFull);
    }
    header.method = stored ? methodStored : methodShrunk;
    header.compressedSize = static_cast<uint32_t>(stored ? writer.bytesFed : compressedSize);
    SeekArchive(writer.headerOffset);
    PutEntryHeader(node.FileName());
    if (!stored) {
        SeekArchive(ArchiveSize());
        return;
    }
    uint32_t copiedCrc = 0;
    int32_t copied = CopyStored(copiedCrc);
    if (copied != writer.bytesFed || copiedCrc != writer.entryCrc) {
        // The file changed since it was fed: the header describes what was copied.
        header.crc32 = copiedCrc;
        header.compressedSize = static_cast<uint32_t>(copied);
        header.uncompressedSize = static_cast<uint32_t>(copied);
        SeekArchive(writer.headerOffset);
        PutEntryHeader(node.FileName());
        SeekArchive(dataStart + copied);
    }
    // The shrunk data were at least as long as the copy: what lies beyond it goes.
    CheckFileResult(TruncateFile(archiveOutput.archiveFile));
}

uint8_t CompressionFigureOf(int32_t uncompressedSize, int32_t compressedSize) {
    if (uncompressedSize <= 0) {
        return 0;
    }
    // 100 x saved / size to the nearest whole number, halves away from zero, in 64 bits.
    int64_t saved = int64_t{uncompressedSize} - compressedSize;
    int64_t size = uncompressedSize;
    int64_t magnitude = (200 * (saved < 0 ? -saved : saved) + size) / (2 * size);
    int64_t figure = saved < 0 ? -magnitude : magnitude;
    return static_cast<uint8_t>(std::clamp<int64_t>(figure, 0, 100));
}

uint8_t EntryCompressionFigure() {
    const LocalFileHeader& header = entryWriter.entryHeader;
    return CompressionFigureOf(static_cast<int32_t>(header.uncompressedSize),
                               static_cast<int32_t>(header.compressedSize));
}

void WriteCentralDirectory(std::string_view comment) {
    LocalFileHeader& header = entryWriter.entryHeader;
    uint16_t centralCount = 0;
    int32_t centralStart = ArchivePosition();
    std::array<uint8_t, centralHeaderSize + 255> central{};
    int32_t localOffset = 0;
    // Each pass reads one local header back and appends its central header. The walk ends
    // where the entries end, and at anything that is not a whole entry of ours before it.
    while (localOffset < centralStart) {
        std::array<uint8_t, localHeaderSize> local{};
        SeekArchive(localOffset);
        if (ReadArchive(local.data(), localHeaderSize) != localHeaderSize ||
            !std::equal(localHeaderSignature.begin(), localHeaderSignature.end(), local.begin())) {
            break;
        }
        DecodeLocalHeader(local.data(), header);
        int64_t next = int64_t{localOffset} + localHeaderSize + header.nameLength +
                       header.extraLength + header.compressedSize;
        if (header.nameLength > 255 || next > centralStart) {
            break;
        }
        uint8_t* name = central.data() + centralHeaderSize;
        if (ReadArchive(name, header.nameLength) != header.nameLength) {
            break;
        }
        EncodeCentralHeader(CentralHeaderOf(header, static_cast<uint32_t>(localOffset)),
                            central.data());
        SeekArchive(ArchiveSize());
        WriteArchiveBlock(central.data(),
                          static_cast<uint16_t>(centralHeaderSize + header.nameLength));
        ++centralCount;
        localOffset = static_cast<int32_t>(next);
    }
    int32_t centralEnd = ArchiveSize();
    SeekArchive(centralEnd);
    EndOfCentralDir end;
    end.entriesOnDisk = centralCount;
    end.entriesTotal = centralCount;
    end.centralDirSize = static_cast<uint32_t>(centralEnd - centralStart);
    end.centralDirOffset = static_cast<uint32_t>(centralStart);
    end.commentLength = static_cast<uint16_t>(comment.size());
    std::array<uint8_t, endOfCentralDirSize> bytes{};
    EncodeEndOfCentralDir(end, bytes.data());
    WriteArchiveBlock(bytes.data(), endOfCentralDirSize);
    if (!comment.empty()) {
        WriteArchiveBlock(reinterpret_cast<const uint8_t*>(comment.data()),
                          static_cast<uint16_t>(comment.size()));
    }
}
