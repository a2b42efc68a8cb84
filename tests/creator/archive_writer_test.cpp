// The archive writer: entries as shrunk or stored, the sizes of what was written, the cut
// behind a stored copy, the central directory read back and the compression figure.
#include "creator/archive_writer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "creator_fixture.h"
#include "shared/archive_records.h"
#include "support/archive_builder.h"

namespace {

struct FigureCase {
    int32_t uncompressedSize;
    int32_t compressedSize;
    uint8_t expected;
};

const FigureCase figureCases[] = {
    {300, 200, 33},  // 33.3
    {200, 199, 1},   // 0.5 rounds up
    {1000, 996, 0},  // 0.4: shrunk, yet 0
    {8, 7, 13},      // 12.5 rounds up
    {3, 1, 67},      // 66.7
    {0, 0, 0},       // an empty entry
    {10, 10, 0},     // stored
    {100, 0, 100},
    {2000000000, 1000000000, 50},  // 100 x 2e9 needs more than 32 bits
    {2147483647, 1, 100},
    {2147483647, 2147483646, 0},
    {40000000, 20000001, 50},  // 49.9999975
};

FileNode NodeFor(const std::string& name, int32_t size) {
    FileNode node;
    node.nameLength = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), node.nameChars.begin());
    node.fileSize = size;
    node.fileDate = 0x5A21;
    node.fileTime = 0x6000;
    return node;
}

}  // namespace

TEST(CompressionFigure, RoundsHalvesAwayFromZeroWithoutOverflow) {
    for (const FigureCase& c : figureCases) {
        SCOPED_TRACE(testing::Message() << c.uncompressedSize << " " << c.compressedSize);
        EXPECT_EQ(CompressionFigureOf(c.uncompressedSize, c.compressedSize), c.expected);
    }
}

class ArchiveWriterTest : public CreatorTest {
protected:
    // One entry of `content` as the driver writes it; the archive's bytes so far.
    std::string WriteEntry(const std::string& name, const std::string& content,
                           int32_t listedSize = -1) {
        dir.Write(name, content);
        FileNode node =
            NodeFor(name, listedSize < 0 ? static_cast<int32_t>(content.size()) : listedSize);
        EXPECT_TRUE(OpenInputFile(name));
        ResetDictionary();
        WriteLocalHeader(node);
        FeedInputFile();
        FinishEntry(node);
        CloseInputFile();
        return ArchiveBytes();
    }
};

// Data that shrinking does not make smaller: the entry is stored, with the CRC-32 and both
// sizes of the content, and the archive ends right after the copy.
TEST_F(ArchiveWriterTest, DataThatDoNotShrinkAreStored) {
    struct StoredCase {
        std::string name;
        std::string content;
    };
    const StoredCase cases[] = {
        {"EMPTY.DAT", ""},  // an empty stream is no smaller than nothing
        {"R.BIN", VariedBytes(30000, 5)},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartArchive();
        std::string archive = WriteEntry(c.name, c.content);
        ASSERT_EQ(archive.size(), 30u + c.name.size() + c.content.size());
        EXPECT_EQ(Get16(archive, 8), 0) << "method";
        EXPECT_EQ(Get32(archive, 14), Crc32Of(c.content));
        EXPECT_EQ(Get32(archive, 18), c.content.size());
        EXPECT_EQ(Get32(archive, 22), c.content.size());
        EXPECT_EQ(archive.substr(30, c.name.size()), c.name);
        EXPECT_TRUE(archive.substr(30 + c.name.size()) == c.content);
        EXPECT_EQ(EntryCompressionFigure(), 0);
    }
}

TEST_F(ArchiveWriterTest, ShrunkEntryHeaderIsPatched) {
    StartArchive();
    std::string content(5000, 'x');
    std::string archive = WriteEntry("X.TXT", content);
    EXPECT_EQ(Get16(archive, 4), 10) << "versionNeeded";
    EXPECT_EQ(Get16(archive, 8), 1) << "method";
    EXPECT_EQ(Get16(archive, 10), 0x6000);
    EXPECT_EQ(Get16(archive, 12), 0x5A21);
    EXPECT_EQ(Get32(archive, 14), Crc32Of(content));
    EXPECT_EQ(Get32(archive, 18), archive.size() - 35);
    EXPECT_EQ(Get32(archive, 22), 5000u);
    EXPECT_EQ(DecodeStream(archive.substr(35)), content);
}

// The listed size is what the search saw; the header tells what was fed.
TEST_F(ArchiveWriterTest, SizesDescribeTheBytesFedNotTheListing) {
    StartArchive();
    std::string content(3000, 'q');
    std::string archive = WriteEntry("Q.TXT", content, /*listedSize=*/100);
    EXPECT_EQ(Get32(archive, 22), 3000u);
    archive = WriteEntry("S.TXT", VariedBytes(700, 9), /*listedSize=*/5000);
    EXPECT_EQ(Get32(archive, static_cast<size_t>(entryWriter.headerOffset) + 22), 700u);
}

