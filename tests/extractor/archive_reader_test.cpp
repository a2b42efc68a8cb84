// unzek's buffered archive reader, its local headers and its frame, driven in-process.
#include "extractor/archive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "extractor/extractor_settings.h"
#include "extractor/stops.h"
#include "extractor/unzek_driver.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/expect_stop.h"
#include "support/extractor_fixture.h"
#include "support/run_program.h"

namespace {

// The period 251 does not divide 8192, the reader's fill size in the cases below: byte 8192 has
// the value 160 where byte 0 has 0. A reader that lands at the right place of the wrong fill is
// therefore caught by value.
std::string Pattern(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>(i % 251));
    }
    return bytes;
}

// What GetArchiveByte must return at this offset, computed without building the string. The values
// run from 0 to 250, so none can be mistaken for the -1 that marks the end.
int16_t PatternByte(size_t offset) {
    return static_cast<int16_t>(offset % 251);
}

// The expected offset is readFirst plus count, with a negative count taken as 0, and -1 once the
// sum reaches the 20000 bytes of the test archive.
struct SkipCase {
    const char* what;
    size_t readFirst;  // bytes taken before the skip
    int32_t count;
    int32_t nextOffset;  // of the byte read next; -1 for the end of the archive
};

// The counts sit on both sides of the fill boundary: after 10 bytes, 8181 more lead to 8191, the
// last byte of the first fill, and 8182 to 8192, the first of the second. 5000 + INT32_MAX does
// not fit in 32 signed bits and must still end at the archive's end, not wrap to an earlier
// offset.
const SkipCase skipCases[] = {
    {"inside the buffer", 10, 100, 110},
    {"to the buffer's last byte", 10, 8181, 8191},
    {"to the first byte of the next fill", 10, 8182, 8192},
    {"with every byte delivered, no bytes", 8192, 0, 8192},
    {"with every byte delivered", 8192, 3, 8195},
    {"across a whole buffer", 100, 9000, 9100},
    {"from the second fill", 8200, 5, 8205},
    {"to the last byte", 0, 19999, 19999},
    {"to the end", 0, 20000, -1},
    {"past the end", 5000, 1000000, -1},
    {"as far as a count goes", 5000, INT32_MAX, -1},
    {"a negative count never goes back", 5, -3, 5},
    {"the most negative count", 9000, INT32_MIN, 9000},
};

}  // namespace

using ArchiveReaderTest = ExtractorTest;

// Each case starts the archive afresh, delivers readFirst bytes one at a time, skips, and then
// judges the landing place by the values that follow.
TEST_F(ArchiveReaderTest, SkipForwardLandsBehindTheNextUndeliveredByte) {
    for (const SkipCase& c : skipCases) {
        SCOPED_TRACE(c.what);
        StartEntry(0, Pattern(20000));
        for (size_t i = 0; i < c.readFirst; ++i) {
            ASSERT_EQ(GetArchiveByte(), PatternByte(i));
        }
        SkipForward(c.count);
        int16_t expected = c.nextOffset < 0 ? -1 : PatternByte(static_cast<size_t>(c.nextOffset));
        EXPECT_EQ(GetArchiveByte(), expected);
        // A second byte shows that reading goes on in order from the landing place. The bound
        // leaves out a landing on 19999, which has no byte after it.
        if (c.nextOffset >= 0 && c.nextOffset + 1 < 20000) {
            EXPECT_EQ(GetArchiveByte(), PatternByte(static_cast<size_t>(c.nextOffset) + 1));
        }
        // inputPos counts from 1: it is the place of the next byte in the buffer, and inputCount +
        // 1 means that every byte held has been delivered.
        EXPECT_GE(archiveReader.inputPos, 1);
        EXPECT_LE(archiveReader.inputPos, archiveReader.inputCount + 1);
    }
}

// The reader's own count of where it stands agrees with the file's position after reads,
// skips and seeks, and on every skip case.
TEST_F(ArchiveReaderTest, ReaderOffsetIsTheOffsetOfTheNextUndeliveredByte) {
    for (const SkipCase& c : skipCases) {
        SCOPED_TRACE(c.what);
        StartEntry(0, Pattern(20000));
        EXPECT_EQ(ReaderOffset(), 0);
        for (size_t i = 0; i < c.readFirst; ++i) {
            GetArchiveByte();
        }
        EXPECT_EQ(ReaderOffset(), static_cast<int64_t>(c.readFirst));
        SkipForward(c.count);
        if (c.nextOffset >= 0) {
            EXPECT_EQ(ReaderOffset(), c.nextOffset);
        } else {
            EXPECT_GE(ReaderOffset(), 20000);  // where the seek went, past the end
        }
        EXPECT_EQ(ReaderOffset(), ArchiveReadPosition());
    }
    // A seek in a fresh archive, past the first fill: both the offset and the byte delivered must
    // follow it.
    StartEntry(0, Pattern(20000));
    SeekArchive(12345);
    EXPECT_EQ(ReaderOffset(), 12345);
    EXPECT_EQ(GetArchiveByte(), PatternByte(12345));
}

