// The window shared by Unreduce and Unimplode.
#include "extractor/window.h"

#include <gtest/gtest.h>

#include "extractor/unreduce.h"
#include "support/extractor_fixture.h"

namespace {

void ObtainWindow(uint16_t size) {
    window.windowSize = size;
    ASSERT_EQ(AllocBlock(window.window, size), 0);
}

}  // namespace

TEST_F(ExtractorTest, ResetWindowClearsTheRingAndTheDleMachine) {
    StartEntry(2, "");
    ObtainWindow(4096);
    for (uint16_t i = 0; i < 4096; ++i) {
        window.window[i] = 0xAB;
    }
    window.windowPos = 77;
    reducedExpansion.expandState = 3;
    ResetWindow();
    EXPECT_EQ(window.windowPos, 0);
    EXPECT_EQ(reducedExpansion.expandState, 0);
    for (uint16_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(window.window[i], 0) << "byte " << i;
    }
}

TEST_F(ExtractorTest, PutWindowByteWritesTheFileAndWrapsAtTheSize) {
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
        PutWindowByte('Q');
        EXPECT_EQ(window.window[c.startPos], 'Q');
        EXPECT_EQ(window.windowPos, c.endPos);
        EXPECT_EQ(outputWriter.outputCount, 1);
        EXPECT_EQ(Output(), "Q");
    }
}

TEST_F(ExtractorTest, CopyFromWindowRepeatsWhatItWritesAndReadsZerosBeforeTheStart) {
    struct Case {
        std::string before;
        uint16_t distance, length;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 3, 6, "abcabcabc"},                // longer than its distance: repeats
        {"xy", 1, 4, "xyyyyy"},                    // distance 1: a run of the last byte
        {"", 5, 3, std::string(3, '\0')},          // from before the first byte: zeros
        {"ab", 4, 4, std::string("ab\0\0ab", 6)},  // part zeros, then its own bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        StartEntry(2, "");
        ObtainWindow(4096);
        ResetWindow();
        for (char b : c.before) {
            PutWindowByte(static_cast<uint8_t>(b));
        }
        CopyFromWindow(c.distance, c.length);
        EXPECT_EQ(Output(), c.expected);
    }
}

TEST_F(ExtractorTest, CopyFromTheFullWindowSizeTakesTheByteAtWindowPos) {
    for (uint16_t size : {uint16_t{4096}, uint16_t{8192}}) {
        SCOPED_TRACE(size);
        StartEntry(6, "");
        ObtainWindow(size);
        ResetWindow();
        std::string written;
        for (uint32_t i = 0; i < size + 10u; ++i) {
            uint8_t b = static_cast<uint8_t>(i * 7 + i / 256);
            PutWindowByte(b);
            written.push_back(static_cast<char>(b));
        }
        uint8_t atPos = window.window[window.windowPos];
        CopyFromWindow(size, 1);
        std::string output = Output();
        ASSERT_EQ(output.size(), written.size() + 1);
        EXPECT_EQ(static_cast<uint8_t>(output.back()), atPos);
        EXPECT_EQ(output.back(), written[written.size() - size]);
    }
}

TEST_F(ExtractorTest, CopyFromWindowEqualsCopyingOneByteAtATime) {
    struct Case {
        uint16_t size;
        uint32_t before;  // bytes written first
        uint16_t distance, length;
    };
    const Case cases[] = {
        {4096, 300, 200, 100},    // a whole distance behind: no overlap
        {4096, 300, 100, 200},    // overlapping: repeats
        {4096, 4106, 4091, 20},   // the source a lap back, just ahead of the place written
        {4096, 4106, 4096, 321},  // the full window: the byte at windowPos and on
        {4096, 4090, 10, 30},     // the place written wraps
        {4096, 4100, 10, 30},     // the source wraps
        {8192, 8000, 8192, 385},  // from before the start, across the end of the ring
        {8192, 20000, 8190, 300}, {8192, 10, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << ": " << c.before << " bytes, " << c.distance
                                        << " back, " << c.length);
        StartEntry(6, "");
        ObtainWindow(c.size);
        ResetWindow();
        std::string expected;
        for (uint32_t i = 0; i < c.before; ++i) {
            uint8_t b = static_cast<uint8_t>(i * 31 + i / 251);
            PutWindowByte(b);
            expected.push_back(static_cast<char>(b));
        }
        for (uint16_t i = 0; i < c.length; ++i) {
            // Before the first byte of the entry the window holds zeros.
            expected.push_back(
                expected.size() >= c.distance ? expected[expected.size() - c.distance] : '\0');
        }
        CopyFromWindow(c.distance, c.length);
        EXPECT_EQ(window.windowPos, (c.before + c.length) % c.size);
        EXPECT_EQ(Output(), expected);
    }
}
