// Writing the entries, the central directory and the end record.
#include "creator/archive_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "creator/archive_output.h"
#include "creator/creator_settings.h"
#include "creator/implode/implode_encoder.h"
#include "creator/shrink/voravi.h"
#include "creator/shrink/voravi_dictionary.h"
#include "creator/stops.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "shared/crc32.h"
#include "shared/filename.h"

SourceReader sourceReader;
EntryWriter entryWriter;

namespace {

// Input bytes the compressor takes at a time while its data are only counted: fewer than
// give a buffer of compressed bytes, 13 bits a byte at most and a few control codes.
constexpr uint16_t shrinkCountedRun = 4096;
static_assert(shrinkCountedRun * 13 / 8 + 16 < creatorBufferSize);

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

// How a reading of the input for an entry's data went.
enum class Reread : uint8_t {
    same,     // the file gave the bytes it gave when it was fed
    changed,  // other bytes, or another count of them
    dropped,  // the data would have taken the archive past FileSizeLimit
};

// Reads the input again from its start, as far as it was fed, handing each run of bytes to
// `take`, which says whether to go on; `same` when it gave the bytes fed (count and CRC-32)
// before the end or the stop. A reading whose bytes only decide (`checked` false) takes no
// CRC-32: the reading that writes the data checks them.
template <typename Take>
bool RereadInput(Take take, bool checked = true) {
    SourceReader& reader = sourceReader;
    const EntryWriter& writer = entryWriter;
    CheckFileResult(SeekFile(reader.inputFile, 0));
    ReadInputBlock();
    uint32_t crc = 0xFFFFFFFFu;
    int32_t fed = 0;
    while (!reader.sourceEof && fed < writer.bytesFed) {
        uint16_t count =
            static_cast<uint16_t>(std::min<int32_t>(reader.sourceCount, writer.bytesFed - fed));
        if (checked) {
            crc = Crc32UpdateBlock(archiveOutput.sourceBuffer, count, crc);
        }
        fed += count;
        if (!take(archiveOutput.sourceBuffer, count)) {
            return true;
        }
        ReadInputBlock();
    }
    return fed == writer.bytesFed && (!checked || ~crc == writer.entryCrc);
}

// Imploded data from dataStart on, from a new reading of the input; dataEnd is where they end.
Reread WriteImplodedData(int32_t dataStart, ImplodeParse parse, int32_t& dataEnd) {
    SeekArchive(dataStart);
    BeginCodeStream(dataStart);
    StartImplodeWriting(parse);
    bool same = RereadInput([](const uint8_t* bytes, uint16_t count) {
        ImplodeBytes(bytes, count);
        return true;
    });
    EndImplodeWriting();
    bool dropped = EndCodeStream();
    dataEnd = ArchivePosition();
    return !same ? Reread::changed : dropped ? Reread::dropped : Reread::same;
}

// Shrunk data from dataStart on, from a new reading of the input; dataEnd is where they end.
Reread WriteShrunkData(int32_t dataStart, int32_t& dataEnd) {
    SeekArchive(dataStart);
    BeginCodeStream(dataStart);
    ResetDictionary();
    voraviState.firstByte = true;
    bool same = RereadInput([](const uint8_t* bytes, uint16_t count) {
        VoraviBytes(bytes, count);
        return true;
    });
    VoraviByte(-1);
    bool dropped = EndCodeStream();
    dataEnd = ArchivePosition();
    return !same ? Reread::changed : dropped ? Reread::dropped : Reread::same;
}

// The entry's header as final, written over the provisional one, and the archive cut where the
// data end.
void FinishHeader(const FileNode& node, uint16_t method, uint16_t flags, int32_t dataStart,
                  int32_t dataEnd) {
    EntryWriter& writer = entryWriter;
    LocalFileHeader& header = writer.entryHeader;
    header.method = method;
    header.flags = flags;
    header.compressedSize = static_cast<uint32_t>(dataEnd - dataStart);
    SeekArchive(writer.headerOffset);
    PutEntryHeader(node.FileName());
    SeekArchive(dataEnd);
    CheckFileResult(TruncateFile(archiveOutput.archiveFile));
}

// The stored copy after the header, at most bytesFed bytes; a copy that cannot fit below
// FileSizeLimit ends the program as a full disk. Where the file changed since it was fed the
// header describes what was copied.
void FinishStored(const FileNode& node, int32_t dataStart) {
    EntryWriter& writer = entryWriter;
    LocalFileHeader& header = writer.entryHeader;
    // Only the stored copy can still fit; when even it cannot, the disk is as good as full.
    if (int64_t{dataStart} + writer.bytesFed > FileSizeLimit()) {
        StopOnFileError(dosDiskFull);
    }
    header.method = methodStored;
    header.flags = 0;
    header.compressedSize = static_cast<uint32_t>(writer.bytesFed);
    SeekArchive(writer.headerOffset);
    PutEntryHeader(node.FileName());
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
    // What lies beyond the copy, other data written before it, goes.
    CheckFileResult(TruncateFile(archiveOutput.archiveFile));
}

// With --implode, the smallest of three forms. The file was only counted as it was fed. The
// imploded data are written first, where the counting makes them likely to be smaller than
// the file; then the shrunk data are counted without writing them, only as far as they could
// still be smaller than the best so far, and written over it only where they are. Where
// neither is smaller than the file, or the file changed since it was fed, the entry is the
// stored copy.
void FinishSmallestEntry(const FileNode& node, int32_t dataStart) {
    EntryWriter& writer = entryWriter;
    const ImplodeEncoder& encoder = implodeEncoder;
    int32_t best = writer.bytesFed;  // the size of the best form so far: at first the copy
    uint16_t method = methodStored;
    int32_t dataEnd = dataStart;
    if (encoder.forced || encoder.estimatedSize < static_cast<uint64_t>(best)) {
        if (ImplodeRefines()) {
            StartImplodeRefining();
            bool same = RereadInput([](const uint8_t* bytes, uint16_t count) {
                ImplodeBytes(bytes, count);
                return true;
            });
            EndImplodeRefining();
            if (!same) {
                FinishStored(node, dataStart);
                return;
            }
        }
        ImplodeParse parse = encoder.forced ? encoder.forcedParse : encoder.chosenParse;
        Reread reread = WriteImplodedData(dataStart, parse, dataEnd);
        if (reread == Reread::changed) {
            FinishStored(node, dataStart);
            return;
        }
        if (reread == Reread::same && (encoder.forced || dataEnd - dataStart < best)) {
            best = dataEnd - dataStart;
            method = methodImploded;
        }
    }
    if (!encoder.forced && CountShrunkInput(best) < best) {
        Reread reread = WriteShrunkData(dataStart, dataEnd);
        if (reread == Reread::changed) {
            FinishStored(node, dataStart);
            return;
        }
        // Smaller than what fits, shrunk data always fit.
        if (reread == Reread::same) {
            method = methodShrunk;
        }
    }
    if (method == methodStored) {
        FinishStored(node, dataStart);
        return;
    }
    FinishHeader(node, method, method == methodImploded ? ChosenImplodeFlags() : 0, dataStart,
                 dataEnd);
}

}  // namespace

