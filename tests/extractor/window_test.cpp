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