// A file that changes between its feeding and its stored copy: the header is written once
// more with the count and CRC-32 of what was copied.
TEST_F(ArchiveWriterTest, AStoredCopyThatDiffersRewritesTheHeader) {
    struct ChangeCase {
        std::string name;
        size_t fedSize;
        size_t copySize;
    };
    const ChangeCase cases[] = {
        {"shorter now", 30000, 12000},
        {"same length, other bytes", 20000, 20000},
        {"longer now: only the count fed is copied", 15000, 25000},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartArchive();
        std::string fed = VariedBytes(c.fedSize, 21);
        std::string later = VariedBytes(c.copySize, 22);
        dir.Write("C.BIN", fed);
        FileNode node = NodeFor("C.BIN", static_cast<int32_t>(c.fedSize));
        ASSERT_TRUE(OpenInputFile("C.BIN"));
        ResetDictionary();
        WriteLocalHeader(node);
        FeedInputFile();
        std::ofstream(dir.PathOf("C.BIN"), std::ios::binary | std::ios::trunc) << later;
        FinishEntry(node);
        CloseInputFile();
        std::string copied = later.substr(0, std::min(c.fedSize, c.copySize));
        std::string archive = ArchiveBytes();
        ASSERT_EQ(archive.size(), 35u + copied.size());
        EXPECT_EQ(Get16(archive, 8), 0);
        EXPECT_EQ(Get32(archive, 14), Crc32Of(copied));
        EXPECT_EQ(Get32(archive, 18), copied.size());
        EXPECT_EQ(Get32(archive, 22), copied.size());
        EXPECT_EQ(archive.substr(35), copied);
    }
}

TEST_F(ArchiveWriterTest, CentralDirectoryRepeatsTheLocalHeaders) {
    StartArchive();
    WriteEntry("A.TXT", std::string(2000, 'a'));
    WriteEntry("B.BIN", VariedBytes(1000, 1));
    std::string before = WriteEntry("CC.TXT", "");
    WriteCentralDirectory();
    CloseArchiveFile();
    std::string archive = dir.Read("OUT.ZEK");
    size_t centralStart = before.size();
    ASSERT_EQ(archive.size(), centralStart + 3 * 46 + 5 + 5 + 6 + 22);
    size_t at = centralStart;
    size_t local = 0;
    for (const std::string name : {"A.TXT", "B.BIN", "CC.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Get32(archive, at), 0x02014B50u);
        EXPECT_EQ(Get16(archive, at + 4), 10) << "versionMadeBy";
        EXPECT_EQ(archive.substr(at + 6, 26), archive.substr(local + 4, 26));
        EXPECT_EQ(Get16(archive, at + 32), 0);
        EXPECT_EQ(Get16(archive, at + 34), 0);
        EXPECT_EQ(Get16(archive, at + 36), 0);
        EXPECT_EQ(Get32(archive, at + 38), 0x20u);
        EXPECT_EQ(Get32(archive, at + 42), local);
        EXPECT_EQ(archive.substr(at + 46, name.size()), name);
        local += 30 + name.size() + Get32(archive, local + 18);
        at += 46 + name.size();
    }
    EXPECT_EQ(local, centralStart);
    EXPECT_EQ(Get32(archive, at), 0x06054B50u);
    EXPECT_EQ(Get16(archive, at + 8), 3);
    EXPECT_EQ(Get16(archive, at + 10), 3);
    EXPECT_EQ(Get32(archive, at + 12), 3u * 46 + 16);
    EXPECT_EQ(Get32(archive, at + 16), centralStart);
    EXPECT_EQ(Get16(archive, at + 20), 0);
}

TEST_F(ArchiveWriterTest, AnArchiveWithoutEntriesIsTheEndRecordAlone) {
    StartArchive();
    WriteCentralDirectory();
    CloseArchiveFile();
    std::string archive = dir.Read("OUT.ZEK");
    EXPECT_EQ(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// Bytes that are no entry of ours before the end end the walk: nothing beyond them is
// taken for a header, and no name is read past its buffer.
TEST_F(ArchiveWriterTest, CentralDirectoryStopsAtWhatIsNoEntry) {
    StartArchive();
    WriteEntry("A.TXT", std::string(100, 'a'));
    std::string junk = "PK\x03\x04" + std::string(22, '\0') + "\xFF\xFF" + std::string(2, '\0');
    WriteArchiveBlock(reinterpret_cast<const uint8_t*>(junk.data()),
                      static_cast<uint16_t>(junk.size()));
    size_t centralStart = ArchiveBytes().size();
    WriteCentralDirectory();
    CloseArchiveFile();
    std::string archive = dir.Read("OUT.ZEK");
    ASSERT_EQ(archive.size(), centralStart + 46 + 5 + 22);
    EXPECT_EQ(Get16(archive, centralStart + 46 + 5 + 8), 1);
}