// The stream has no room below FileSizeLimit, so that every block of it is dropped, and the
// count is of the blocks dropped and of what the compressor still holds.
int32_t CountShrunkInput(int32_t ceiling) {
    const ArchiveOutput& output = archiveOutput;
    BeginCodeStream(FileSizeLimit());
    ResetDictionary();
    voraviState.firstByte = true;
    int64_t dropped = 0;  // bytes of the blocks dropped
    auto counted = [&]() { return dropped + output.archivePos - 1; };
    bool whole = true;
    RereadInput(
        [&](const uint8_t* bytes, uint16_t count) {
            // A run gives less than a buffer of compressed bytes, so that a buffer dropped in
            // it shows as the position it leaves behind.
            for (uint16_t at = 0; at < count; at = static_cast<uint16_t>(at + shrinkCountedRun)) {
                uint16_t run =
                    std::min<uint16_t>(shrinkCountedRun, static_cast<uint16_t>(count - at));
                uint16_t before = output.archivePos;
                VoraviBytes(bytes + at, run);
                if (output.archivePos < before) {
                    dropped += creatorBufferSize;
                }
                if (counted() >= ceiling) {
                    whole = false;
                    return false;
                }
            }
            return true;
        },
        false);
    int64_t size = counted();
    const VoraviState& state = voraviState;
    if (whole && !state.firstByte && state.prefixCode != -1) {
        // The end writes the pending code and the last partial byte.
        size += (state.bitCount + state.codeWidth + 7) / 8;
    }
    EndCodeStream();
    archiveOutput.archivePos = 1;  // what the buffer holds was counted, never to be written
    return whole ? static_cast<int32_t>(std::min<int64_t>(size, ceiling)) : ceiling;
}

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
        // Shrunk data that can no longer be written are not worth computing. With --implode
        // the file is only counted here, and shrunk later where that can still pay.
        if (implode) {
            ImplodeBytes(bytes, count);
        } else if (!archiveOutput.streamDropped) {
            VoraviBytes(bytes, count);
        }
        reader.sourcePos = static_cast<uint16_t>(reader.sourcePos + run);
        writer.bytesFed = static_cast<int32_t>(writer.bytesFed + run);
    }
    writer.entryCrc = ~writer.entryCrc;
    if (!implode && !archiveOutput.streamDropped) {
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
    if (creatorSettings.implode) {
        FinishSmallestEntry(node, dataStart);
        return;
    }
    if (writer.shrinkDropped || compressedSize >= writer.bytesFed) {
        FinishStored(node, dataStart);
        return;
    }
    header.method = methodShrunk;
    header.compressedSize = static_cast<uint32_t>(compressedSize);
    SeekArchive(writer.headerOffset);
    PutEntryHeader(node.FileName());
    SeekArchive(ArchiveSize());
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
