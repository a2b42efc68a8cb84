// The output area as window and output at once: bytes written out in blocks of 8192 as the
// element that fills one ends, the history moved down after each span, and copies from the
// window by any distance, before the entry's start too.
#include "extractor/decode/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/extractor_fixture.h"

namespace {

void ObtainWindow(uint16_t size) {
    window.windowSize = size;
    ASSERT_EQ(ReserveArena(window.reservedBlock, size), 0);
}

// Writes `count` bytes of a fixed pattern through the cursor, an element each, and returns
// them.
std::string PutPattern(WindowCursor& cursor, uint32_t count) {
    std::string written;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = static_cast<uint8_t>(i * 31 + i / 251);
        cursor.Put(b);
        cursor.EndElement();
        written.push_back(static_cast<char>(b));
    }
    return written;
}

}  // namespace

// Before the first byte, the whole window reads as zeros, whatever the area held before.
TEST_F(ExtractorTest, ResetWindowMakesTheHistoryZeros) {
    for (uint16_t size : {uint16_t{4096}, uint16_t{8192}}) {
        SCOPED_TRACE(size);
        StartEntry(6, "");
        std::memset(outputArea, 0xAB, sizeof outputArea);
        ObtainWindow(size);
        ResetWindow();
        WindowCursor cursor = WindowCursor::Load();
        cursor.Copy(size, size);
        cursor.EndElement();
        cursor.Store();
        EXPECT_EQ(Output(), std::string(size, '\0'));
    }
}

// Full blocks of 8192 bytes reach the file when the element that fills them ends, and not
// before; the rest waits for the flush at the end.
TEST_F(ExtractorTest, TheOutputIsWrittenInBlocksOf8192) {
    StartEntry(6, "");
    ObtainWindow(4096);
    ResetWindow();
    auto fileSize = [this] { return std::filesystem::file_size(dir.PathOf("OUT.BIN")); };
    WindowCursor cursor = WindowCursor::Load();
    PutPattern(cursor, 8000);
    cursor.Copy(100, 300);  // passes 8192 within the element
    EXPECT_EQ(fileSize(), 0u);
    cursor.EndElement();
    EXPECT_EQ(fileSize(), 8192u);
    PutPattern(cursor, 8191 - 108);
    EXPECT_EQ(fileSize(), 8192u);
    PutPattern(cursor, 1);
    EXPECT_EQ(fileSize(), 16384u);
    cursor.Put('x');
    cursor.EndElement();
    cursor.Store();
    EXPECT_EQ(outputWriter.outputCount, 16385);
    FlushOutputBuffer();
    EXPECT_EQ(fileSize(), 16385u);
}

// Every kind of copy against the byte-at-a-time rule, by the exact path's Copy and by the
// fast paths' CopyFromHistory: a copy longer than its distance repeats what it has just
// written, a distance before the first byte reads zeros, and the blocks and moves of the area
// come in the middle of it all.
namespace {

struct CopyCase {
    std::string what;
    uint16_t size;
    uint32_t before;  // bytes written first
    uint16_t distance, length;
};

std::vector<CopyCase> CopyCases() {
    std::vector<CopyCase> cases = {
        {"a whole distance behind: no overlap", 4096, 300, 200, 100},
        {"overlapping: repeats", 4096, 300, 100, 200},
        {"distance 1: a run of the last byte", 4096, 2, 1, 40},
        {"a run of 15", 4096, 100, 50, 15},
        {"a run of 16", 4096, 100, 50, 16},
        {"a run as long as its distance", 4096, 100, 16, 16},
        {"a run one longer than its distance", 4096, 100, 15, 16},
        {"the full window", 4096, 4106, 4096, 321},
        {"from before the start: zeros", 4096, 0, 5, 3},
        {"part zeros, then its own bytes", 4096, 2, 4, 4},
        {"from before the start, the large window", 8192, 8000, 8192, 385},
        {"across the end of an output block", 8192, 8100, 4000, 300},
        {"after the history moved down", 8192, 70000, 8190, 300},
        {"across a move of the history", 4096, 65536 + 8100, 4000, 321},
        {"a short overlapping copy", 8192, 10, 9, 9},
    };
    // The short distances, where a copy of 16 bytes a step would read bytes it has not
    // written yet, by lengths around one and two steps; in the middle of the output and
    // across the end of the block at which the history moves down.
    for (uint16_t distance = 1; distance <= 17; ++distance) {
        for (uint16_t length : std::vector<uint16_t>{1, 2, 3, 15, 16, 17, 31, 32, 33, 100}) {
            for (uint32_t before : {uint32_t{300}, uint32_t{65536 + 8192 - 7}}) {
                cases.push_back({"distance " + std::to_string(distance) + ", length " +
                                     std::to_string(length) + " after " + std::to_string(before),
                                 4096, before, distance, length});
            }
        }
    }
    return cases;
}

}  // namespace

TEST_F(ExtractorTest, EveryCopyEqualsCopyingOneByteAtATime) {
    for (const CopyCase& c : CopyCases()) {
        for (bool fast : {false, true}) {
            SCOPED_TRACE(c.what + (fast ? " by CopyFromHistory" : " by Copy"));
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
            if (fast) {
                CopyFromHistory(cursor.output.out, c.distance, c.length);
                cursor.output.out += c.length;
            } else {
                cursor.Copy(c.distance, c.length);
            }
            cursor.EndElement();
            cursor.Store();
            EXPECT_EQ(outputWriter.outputCount, static_cast<int32_t>(expected.size()));
            EXPECT_EQ(Output(), expected);
        }
    }
}
