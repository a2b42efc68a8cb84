// The entries of the archive: a provisional local header, the shrunk data fed through the
// CRC-32 and the compressor, the final header or the stored copy with the archive cut
// behind it; with --implode the file is counted as it is fed and its smallest form written
// after. At the end the central directory built from the local headers read back, and the
// end record. Sizes and offsets are signed 32-bit and describe the bytes written.
#pragma once

#include <cstdint>
#include <string_view>

#include "creator/file_list.h"
#include "platform/dos_files.h"
#include "shared/archive_records.h"
#include "shared/text255.h"

// The input file, read in blocks into archiveOutput.sourceBuffer.
struct SourceReader {
    FileHandle inputFile = 0;
    uint16_t sourceCount = 0;  // bytes the last read delivered, 0..10240
    uint16_t sourcePos = 1;    // 1-based next byte; past sourceCount when used up
    bool sourceEof = false;    // the last read delivered nothing
};
extern SourceReader sourceReader;

struct EntryWriter {
    LocalFileHeader entryHeader;  // the current entry's header; reused by the central pass
    int32_t headerOffset = 0;     // where the entry's local header stands
    uint32_t entryCrc = 0;        // the running, then final CRC-32 of the bytes fed
    int32_t bytesFed = 0;         // input bytes fed so far
    int32_t inputSize = 0;        // the open file's size as the file system reports it
    int32_t progressStep = 1;     // inputSize div 10, at least 1
    int64_t nextFigureAt = 1;     // the next byte number that is a multiple of progressStep
    bool shrinkDropped = false;   // the shrunk data would have passed FileSizeLimit: stored
};
extern EntryWriter entryWriter;

// Opens path for reading, others may read and write it meanwhile. False when it fails.
bool OpenInputFile(std::string_view path);
void CloseInputFile();                        // an error is ignored
void ReadInputBlock();                        // up to 10240 bytes; a failed read stops the program
void WriteLocalHeader(const FileNode& node);  // at the archive's position, flushed
// Every byte of the input through the CRC-32 and VoraviByte, with the progress figure in
// columns 28 to 31; then the end marker, so that every compressed byte is in the archive.
// Should the shrunk data take the archive past FileSizeLimit, the compressor gets no more
// bytes and shrinkDropped is set; the CRC-32, the count and the figures go on to the end.
// With --implode the bytes go through the implode encoder's counting pass instead of the
// compressor, and nothing is written after the header.
void FeedInputFile();
// The final header: shrunk, or stored when shrinking did not make it smaller or would have
// passed the limit, with the archive then cut right after the copy. A stored copy that cannot
// fit below FileSizeLimit ends the program as a full disk. The archive's position is its end
// afterwards. With --implode the entry is the smallest of the imploded data, the shrunk data
// and the stored copy, each made from a new reading of the input: imploded where the count
// makes that likely to pay, then shrunk only where the shrunk data, counted first, are
// smaller still; a file that changed since it was fed is stored as it now is.
void FinishEntry(const FileNode& node);
// The size of the open input's shrunk data, the input read again from its start as far as it
// was fed: counted without writing any byte, and no more than `ceiling`, which it gives as
// soon as the data reach it. The archive buffer is empty before and after. The bytes read are
// not checked against those fed: only the reading that writes the shrunk data must be.
int32_t CountShrunkInput(int32_t ceiling);
// 100 x (uncompressed - compressed) / uncompressed, halves away from zero; 0 for an empty
// entry.
uint8_t CompressionFigureOf(int32_t uncompressedSize, int32_t compressedSize);
uint8_t EntryCompressionFigure();  // of entryHeader, after FinishEntry
// Appends one central header per local header that lies before the archive's end, then
// the end record and the archive's comment (at most 65 535 bytes; none by default). What is
// read back is checked, never trusted.
void WriteCentralDirectory(std::string_view comment = {});
