// The archive writer with --implode: an imploded entry's header, the data cut where they end,
// the stored copy of a file that changed before its imploded data were written, the imploded
// data in the room that the shrunk ones do not fit, a file whose shrunk data are smaller, and
// the shrunk data's size counted without writing them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "creator/archive_output.h"
#include "creator/archive_writer.h"
#include "creator/implode/implode_encoder.h"
#include "creator/shrink/voravi_dictionary.h"
#include "creator_fixture.h"
#include "shared/archive_records.h"
#include "support/archive_builder.h"
#include "support/prose.h"

namespace {

FileNode NodeFor(const std::string& name, size_t size) {
    FileNode node;
    node.nameLength = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), node.nameChars.begin());
    node.fileSize = static_cast<int32_t>(size);
    node.fileDate = 0x5A21;
    node.fileTime = 0x6000;
    return node;
}

class ImplodeWriterTest : public CreatorTest {
protected:
    void StartImplodingArchive() {
        StartArchive();
        creatorSettings.implode = true;
        AllocImplodeTables();
    }
    // The entry fed, and the file then replaced by `later` when it is given.
    std::string WriteEntry(const std::string& name, const std::string& content,
                           const std::string* later = nullptr) {
        dir.Write(name, content);
        FileNode node = NodeFor(name, content.size());
        EXPECT_TRUE(OpenInputFile(name));
        ResetDictionary();
        WriteLocalHeader(node);
        FeedInputFile();
        if (later != nullptr) {
            std::ofstream(dir.PathOf(name), std::ios::binary | std::ios::trunc) << *later;
        }
        FinishEntry(node);
        CloseInputFile();
        return ArchiveBytes();
    }
};

}  // namespace

TEST_F(ImplodeWriterTest, AnImplodedEntryHeaderIsPatchedAndTheArchiveCutAfterTheData) {
    StartImplodingArchive();
    std::string content = Prose(6000, 1);
    std::string archive = WriteEntry("P.TXT", content);
    EXPECT_EQ(Get16(archive, 4), 10) << "versionNeeded";
    EXPECT_EQ(Get16(archive, 6), 0x0006) << "flags: 8K window, three trees";
    EXPECT_EQ(Get16(archive, 8), 6) << "method";
    EXPECT_EQ(Get32(archive, 14), Crc32Of(content));
    EXPECT_EQ(Get32(archive, 18), archive.size() - 35);
    EXPECT_EQ(Get32(archive, 22), content.size());
    // A file this short is counted whole: the writing parse beats the greedy one counted.
    EXPECT_TRUE(implodeEncoder.countedWhole);
    EXPECT_LT(archive.size() - 35, implodeEncoder.estimatedSize);
    EXPECT_EQ(EntryCompressionFigure(),
              CompressionFigureOf(static_cast<int32_t>(content.size()),
                                  static_cast<int32_t>(archive.size() - 35)));
    // The next entry begins where the imploded data end.
    std::string noise = VariedBytes(3000, 2);
    WriteEntry("Q.BIN", noise);
    std::string both = ArchiveBytes();
    ASSERT_EQ(both.size(), archive.size() + 35 + noise.size());
    EXPECT_EQ(both.substr(archive.size(), 4), "PK\x03\x04");
    EXPECT_EQ(Get16(both, archive.size() + 8), 0) << "noise is stored";
    EXPECT_TRUE(both.substr(archive.size() + 35) == noise);
}

// The file changes between the reading that counted it and the one that implodes it: the
// imploded data are not used, and the entry is the stored copy of what the file now holds.
TEST_F(ImplodeWriterTest, AFileThatChangedBeforeItsImplodedDataIsStoredAsCopied) {
    struct ChangeCase {
        std::string name;
        size_t laterWords;
        uint32_t laterSeed;
    };
    const ChangeCase cases[] = {
        {"shorter now", 2000, 2},
        {"other words", 6000, 3},
        {"longer now: only the count fed is copied", 9000, 4},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartImplodingArchive();
        std::string fed = Prose(6000, 1);
        std::string later = Prose(c.laterWords, c.laterSeed);
        std::string archive = WriteEntry("C.TXT", fed, &later);
        std::string copied = later.substr(0, std::min(fed.size(), later.size()));
        ASSERT_EQ(archive.size(), 35u + copied.size());
        EXPECT_EQ(Get16(archive, 6), 0) << "no flags for a stored entry";
        EXPECT_EQ(Get16(archive, 8), 0);
        EXPECT_EQ(Get32(archive, 14), Crc32Of(copied));
        EXPECT_EQ(Get32(archive, 18), copied.size());
        EXPECT_EQ(Get32(archive, 22), copied.size());
        EXPECT_TRUE(archive.substr(35) == copied);
    }
}

