// Memory blocks: size div 16 + 1 paragraphs from the arena of conventional memory.
#include "shared/mem_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/test_hooks.h"

namespace {

class MemBlockTest : public testing::Test {
protected:
    MemBlockTest() { ResetDosMachine(); }
    ~MemBlockTest() override { ResetDosMachine(); }
};

struct ParagraphCase {
    uint16_t size;
    uint16_t paragraphs;  // what AllocBlock asks for
};

const ParagraphCase paragraphCases[] = {
    {0, 1},                                      // even an empty block takes a paragraph
    {1, 1},        {15, 1},       {16, 2},       // one more than needed for a multiple of 16
    {17, 2},       {8192, 513},   {15870, 992},  // 15872 bytes
    {40960, 2561}, {65535, 4096},
};

}  // namespace

TEST_F(MemBlockTest, AsksForSizeDiv16PlusOneParagraphs) {
    for (const ParagraphCase& c : paragraphCases) {
        SCOPED_TRACE(c.size);
        ResetDosMachine();
        SetArenaParagraphs(c.paragraphs);
        MemBlock block = nullptr;
        ASSERT_EQ(AllocBlock(block, c.size), 0);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, size_t{c.paragraphs} * 16);  // every byte of it is usable
        MemBlock more = nullptr;
        EXPECT_EQ(AllocBlock(more, 0), 8);  // the arena is full now
        EXPECT_EQ(more, nullptr);
        EXPECT_EQ(FreeBlock(block), 0);

        ResetDosMachine();
        SetArenaParagraphs(static_cast<uint16_t>(c.paragraphs - 1));
        block = reinterpret_cast<MemBlock>(&more);  // overwritten on failure
        EXPECT_EQ(AllocBlock(block, c.size), 8);
        EXPECT_EQ(block, nullptr);
    }
}

TEST_F(MemBlockTest, TheArenaHolds36864Paragraphs) {
    std::vector<MemBlock> blocks(9, nullptr);
    for (MemBlock& block : blocks) {
        ASSERT_EQ(AllocBlock(block, 65535), 0);  // 4096 paragraphs each
    }
    MemBlock last = nullptr;
    EXPECT_EQ(AllocBlock(last, 0), 8);
    EXPECT_EQ(FreeBlock(blocks[3]), 0);
    EXPECT_EQ(blocks[3], nullptr);
    EXPECT_EQ(AllocBlock(last, 65535), 0);  // what was given back is free again
    EXPECT_EQ(AllocBlock(blocks[3], 0), 8);
    for (MemBlock& block : blocks) {
        EXPECT_EQ(FreeBlock(block), 0);
    }
    EXPECT_EQ(FreeBlock(last), 0);
}

TEST_F(MemBlockTest, FreeingNoBlockIsHarmless) {
    MemBlock block = nullptr;
    EXPECT_EQ(FreeBlock(block), 0);
    ASSERT_EQ(AllocBlock(block, 100), 0);
    EXPECT_EQ(FreeBlock(block), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(FreeBlock(block), 0);  // the second release finds nil
}

TEST_F(MemBlockTest, AFailedReleaseStillClearsTheHandle) {
    uint8_t notABlock[16] = {};
    MemBlock block = notABlock;
    EXPECT_EQ(FreeBlock(block), 9);  // DOS: invalid memory block address
    EXPECT_EQ(block, nullptr);
}

TEST_F(MemBlockTest, SmallArenaRefusesWhatDoesNotFit) {
    SetArenaParagraphs(1026);
    MemBlock first = nullptr;
    MemBlock second = nullptr;
    MemBlock third = nullptr;
    EXPECT_EQ(AllocBlock(first, 8192), 0);   // 513
    EXPECT_EQ(AllocBlock(second, 8192), 0);  // 513: exactly full
    EXPECT_EQ(AllocBlock(third, 0), 8);
    EXPECT_EQ(FreeBlock(first), 0);
    EXPECT_EQ(AllocBlock(third, 8191), 0);
    EXPECT_EQ(FreeBlock(second), 0);
    EXPECT_EQ(FreeBlock(third), 0);
}
