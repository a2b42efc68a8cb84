// The archive buffer: written as one block the moment it is full, flushed only when it
// holds bytes; the two buffers and the archive file with their failures.
#include "creator/archive_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "creator/creator_settings.h"
#include "creator/stops.h"
#include "creator_fixture.h"
#include "support/expect_stop.h"

class ArchiveOutputTest : public CreatorTest {};

TEST_F(ArchiveOutputTest, AFullBufferIsWrittenAtOnce) {
    struct FillCase {
        size_t bytes;
        size_t onDiskBeforeFlush;
    };
    const FillCase cases[] = {
        {0, 0}, {1, 0}, {10239, 0}, {10240, 10240}, {10241, 10240}, {20480, 20480},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        StartArchive();
        for (size_t i = 0; i < c.bytes; ++i) {
            PutArchiveByte(static_cast<uint8_t>(i));
        }
        EXPECT_EQ(ArchiveBytes().size(), c.onDiskBeforeFlush);
        EXPECT_EQ(archiveOutput.archivePos, c.bytes - c.onDiskBeforeFlush + 1);
        FlushArchiveBuffer();
        std::string written = ArchiveBytes();
        ASSERT_EQ(written.size(), c.bytes);
        for (size_t i = 0; i < c.bytes; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(written[i]), static_cast<uint8_t>(i)) << i;
        }
        EXPECT_EQ(archiveOutput.archivePos, 1);
    }
}

TEST_F(ArchiveOutputTest, AnEmptyFlushLeavesThePositionAlone) {
    StartArchive();
    PutArchiveByte(1);
    FlushArchiveBuffer();
    int32_t before = 0;
    ASSERT_EQ(GetFilePosition(archiveOutput.archiveFile, before), 0);
    FlushArchiveBuffer();
    int32_t after = 0;
    ASSERT_EQ(GetFilePosition(archiveOutput.archiveFile, after), 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(ArchiveBytes().size(), 1u);
}

// Within a code stream the limit is checked per block: a block that ends exactly at it is
// written, one that would pass it is not, and neither is any block after it, even one that
// would fit in the room left.
TEST_F(ArchiveOutputTest, ACodeStreamIsDroppedFromTheBlockThatWouldPassTheSizeLimit) {
    struct LimitCase {
        int32_t room;  // bytes between the stream's start and the limit
        size_t bytes;
        bool dropped;
        size_t written;
    };
    const LimitCase cases[] = {
        {10240, 10240, false, 10240},  // a full block that ends at the limit
        {10239, 10240, true, 0},
        {15000, 14000, false, 14000},  // the flush at the end fits
        {15000, 15001, true, 10240},   // the flush at the end does not
        {15000, 20480, true, 10240},   // the second block does not
        {15000, 20490, true, 10240},   // nor does the flush after it, small as it is
        {0, 0, false, 0},
    };
    const std::string before = "PK!";
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.bytes);
        StartArchive();
        WriteArchiveBlock(reinterpret_cast<const uint8_t*>(before.data()), 3);
        SetFileSizeLimit(3 + c.room);
        BeginCodeStream(3);
        for (size_t i = 0; i < c.bytes; ++i) {
            PutArchiveByte(static_cast<uint8_t>(i));
        }
        FlushArchiveBuffer();
        EXPECT_EQ(EndCodeStream(), c.dropped);
        EXPECT_EQ(archiveOutput.archivePos, 1);
        EXPECT_EQ(ArchiveBytes().size(), 3 + c.written);
    }
}

// Each 10240-byte buffer takes 641 paragraphs; the tables 992 and 2561. The first request
// that is refused names itself with DOS's code 8, and nothing after it is asked for.
TEST_F(ArchiveOutputTest, MemoryShortForABufferOrTheTablesHalts) {
    struct ShortCase {
        uint16_t paragraphs;
        std::string message;
    };
    const std::string inputShort =
        "Cannot allocate Input buffer\r\n           DOS Return Code on allocation request was 8";
    const std::string outputShort =
        "Cannot allocate Output buffer\r\n           DOS Return Code on allocation request was 8";
    const std::string tablesShort = "Not enough memory to allocate LZW data structures!";
    const ShortCase cases[] = {
        {0, inputShort},
        {640, inputShort},
        {641, outputShort},
        {1281, outputShort},
        {1282 + 992 + 2560, tablesShort},  // the second table is short
        {1282 + 991, tablesShort},         // the first one is
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.paragraphs);
        ResetCreatorMachine();
        SetArenaParagraphs(c.paragraphs);
        EXPECT_TRUE(StopsWith(
            [] {
                AllocCreatorBuffers();
                AllocVoraviTables();
            },
            128,
            "\r\n\r\nVoravi.Exe\r\n   Error: " + c.message + "\r\n   Program halted\r\n\r\n\r\n"));
    }
}

TEST_F(ArchiveOutputTest, EnoughMemoryForBuffersAndTables) {
    SetArenaParagraphs(1282 + 992 + 2561);
    AllocCreatorBuffers();
    AllocVoraviTables();
    EXPECT_NE(archiveOutput.sourceBuffer, nullptr);
    EXPECT_NE(archiveOutput.archiveBuffer, nullptr);
    EXPECT_NE(voraviTables.dictionary, nullptr);
    EXPECT_NE(voraviTables.freeCodesBlock, nullptr);
    FreeCreatorBuffers();
    FreeVoraviTables();
    EXPECT_EQ(archiveOutput.sourceBuffer, nullptr);
    EXPECT_EQ(voraviTables.dictionary, nullptr);
}

// The finished archive cannot take the name of a folder made there meanwhile: the program
// stops with the rename's DOS error (5, access denied), and the new archive goes with it.
TEST_F(ArchiveOutputTest, AFailedRenameOfTheFinishedArchiveStopsWithItsErrorNumber) {
    StartArchive();
    PutArchiveByte(1);
    FlushArchiveBuffer();
    dir.MakeDir("OUT.ZEK/SUB");
    EXPECT_TRUE(StopsWith([] { CloseArchiveFile(); }, 5, "Access Denied\r\n"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"OUT.ZEK"}) << "the folder alone";
}

TEST_F(ArchiveOutputTest, AnArchiveInAMissingDirectoryCannotBeCreated) {
    creatorSettings.archiveName = "NOWHERE\\ARC.ZEK";
    EXPECT_TRUE(StopsWith([] { CreateArchiveFile(); }, 128,
                          "\r\n\r\nVoravi.Exe\r\n   Error: Cannot open output file\r\n"
                          "           Return Code was 3\r\n   Program halted\r\n\r\n\r\n"));
}
