// Unshrink on hand-made code streams.
#include "extractor/decode/unshrink.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "platform/test_hooks.h"
#include "support/archive_builder.h"
#include "support/expect_stop.h"
#include "support/extractor_fixture.h"

namespace {

// The width is given with each code because nothing here follows the 256, 1 pairs. A case has to
// widen its later codes by hand, in step with the decoder.
struct Code {
    uint32_t value;
    unsigned width;
};

std::string Stream(const std::vector<Code>& codes, unsigned spareBits = 0) {
    BitWriter bits;
    for (const Code& code : codes) {
        bits.Put(code.value, code.width);
    }
    // The spare bits are ones, the beginning of a code that never completes. Without them, padding
    // to a whole byte adds at most 7 bits, fewer than the narrowest code of 9, so it cannot be
    // read as a code either.
    bits.Put(0x1F, spareBits);
    return bits.Bytes();
}

struct UnshrinkCase {
    const char* what;
    std::vector<Code> codes;
    std::string expected;
    unsigned spareBits = 0;
};

// In the first case 257 arrives before it is defined: the previous string is A, so it stands for
// AA, and the output is A + AA. The pair 256, 1 widens the codes and 256, 2 clears; neither writes
// anything. A first code of 141h is 321 = 256 + 65, whose low byte is A.
const UnshrinkCase unshrinkCases[] = {
    {"a code not defined yet is the previous string plus its own first byte",
     {{65, 9}, {257, 9}},
     "AAA"},
    {"after 256,1 codes are one bit wider; the pair itself is in the old width",
     {{65, 9}, {256, 9}, {1, 9}, {66, 10}, {257, 10}},
     "ABAB"},
    {"a partial clear frees the childless codes and hands out the lowest first",
     // 257=AB, 258=BA, 259=ABC (a child of 257). The clear frees 258 and 259, keeps 257;
     // the next string, CD, gets 258.
     {{65, 9}, {66, 9}, {257, 9}, {67, 9}, {256, 9}, {2, 9}, {68, 9}, {258, 9}, {257, 9}},
     "ABABCDCDAB"},
    {"data that end in the middle of a code give every complete code", {{65, 9}, {66, 9}}, "AB", 5},
    {"a first code above 255 is written as its low byte", {{0x141, 9}}, "A"},
    {"data that end right after a code leave no byte behind", {{72, 9}, {73, 9}}, "HI"},
};

}  // namespace

TEST_F(ExtractorTest, UnshrinkDecodesHandMadeStreams) {
    for (const UnshrinkCase& c : unshrinkCases) {
        SCOPED_TRACE(c.what);
        StartEntry(1, Stream(c.codes, c.spareBits));
        ASSERT_TRUE(AllocUnshrinkTables());
        Unshrink();
        // The tables can go before the output is compared, since Unshrink leaves nothing in them
        // that the output needs.
        FreeUnshrinkTables();
        EXPECT_EQ(Output(), c.expected);
    }
}

TEST_F(ExtractorTest, UnshrinkNoEntryDataWritesNothing) {
    StartEntry(1, "");
    ASSERT_TRUE(AllocUnshrinkTables());
    Unshrink();
    FreeUnshrinkTables();
    EXPECT_EQ(Output(), "");
}

TEST_F(ExtractorTest, UnshrinkFullDictionaryStillDecodesButAddsNothing) {
    // 1 + 7935 codes fill 257..8191; the next code adds nothing.
    std::vector<Code> codes(7937, Code{65, 9});
    codes.push_back({256, 9});
    codes.push_back({1, 9});
    // Each pair is still written in the width it ends, so these three lead from 10 to 13 bits, the
    // narrowest width that can hold 8191. The codes before them stay at 9 bits, as a full
    // dictionary does not widen codes by itself.
    for (unsigned width = 10; width < 13; ++width) {
        codes.push_back({256, width});
        codes.push_back({1, width});
    }
    codes.push_back({8191, 13});  // the last code handed out: "AA"
    StartEntry(1, Stream(codes));
    ASSERT_TRUE(AllocUnshrinkTables());
    Unshrink();
    // One past the last code means that none is free. The position has to stay there however many
    // codes follow.
    EXPECT_EQ(unshrinkTables.nextFree, 8192);
    FreeUnshrinkTables();
    EXPECT_EQ(Output(), std::string(7937 + 2, 'A'));
}

