// The window shared by Unreduce and Unimplode, and its cursor: bytes into the ring and the
// output block at once, copies from the ring by any distance.
#include "extractor/window.h"

#include <gtest/gtest.h>

#include "support/extractor_fixture.h"

namespace {

void ObtainWindow(uint16_t size) {
    window.windowSize = size;
    ASSERT_EQ(AllocBlock(window.window, size), 0);
}

// Writes `count` bytes of a fixed pattern through the cursor and returns them.
std::string PutPattern(WindowCursor& cursor, uint32_t count) {
    std::string written;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = static_cast<uint8_t>(i * 31 + i / 251);
        cursor.Put(b);
        written.push_back(static_cast<char>(b));
    }
    return written;
}

}  // namespace

TEST_F(ExtractorTest, ResetWindowClearsTheRing) {
    StartEntry(2, "");
    ObtainWindow(4096);
    for (uint16_t i = 0; i < 4096; ++i) {
        window.window[i] = 0xAB;
    }
    window.windowPos = 77;
    ResetWindow();
    EXPECT_EQ(window.windowPos, 0);
    for (uint16_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(window.window[i], 0) << "byte " << i;
    }
}

TEST_F(ExtractorTest, WindowCursorPutWritesBothAndWrapsAtTheSize) {
    struct Case {
        uint16_t size;
        uint16_t startPos;
        uint16_t endPos;
    };
    const Case cases[] = {
        {4096, 4095, 0},  // the last place of the small window
        {8192, 4095, 4096},
        {8192, 8191, 0},  // the last place of the large window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " from " << c.startPos);
        StartEntry(6, "");
        ObtainWindow(c.size);
        ResetWindow();
        window.windowPos = c.startPos;
        WindowCursor cursor = WindowCursor::Load();
        cursor.Put('Q');
        cursor.Store();
        EXPECT_EQ(window.window[c.startPos], 'Q');
        EXPECT_EQ(window.windowPos, c.endPos);
        EXPECT_EQ(outputWriter.outputCount, 1);
        EXPECT_EQ(Output(), "Q");
    }
}

// Every kind of copy against the byte-at-a-time rule: a copy longer than its distance
// repeats what it has just written, a distance before the first byte reads zeros, and the
// output block is written out whenever it fills, in the middle of a copy too.
TEST_F(ExtractorTest, WindowCursorCopyEqualsCopyingOneByteAtATime) {
    struct Case {
        const char* what;
        uint16_t size;
        uint32_t before;  // bytes written first
        uint16_t distance, length;
    };
    const Case cases[] = {
        {"a whole distance behind: no overlap, a block move", 4096, 300, 200, 100},
        {"overlapping: repeats", 4096, 300, 100, 200},
        {"distance 1: a run of the last byte", 4096, 2, 1, 40},
        {"a run of 15, under the block move's threshold", 4096, 100, 50, 15},
        {"a run of 16, at the block move's threshold", 4096, 100, 50, 16},
        {"a run of 16 as long as its distance", 4096, 100, 16, 16},
        {"a run of 16 one longer than its distance", 4096, 100, 15, 16},
        {"the source a lap back, just ahead of the place written", 4096, 4106, 4091, 20},
        {"the full window: the byte at windowPos and on", 4096, 4106, 4096, 321},
        {"the place written wraps", 4096, 4090, 10, 30},
        {"the source wraps", 4096, 4100, 10, 30},
        {"from before the start: zeros", 4096, 0, 5, 3},
        {"part zeros, then its own bytes", 4096, 2, 4, 4},
        {"from before the start, across the end of the large ring", 8192, 8000, 8192, 385},
        {"across the end of the output block", 8192, 8100, 4000, 300},
        {"a long run after many laps", 8192, 20000, 8190, 300},
        {"a short overlapping copy", 8192, 10, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartEntry(6, "");
        ObtainWindow(c.size);
        ResetWindow();
        WindowCursor cursor = WindowCursor::Load();
        std::string expected = PutPattern(cursor, c.before);
        for (uint16_t i = 0; i < c.length; ++i) {
            // Before the first byte of the entry the window holds zeros.
            expected.push_back(
                expected.size() >= c.distance ? expected[expected.size() - c.distance] : '\0');
        }
        cursor.Copy(c.distance, c.length);
        cursor.Store();
        EXPECT_EQ(window.windowPos, (c.before + c.length) % c.size);
        EXPECT_EQ(outputWriter.outputCount, static_cast<int32_t>(expected.size()));
        EXPECT_EQ(Output(), expected);
    }
}