// held is the smaller of count and what the archive has left: 100 bytes asked for at 19990 of
// 20000 give 10.
struct AheadCase {
    const char* what;
    size_t readFirst;  // bytes taken before
    uint16_t count;
    uint16_t held;  // what BufferAhead returns
};

// At 8100 only 92 bytes of the first fill remain, so 408 of the 500 must come from the next. At
// 5000 the fill has 3192 left, and 5000 more are needed for the full 8192.
const AheadCase aheadCases[] = {
    {"held already", 10, 100, 100},
    {"across the end of the buffer", 8100, 500, 500},
    {"a whole buffer's worth from its middle", 5000, 8192, 8192},
    {"with every byte delivered", 8192, 30, 30},
    {"more than the archive holds", 19990, 100, 10},
    {"at the end", 20000, 4, 0},
};

// Bytes held ahead are not delivered: the next byte and the offset stay where they were,
// and the bytes held are the archive's next ones.
TEST_F(ArchiveReaderTest, BufferAheadHoldsTheNextBytesWithoutDeliveringThem) {
    for (const AheadCase& c : aheadCases) {
        SCOPED_TRACE(c.what);
        StartEntry(0, Pattern(20000));
        for (size_t i = 0; i < c.readFirst; ++i) {
            GetArchiveByte();
        }
        EXPECT_EQ(BufferAhead(c.count), c.held);
        EXPECT_EQ(ReaderOffset(), static_cast<int64_t>(c.readFirst));
        // inputPos is read after the call and is one-based, hence the - 1. The held bytes must lie
        // in one piece from here, even where they come from two fills.
        const uint8_t* held = archiveReader.inputBuffer + archiveReader.inputPos - 1;
        for (uint16_t i = 0; i < c.held; ++i) {
            ASSERT_EQ(held[i], PatternByte(c.readFirst + i)) << i;
        }
        int16_t next = c.readFirst < 20000 ? PatternByte(c.readFirst) : -1;
        EXPECT_EQ(GetArchiveByte(), next);
        // One held byte has just been taken, so held - 1 more lead to the first byte behind them:
        // 10 + 100 gives 110 in the first case. Ten bytes held at 19990 lead to the end, and -1.
        SkipForward(c.held > 1 ? c.held - 1 : 0);
        if (c.held > 1) {
            size_t after = c.readFirst + c.held;
            EXPECT_EQ(GetArchiveByte(), after < 20000 ? PatternByte(after) : -1);
        }
    }
}

// GetArchiveByte can report the end as -1, but ReadArchiveBytes stores bytes, where the same end
// shows as FFh, a value that data may also have. A header read at the end returns false and does
// not stop the program.
TEST_F(ArchiveReaderTest, PastTheEndEveryByteIsMinusOneOrFFh) {
    StartEntry(0, "ab");
    EXPECT_EQ(GetArchiveByte(), 'a');
    EXPECT_EQ(GetArchiveByte(), 'b');
    EXPECT_EQ(GetArchiveByte(), -1);
    EXPECT_TRUE(archiveReader.archiveAtEnd);
    EXPECT_EQ(GetArchiveByte(), -1);
    uint8_t bytes[3] = {};
    ReadArchiveBytes(bytes, 3);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_FALSE(ReadLocalHeader());
}

// After the skip to 8190, two of the four bytes come from the first fill and two from the second.
// The read of 0 bytes must take nothing, so 8194 is still next.
TEST_F(ArchiveReaderTest, ReadArchiveBytesCrossesFills) {
    StartEntry(0, Pattern(9000));
    SkipForward(8190);
    uint8_t bytes[4] = {};
    ReadArchiveBytes(bytes, 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bytes[i], PatternByte(8190 + i)) << i;
    }
    ReadArchiveBytes(bytes, 0);
    EXPECT_EQ(GetArchiveByte(), PatternByte(8194));
}

