// Unimplode: the Shannon-Fano trees, literals and copies, through the operations the driver
// calls.
#include "extractor/decode/unimplode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractor/decode/entry_io.h"
#include "extractor/decode/window.h"
#include "extractor/extract_entry.h"
#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/expect_stop.h"
#include "support/extractor_fixture.h"
#include "support/implode_stream.h"

// The entry's flags alone decide the shape of the tables, so StartEntry has to run before
// AllocUnimplodeTables.
TEST_F(ExtractorTest, AllocUnimplodeTablesFollowsTheFlagBits) {
    struct Case {
        uint16_t flags;
        uint16_t windowSize;
        uint8_t treeCount;
    };
    // The bit worth 2 chooses the 8192-byte window and the bit worth 4 adds the literal tree. The
    // two are independent, so 6 gives both. The shortest copy equals the number of trees, 2 or 3,
    // which is why one column serves both checks below.
    const Case cases[] = {{0, 4096, 2}, {2, 8192, 2}, {4, 4096, 3}, {6, 8192, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        StartEntry({6, "", 0, c.flags, 0});
        ASSERT_TRUE(AllocUnimplodeTables());
        EXPECT_EQ(window.windowSize, c.windowSize);
        EXPECT_EQ(unimplodeTables.treeCount, c.treeCount);
        EXPECT_EQ(unimplodeTables.minMatch, c.treeCount);
        EXPECT_EQ(unimplodeTables.literalTree.block != nullptr, c.treeCount == 3);
        // A fresh node has -1 as its link. Decoding relies on that mark to notice a code that no
        // symbol owns, so stale links from an earlier entry must not survive the allocation.
        for (int node = 0; node < 128; ++node) {
            ASSERT_EQ(unimplodeTables.lengthTree.nodes[node].zeroChild, -1);
            ASSERT_EQ(unimplodeTables.distanceTree.nodes[node].oneChild, -1);
        }
        FreeUnimplodeTables();
        EXPECT_EQ(window.reservedBlock, nullptr);
        EXPECT_EQ(unimplodeTables.entryBlock, nullptr);
    }
}

TEST_F(ExtractorTest, FlatDescriptionGivesSymbolSTheCode63MinusS) {
    BitWriter bits = FlatTrees(0);
    bits.Put(1, 1);  // 1, 1, 1, 1, 1, 0 in reading order: code 62, symbol 1
    bits.Put(1, 1);
    bits.Put(1, 1);
    bits.Put(1, 1);
    bits.Put(1, 1);
    bits.Put(0, 1);
    bits.Put(0, 6);  // six 0 bits: symbol 63
    // Codes go out with their high bit first, and each symbol takes 6 bits: s = 0 is 111111, s = 1
    // is 111110, s = 63 is 000000.
    for (uint32_t s = 0; s < 64; ++s) {
        PutCode(bits, 63 - s, 6);
    }
    StartEntry(6, bits.Bytes());
    ASSERT_TRUE(AllocUnimplodeTables());
    ReadTrees();
    EXPECT_EQ(DecodeSymbol(unimplodeTables.lengthTree), 1);
    EXPECT_EQ(DecodeSymbol(unimplodeTables.lengthTree), 63);
    for (uint16_t s = 0; s < 64; ++s) {
        ASSERT_EQ(DecodeSymbol(unimplodeTables.lengthTree), s);
    }
    FreeUnimplodeTables();
}

TEST_F(ExtractorTest, UnevenDescriptionGivesTheLongestCodesTheLowestValues) {
    // Lengths 1, 2, 3, 3 for symbols 0..3: codes 1, 01, 001, 000 in reading order.
    BitWriter bits;
    // In each byte the low four bits hold the bit length minus 1 and the high four bits the number
    // of symbols minus 1. So 00h is one symbol of length 1, 01h one of length 2, and 12h two of
    // length 3. Together they use up the code space: 1/2 + 1/4 + 2/8 = 1.
    PutDescription(bits, {0x00, 0x01, 0x12});
    // ReadTrees reads the distance tree as well, so a second description must stand before the
    // codes under test.
    PutFlat64(bits);
    PutCode(bits, 0b000, 3);
    PutCode(bits, 0b001, 3);
    PutCode(bits, 0b01, 2);
    PutCode(bits, 0b1, 1);
    StartEntry(6, bits.Bytes());
    ASSERT_TRUE(AllocUnimplodeTables());
    ReadTrees();
    EXPECT_EQ(DecodeSymbol(unimplodeTables.lengthTree), 3);
    EXPECT_EQ(DecodeSymbol(unimplodeTables.lengthTree), 2);
    EXPECT_EQ(DecodeSymbol(unimplodeTables.lengthTree), 1);
    EXPECT_EQ(DecodeSymbol(unimplodeTables.lengthTree), 0);
    FreeUnimplodeTables();
}

TEST_F(ExtractorTest, LiteralTreeOf256EntriesWrapsTheEntryCount) {
    BitWriter bits = FlatTrees(flagLiteralTree);
    // With 256 symbols each code is 8 bits long and symbol s has the value 255 - s: symbol 1 is
    // 254, read as 11111110. Going through every symbol shows that none is lost when the count
    // passes what 8 bits can hold.
    for (uint32_t s = 0; s < 256; ++s) {
        PutCode(bits, 255 - s, 8);
    }
    StartEntry({6, bits.Bytes(), 0, flagLiteralTree, 0});
    ASSERT_TRUE(AllocUnimplodeTables());
    ReadTrees();
    EXPECT_EQ(unimplodeTables.entryCount, 64);  // the distance tree, read last
    for (uint16_t s = 0; s < 256; ++s) {
        ASSERT_EQ(DecodeSymbol(unimplodeTables.literalTree), s);
    }
    FreeUnimplodeTables();
}

TEST_F(ExtractorTest, UnimplodeDecodesLiteralsAndCopies) {
    struct Case {
        const char* what;
        uint16_t flags;
        std::string data;
        int32_t uncompressedSize;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        BitWriter bits = FlatTrees(flagLiteralTree);
        PutLiteral(bits, 'A', true);
        // At distance 1 the copy reads the byte it has just written, so the single literal fills
        // the output: 1 + 321 = 322 bytes.
        PutCopy(bits, 1, 63, false, 255);  // 63 + 255 + 3
        cases.push_back({"length symbol 63 and 255 with three trees: 321 bytes", flagLiteralTree,
                         bits.Bytes(), 322, std::string(322, 'A')});
    }
    {
        BitWriter bits = FlatTrees(flag8k);
        std::string written;
        for (uint32_t i = 0; i < 8192; ++i) {
            // i * 13 alone would repeat every 256 bytes. Adding i / 256 shifts each page by one,
            // so byte 0 is 0 but byte 256 is 1, and a copy from a wrong page shows in the output.
            uint8_t b = static_cast<uint8_t>(i * 13 + i / 256);
            PutLiteral(bits, b, false);
            written.push_back(static_cast<char>(b));
        }
        // The distance is 63 * 128 + 127 + 1 = 8192. Length symbol 0 with two trees means 2 bytes,
        // the first two ever written.
        PutCopy(bits, 8192, 0, true);  // high symbol 63, low bits 127
        cases.push_back({"the largest distance with the 8K window reaches the byte at windowPos",
                         flag8k, bits.Bytes(), 8194, written + written.substr(0, 2)});
    }
    {
        BitWriter bits = FlatTrees(0);
        // Nothing has been written yet, so the source lies wholly before the entry, where the
        // window must read as zeros.
        PutCopy(bits, 100, 1, false);  // 1 + 2 bytes from before the start
        cases.push_back(
            {"a copy at the very start writes zeros", 0, bits.Bytes(), 3, std::string(3, '\0')});
    }
    {
        BitWriter bits = FlatTrees(0);
        PutLiteral(bits, 'a', false);
        PutLiteral(bits, 'b', false);
        // Length symbol 4 plus the minimum of 2 gives 6 bytes, taking the output from 2 to 8
        // although the size is 4. The size is compared only between elements, so the copy is not
        // cut short, and the z after it is never decoded.
        PutCopy(bits, 2, 4, false);  // 6 bytes
        PutLiteral(bits, 'z', false);
        cases.push_back({"a copy past uncompressedSize is written whole, then decoding stops", 0,
                         bits.Bytes(), 4, "abababab"});
    }
    {
        BitWriter bits = FlatTrees(flag8k | flagLiteralTree);
        PutLiteral(bits, 'x', true);
        PutLiteral(bits, 'y', true);
        PutCopy(bits, 2, 0, true);  // 0 + 3 with the literal tree
        cases.push_back({"three trees: the shortest copy is 3", flag8k | flagLiteralTree,
                         bits.Bytes(), 5, "xyxyx"});
    }
    {
        BitWriter bits = FlatTrees(0);
        // Without a literal tree a literal is a flag bit and 8 plain bits. Eight of them make 72
        // bits, exactly 9 bytes, so no padding is left that could be taken for the start of
        // another element.
        for (int i = 0; i < 8; ++i) {
            PutLiteral(bits, 'q', false);  // 8 x 9 bits end on a byte boundary
        }
        cases.push_back({"data that end end the entry: nothing is written beyond them", 0,
                         bits.Bytes(), 10, "qqqqqqqq"});
    }
    {
        BitWriter bits = FlatTrees(0);
        PutLiteral(bits, 'q', false);
        cases.push_back({"uncompressedSize 0 decodes nothing", 0, bits.Bytes(), 0, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartEntry({6, c.data, c.uncompressedSize, c.flags, 0});
        ASSERT_TRUE(AllocUnimplodeTables());
        // UnimplodeReading reads the trees itself. Calling ReadTrees first, as the tests of single
        // symbols do, would consume the descriptions and leave it to parse codes as trees.
        UnimplodeReading();
        EXPECT_EQ(Output(), c.expected);
        FreeUnimplodeTables();
    }
}

TEST_F(ExtractorTest, UnimplodeWithSizeZeroStillReadsTheTrees) {
    BitWriter bits = FlatTrees(flagLiteralTree);
    // The data consist of the three tree descriptions and nothing else, so a remaining count of 0
    // proves that they were read in full.
    StartEntry({6, bits.Bytes(), 0, flagLiteralTree, 0});
    ASSERT_TRUE(AllocUnimplodeTables());
    UnimplodeReading();
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(entryCounters.remainingCompressed, 0);  // the walk lands on the next header
    FreeUnimplodeTables();
}

TEST_F(ExtractorTest, BadTreesStopTheProgram) {
    struct Case {
        const char* what;
        std::vector<uint8_t> description;
    };
    // Each description asks for more codes than exist. 20h wants three codes of one bit where
    // there are two. F5h is 16 symbols of length 6, so four of them already fill the 64 places and
    // 05h adds a 65th. In 10h, 01h the two one-bit codes leave no prefix free for a two-bit one.
    const Case cases[] = {
        {"three symbols of bit length 1", {0x20}},
        {"65 symbols in a 64-symbol tree", {0xF5, 0xF5, 0xF5, 0xF5, 0x05}},
        {"two codes of bit length 1 and one of 2 collide", {0x10, 0x01}},
        {"all 16-bit codes of 256 bytes of FFh", std::vector<uint8_t>(256, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter bits;
        PutDescription(bits, c.description);
        PutFlat64(bits);
        StartEntry(6, bits.Bytes(), 10);
        ASSERT_TRUE(AllocUnimplodeTables());
        EXPECT_TRUE(StopsWith([] { UnimplodeReading(); }, 128,
                              "\r\n\r\nAmbiguous Shannon-Fano decode tree encountered!\r\n"
                              "Returning to DOS\r\n\r\n"));
        // The test goes on after the expected stop with the tables still held, so they are
        // released here before the next case allocates again.
        FreeUnimplodeTables();
    }
}

TEST_F(ExtractorTest, CodeThatReachesAnEmptyLinkStopsTheProgram) {
    BitWriter bits;
    PutDescription(bits, {0x01});  // one symbol of bit length 2: code 00
    PutFlat64(bits);
    bits.Put(1, 1);  // the first bit is 1: no code begins so
    StartEntry(6, bits.Bytes(), 10);
    ASSERT_TRUE(AllocUnimplodeTables());
    // This call stands outside StopsWith on purpose: a tree with unused codes is accepted when it
    // is built, and only decoding one of those codes stops the program.
    ReadTrees();
    EXPECT_TRUE(StopsWith([] { DecodeSymbol(unimplodeTables.lengthTree); }, 128,
                          "\r\n\r\nBad Shannon-Fano code encountered in file!\r\n"
                          "Returning to DOS\r\n\r\n"));
    FreeUnimplodeTables();
}

TEST_F(ExtractorTest, AllocUnimplodeTablesReleasesEverythingWhenABlockIsRefused) {
    // Paragraphs of the blocks: trees 33 + 33 (+ 129 for literals), the window 257 or 513,
    // the tree entries 65.
    struct Case {
        const char* what;
        uint16_t flags;
        uint16_t paragraphsLeft;  // beyond the two I/O buffers
    };
    // The sums are chosen to fail at a given block. In the first case 165 paragraphs remain after
    // the three trees, too few for the 513 of the window but enough for the 65 of the entries, so
    // a block granted after the refusal must be released too. The second and fourth cases are one
    // paragraph short, 64 for 65 and 128 for 129.
    const Case cases[] = {
        {"8K window refused, the tree entries after it still fit", 6, 33 + 33 + 129 + 65 + 100},
        {"the tree entries refused", 0, 33 + 33 + 257 + 64},
        {"everything refused", 6, 20},
        {"the literal tree refused", 4, 33 + 33 + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartEntry({6, "", 0, c.flags, 0});
        // The limit covers the whole arena, so the 513 paragraphs of each I/O buffer are added: 20
        // left over means a limit of 1046.
        SetArenaParagraphs(static_cast<uint16_t>(2 * 513 + c.paragraphsLeft));
        EXPECT_FALSE(AllocUnimplodeTables());
        EXPECT_EQ(window.reservedBlock, nullptr);
        EXPECT_EQ(unimplodeTables.entryBlock, nullptr);
        EXPECT_EQ(unimplodeTables.literalTree.block, nullptr);
        EXPECT_EQ(unimplodeTables.lengthTree.block, nullptr);
        EXPECT_EQ(unimplodeTables.distanceTree.block, nullptr);
        FreeUnimplodeTables();   // what the driver calls after a failure too
        MemBlock all = nullptr;  // every paragraph is free again
        // A request takes its size div 16 plus 1 paragraphs, so 16 * (n - 1) bytes need exactly n:
        // for n = 20, 304 bytes take 19 + 1. It succeeds only if no paragraph is still held.
        EXPECT_EQ(AllocBlock(all, static_cast<uint16_t>(16 * (c.paragraphsLeft - 1))), 0);
        FreeBlock(all);
    }
}