TEST_F(ExtractorTest, UnshrinkPartialClearFreesExactlyTheLeaves) {
    StartEntry(1, "");
    ASSERT_TRUE(AllocUnshrinkTables());
    UnshrinkNodes& nodes = unshrinkTables.nodes;
    // The fixed seed builds the same dictionary on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // A random dictionary: every new code hangs below a byte or an earlier code.
    for (int i = 0; i < 3000; ++i) {
        // Before any clear the free list is in order, so nextFree is also the next code to be
        // handed out, and everything from 257 up to it is defined. Taking the parent below this
        // limit rules out cycles and undefined parents.
        uint16_t limit = unshrinkTables.nextFree;
        int16_t parent = static_cast<int16_t>(random() % limit);
        // 256 introduces a command and never stands for a string, so it must not become a parent.
        if (parent == 256) {
            parent = 65;
        }
        UnshrinkAddCode(parent, static_cast<uint8_t>(random()));
    }
    std::set<uint16_t> leaves;
    // This finds the leaves by brute force, independently of the code under test. Codes never
    // handed out have no child either, so 3257 to 8191 count as leaves and must be in the free
    // list after the clear as well.
    for (uint16_t code = 257; code < 8192; ++code) {
        bool hasChild = false;
        for (uint16_t other = 257; other < 8192 && !hasChild; ++other) {
            hasChild = nodes.parentCode[other] == static_cast<int16_t>(code);
        }
        if (!hasChild) {
            leaves.insert(code);
        }
    }
    UnshrinkPartialClear();
    std::vector<uint16_t> handedOut;
    for (uint16_t position = unshrinkTables.nextFree; position < 8192; ++position) {
        // Positions are numbered like codes, from 257, while the list is indexed from 0. The part
        // from nextFree on is what is still to be handed out.
        handedOut.push_back(unshrinkTables.freeList[position - 257]);
    }
    EXPECT_EQ(std::set<uint16_t>(handedOut.begin(), handedOut.end()), leaves);
    // Later codes depend on this order: a stream expects the lowest free code to be reused first.
    EXPECT_TRUE(std::is_sorted(handedOut.begin(), handedOut.end()));
    for (uint16_t code : leaves) {
        EXPECT_EQ(nodes.parentCode[code], -1);
    }
    FreeUnshrinkTables();
}

struct FatalCase {
    const char* what;
    std::vector<Code> codes;
};

// 8192 is the first value past the table and needs 14 bits, hence five widening pairs from 9 up.
// In the second case 65 adds 257 with parent 300, and expanding 257 then reaches 300, whose own
// parent is still -1.
const FatalCase fatalCases[] = {
    {"a code of 8192 or more with 14-bit codes",
     {{65, 9},
      {256, 9},
      {1, 9},
      {256, 10},
      {1, 10},
      {256, 11},
      {1, 11},
      {256, 12},
      {1, 12},
      {256, 13},
      {1, 13},
      {8192, 14}}},
    {"a walk that meets a free code",
     // The first code 300 becomes the parent of 257; 300 itself was never defined.
     {{300, 9}, {65, 9}, {257, 9}}},
};

TEST_F(ExtractorTest, UnshrinkInvalidCodesStopTheProgram) {
    for (const FatalCase& c : fatalCases) {
        SCOPED_TRACE(c.what);
        StartEntry(1, Stream(c.codes));
        ASSERT_TRUE(AllocUnshrinkTables());
        EXPECT_TRUE(StopsWith([] { Unshrink(); }, 128,
                              "\r\nInvalid code encountered!\r\nReturning to DOS\r\n\r\n"));
        FreeUnshrinkTables();
    }
}