// The shrunk data would take the archive past its limit; they are only counted, never
// written, and the imploded data, smaller, fit right below it and are the entry.
TEST_F(ImplodeWriterTest, ImplodedDataFitWhereTheShrunkOnesDoNot) {
    std::string content = Prose(9000, 5);
    StartArchive();
    size_t shrunk = WriteEntry("L.TXT", content).size() - 35;
    StartImplodingArchive();
    size_t imploded = WriteEntry("L.TXT", content).size() - 35;
    ASSERT_LT(imploded + 100, shrunk);
    for (size_t room : {imploded, imploded + 100}) {
        SCOPED_TRACE(room);
        StartImplodingArchive();
        SetFileSizeLimit(static_cast<int32_t>(35 + room));
        std::string archive = WriteEntry("L.TXT", content);
        EXPECT_EQ(Get16(archive, 8), 6);
        EXPECT_EQ(archive.size(), 35 + imploded);
        EXPECT_EQ(Get32(archive, 18), imploded);
    }
}

// Long runs of one byte: copies of at most 321 bytes cannot match the strings the shrinking
// grows, and the entry is the shrunk data, exactly those of a run without --implode.
TEST_F(ImplodeWriterTest, AFileWhoseShrunkDataAreSmallerIsShrunkAsWithoutTheOption) {
    std::string content = std::string(150000, 'r') + Prose(300, 6) + std::string(90000, '\0');
    StartArchive();
    std::string plain = WriteEntry("R.BMP", content);
    ASSERT_EQ(Get16(plain, 8), 1);
    StartImplodingArchive();
    std::string archive = WriteEntry("R.BMP", content);
    EXPECT_EQ(Get16(archive, 6), 0) << "no flags for a shrunk entry";
    EXPECT_TRUE(archive == plain);
}

// The count of the shrunk data, as the writer makes it before it decides: the size of the
// data a run without --implode writes, up to the ceiling; across buffers dropped whole and
// the compressor's last partial byte.
TEST_F(ImplodeWriterTest, TheShrunkDataAreCountedToTheByteWithoutWritingThem) {
    const std::string contents[] = {"",
                                    "x",
                                    Prose(40, 7),
                                    Prose(20000, 8),
                                    VariedBytes(30000, 9),
                                    std::string(100000, 'z'),
                                    VariedBytes(10240, 10) + Prose(5000, 11)};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        StartArchive();
        std::string plain = WriteEntry("S.DAT", content);
        // The shrunk data, also where they were longer than the stored copy written.
        int32_t shrunk = static_cast<int32_t>(plain.size() - 35);
        if (Get16(plain, 8) == 0) {
            StartArchive();
            dir.Write("S.DAT", content);
            FileNode node = NodeFor("S.DAT", content.size());
            ASSERT_TRUE(OpenInputFile("S.DAT"));
            ResetDictionary();
            WriteLocalHeader(node);
            FeedInputFile();
            shrunk = static_cast<int32_t>(ArchiveBytes().size() - 35);
            CloseInputFile();
        }
        StartImplodingArchive();
        dir.Write("S.DAT", content);
        FileNode node = NodeFor("S.DAT", content.size());
        ASSERT_TRUE(OpenInputFile("S.DAT"));
        WriteLocalHeader(node);
        FeedInputFile();
        for (int32_t ceiling : {INT32_MAX, shrunk + 1, shrunk, std::max(shrunk - 1, 0), 0}) {
            SCOPED_TRACE(ceiling);
            EXPECT_EQ(CountShrunkInput(ceiling), std::min(shrunk, ceiling));
            EXPECT_EQ(archiveOutput.archivePos, 1) << "the buffer holds nothing to write";
        }
        CloseInputFile();
        EXPECT_EQ(ArchiveBytes().size(), 35u) << "nothing written after the header";
    }
}
