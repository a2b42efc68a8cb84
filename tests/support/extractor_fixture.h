// Drives unzek's decoders through the operations its driver calls, in a temp folder: the
// bytes become the archive, currentEntry is filled, the output file created, the counters
// set and the bit stream restarted, as when a method's routine is called.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

struct EntryStart {
    uint16_t method = 0;
    std::string data;  // the compressed bytes
    int32_t uncompressedSize = 0;
    uint16_t flags = 0;
    uint32_t crc32 = 0;
};

class ExtractorTest : public testing::Test {
protected:
    ExtractorTest();
    ~ExtractorTest() override;

    // Resets the machine and every program-wide state first.
    void StartEntry(const EntryStart& start);
    void StartEntry(uint16_t method, const std::string& data, int32_t uncompressedSize = 0) {
        StartEntry(EntryStart{method, data, uncompressedSize, 0, 0});
    }
    // Flushes the output buffer and returns the output file's bytes.
    std::string Output();

    TempDir dir;

private:
    ScopedChdir chdir_;
};