TEST_F(ExtractorTest, UnshrinkWidthBeyondSixteenStopsTheProgram) {
    std::vector<Code> codes = {{65, 9}};
    // Eight pairs widen the codes from 9 bits. The one sent at width 16 asks for 17, and that
    // request is what stops the program.
    for (unsigned width = 9; width <= 16; ++width) {
        codes.push_back({256, width});
        codes.push_back({1, width});
    }
    StartEntry(1, Stream(codes));
    ASSERT_TRUE(AllocUnshrinkTables());
    EXPECT_TRUE(StopsWith([] { Unshrink(); }, 128,
                          "\r\nInvalid code encountered!\r\nReturning to DOS\r\n\r\n"));
    FreeUnshrinkTables();
}

TEST_F(ExtractorTest, UnshrinkCycleOverflowsTheStack) {
    // The first code 257 is taken raw; the next code added is 257 below itself.
    StartEntry(1, Stream({{257, 9}, {65, 9}, {257, 9}}));
    // Since 257 is its own parent, the walk never meets a free code and only the limit of the
    // stack ends it. The three codes take 27 bits, so 4 bytes, and 75% is three of those four.
    ASSERT_TRUE(AllocUnshrinkTables());
    // The percentage of the last byte read stands on the line the stop breaks.
    EXPECT_TRUE(StopsWith([] { Unshrink(); }, 128, " 75%\r\nStack Overflow (8192)!\r\n"));
    FreeUnshrinkTables();
}

TEST_F(ExtractorTest, UnshrinkTablesStartWithEveryCodeFreeInOrder) {
    StartEntry(1, "");
    ASSERT_TRUE(AllocUnshrinkTables());
    EXPECT_EQ(unshrinkTables.nextFree, 257);
    // Entry i of the list holds 257 + i, so the last index is 8191 - 257 = 7934.
    EXPECT_EQ(unshrinkTables.freeList[0], 257);
    EXPECT_EQ(unshrinkTables.freeList[7934], 8191);
    EXPECT_EQ(unshrinkTables.nodes.codeByte[65], 65);
    EXPECT_EQ(unshrinkTables.nodes.parentCode[8191], -1);
    FreeUnshrinkTables();
    EXPECT_EQ(unshrinkTables.nodeBlock, nullptr);
}

// The three blocks are asked for in order, as 40960, 15870 and 16384 bytes (size div 16 + 1
// paragraphs each: 2561, 992 and 1025), and none after the first one refused.
TEST_F(ExtractorTest, UnshrinkTablesAreThreeBlocksOfTheirSizes) {
    struct Case {
        const char* what;
        uint16_t paragraphsLeft;  // beyond the two I/O buffers
        bool nodes, freeList, stack;
    };
    // The first three limits are one paragraph short of the block named, and the last, 4578, is
    // the exact sum.
    const Case cases[] = {
        {"the node table is refused: nothing more is asked for", 2561 - 1, false, false, false},
        {"the free list is refused", 2561 + 992 - 1, true, false, false},
        {"the stack is refused", 2561 + 992 + 1025 - 1, true, true, false},
        {"all three fit", 2561 + 992 + 1025, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartEntry(1, "");
        SetArenaParagraphs(static_cast<uint16_t>(2 * 513 + c.paragraphsLeft));
        // The stack is asked for last, so having it means having all three, and its column doubles
        // as the expected result.
        EXPECT_EQ(AllocUnshrinkTables(), c.stack);
        // After a refusal the blocks already obtained stay held, and it is FreeUnshrinkTables that
        // gives them back. A caller must therefore call it after a failure too.
        EXPECT_EQ(unshrinkTables.nodeBlock != nullptr, c.nodes);
        EXPECT_EQ(unshrinkTables.freeBlock != nullptr, c.freeList);
        EXPECT_EQ(unshrinkTables.stackBlock != nullptr, c.stack);
        MemBlock one = nullptr;  // what the tables left of the arena: nothing once all fit
        // A request for 0 bytes still takes 0 div 16 + 1 = 1 paragraph, so it is refused only when
        // the arena is completely used up.
        EXPECT_EQ(AllocBlock(one, 0) == 0, !c.stack);
        FreeBlock(one);
        FreeUnshrinkTables();
    }
}