TEST_F(ArchiveReaderTest, ReadLocalHeaderFillsTheCurrentEntry) {
    EntrySpec spec;
    spec.name = "Sub/Mixed.Txt";
    spec.method = 6;
    spec.flags = 0x0006;
    spec.data = "DATA";
    // The top bit is set, so the entry's signed 32-bit field must hold the same bits as a negative
    // number.
    spec.uncompressedSize = 0x89ABCDEFu;
    spec.crc32 = 0x12345678u;
    spec.modTime = 0x6543;
    spec.modDate = 0x2A21;
    // The length is given because the string contains a zero byte, at which a plain literal would
    // end.
    spec.extra = std::string("\x01\x02\x00\x03", 4);
    StartEntry(0, ArchiveBuilder().Entry(spec).Stored("B", "b").Bytes());
    ASSERT_TRUE(ReadLocalHeader());
    EXPECT_EQ(currentEntry.versionNeeded, 10);
    EXPECT_EQ(currentEntry.flags, 0x0006);
    EXPECT_EQ(currentEntry.method, 6);
    EXPECT_EQ(currentEntry.modTime, 0x6543);
    EXPECT_EQ(currentEntry.modDate, 0x2A21);
    EXPECT_EQ(currentEntry.crc32, 0x12345678u);
    EXPECT_EQ(currentEntry.compressedSize, 4);
    EXPECT_EQ(currentEntry.uncompressedSize, static_cast<int32_t>(0x89ABCDEFu));
    EXPECT_EQ(currentEntry.nameLength, 13);
    EXPECT_EQ(currentEntry.extraLength, 4);
    EXPECT_EQ(currentEntry.entryName.View(), "Sub/Mixed.Txt");  // unchanged
    EXPECT_EQ(currentEntry.extraField.View(), spec.extra);
    EXPECT_EQ(GetArchiveByte(), 'D');  // the first byte of the compressed data
    // 'D' is already taken, so three bytes of "DATA" remain before the next local header.
    // ReadLocalHeader reads from wherever the reader stands, and the caller has to get past the
    // data first.
    SkipForward(3);
    ASSERT_TRUE(ReadLocalHeader());
    // The second entry has a shorter name and no extra field: nothing of the first entry's may
    // remain.
    EXPECT_EQ(currentEntry.entryName.View(), "B");
    EXPECT_EQ(currentEntry.extraLength, 0);
    EXPECT_EQ(currentEntry.extraField.View(), "");
    SkipForward(currentEntry.compressedSize);
    EXPECT_FALSE(ReadLocalHeader());  // the central directory
    EXPECT_TRUE(archiveReader.archiveAtEnd);
    EXPECT_FALSE(ReadLocalHeader());
}

TEST_F(ArchiveReaderTest, AnEndRecordFirstIsAnArchiveWithoutEntries) {
    StartEntry(0, ArchiveBuilder().Bytes());
    EXPECT_FALSE(ReadLocalHeader());
    EXPECT_TRUE(archiveReader.archiveAtEnd);
}

// An end record is accepted as the end of the archive when it comes first, as in the test above,
// but after an entry it stops the program with code 128.
TEST_F(ArchiveReaderTest, AnEndRecordAfterAnEntryIsADamagedHeader) {
    StartEntry(0, ArchiveBuilder().Stored("A", "a").WithoutCentralDirectory().Bytes() +
                      ArchiveBuilder().Bytes());
    EXPECT_TRUE(ReadLocalHeader());
    SkipForward(currentEntry.compressedSize);
    EXPECT_TRUE(StopsWith(
        [] { ReadLocalHeader(); }, 128,
        "\r\nMissing or invalid local file header in ENTRY.ZEK\r\nReturning to DOS\r\n\r\n"));
}

// A paragraph is 16 bytes, so 513 of them make 8208 bytes for each buffer, and two buffers take
// 1026. With 1025 the allocation must stop the program.
TEST_F(ArchiveReaderTest, TheIoBuffersNeedTwiceFiveHundredThirteenParagraphs) {
    StartEntry(0, "");
    ResetDosMachine();
    SetArenaParagraphs(1026);
    AllocateIoBuffers();  // exactly enough
    EXPECT_NE(archiveReader.inputBuffer, nullptr);
    ResetDosMachine();
    SetArenaParagraphs(1025);
    EXPECT_TRUE(StopsWith([] { AllocateIoBuffers(); }, 128,
                          "\r\nNot enough memory available to allocate I/O buffers!\r\n"
                          "Returning to DOS\r\n\r\n"));
}

// Four codes have words of their own and the other failures print their number. 65535 shows that
// the code is printed unsigned, and not as -1.
TEST_F(ArchiveReaderTest, ReportFileResultPrintsOneLinePerFailure) {
    struct ResultCase {
        uint16_t code;
        std::string line;
    };
    const ResultCase cases[] = {
        {0, ""},
        {2, "File Not Found\r\n"},
        {3, "Path Not Found\r\n"},
        {5, "Access Denied\r\n"},
        {101, "Disk Full\r\n"},
        {4, "I/O Error # 4\r\n"},
        {32, "I/O Error # 32\r\n"},
        {65535, "I/O Error # 65535\r\n"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.code);
        // The exit code carries the function's result out of the run: 10 for true, 20 for false.
        // _exit does not flush stdio buffers, so the line must have been written out before it.
        RunResult run = RunStatement([&] { _exit(ReportFileResult(c.code) ? 10 : 20); });
        EXPECT_EQ(run.exitCode, c.code == 0 ? 10 : 20);
        EXPECT_EQ(run.output, c.line);
    }
}
